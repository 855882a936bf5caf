/*
 * Drives the state machine framework through a small test machine, CStepper, on groups of fake
 * meshes in one process. A machine is created through its registered factory and started on one
 * mesh; Settle or Pump then carries the starts, state changes and reports between the meshes, and
 * UpdateNetStateMachines runs the tick that handles timeouts, completion and removal. The two are
 * separate steps, so a test can look at what messages alone have done before a tick follows.
 * Several tests cut a node off with `unreachable`, or put hand-written records into an inbox, to
 * hold a machine in a chosen state.
 */
#include "engine/net/mesh/statemachine/NetStateMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/net/mesh/statemachine/FakeStateMachineMesh.h"

namespace qv::test {
namespace {

constexpr NSMTypeId kStepperType = 200;
constexpr NSMTypeId kFixedStepperType = 201;
// A state of the test machine's own, between the framework's start state 1 and complete state 2.
// Being the higher number, it also shows that states need not be passed in ascending order.
constexpr uint32_t kStepperMiddle = 6;

// The initiator goes 1 → 6 → 2 → 3, each time all participants have reported; participants
// follow with the base behaviour. Optional hooks let a test act inside the tick.
class CStepper : public CNetStateMachine {
 public:
  CStepper(INetStateMachineMesh* mesh, NSMTypeId type, uint32_t flags) : CNetStateMachine(type, mesh, flags) {}
  void OnParticipantState(uint8_t, uint32_t state, CMessageReader&) override {
    // A report for a state already left does not count. With two participants, the first report of
    // state 6 finds one still missing and does nothing; the second one moves the machine to 2.
    if (state == GetState() && AllParticipantsReached()) Advance();
  }
  void OnUpdate(bool finishing) override {
    ++updates;
    if (onUpdate) onUpdate(finishing);
  }
  void OnComplete() override { ++completions; }
  // One step per call; in any state but these three it does nothing. Tests on a one-node mesh call
  // it by hand, since no participant is there to report.
  void Advance() {
    if (GetState() == kNetState_Start) SetState(kStepperMiddle);
    else if (GetState() == kStepperMiddle) SetState(kNetState_Complete);
    else if (GetState() == kNetState_Complete) SetState(kNetState_Finished);
  }
  int updates = 0;
  int completions = 0;
  std::function<void(bool)> onUpdate;
};

CNetStateMachine* CreateStepper(INetStateMachineMesh* mesh, uint8_t) { return new CStepper(mesh, kStepperType, 0); }
// Same machine as the stepper, but with kNSMFixedId its machine id is its type id, so starts from
// different nodes meet under one id and compete.
CNetStateMachine* CreateFixedStepper(INetStateMachineMesh* mesh, uint8_t) {
  return new CStepper(mesh, kFixedStepperType, kNSMFixedId);
}
const NSMFactory kStepperFactory{kStepperType, "Stepper", &CreateStepper, nullptr, true};
const NSMFactory kFixedStepperFactory{kFixedStepperType, "FixedStepper", &CreateFixedStepper, nullptr, true};
// Starts arriving from other nodes name only a type id, so both factories must be registered
// before a participant can be made.
const NSMFactoryRegistration kStepperRegistration{&kStepperFactory};
const NSMFactoryRegistration kFixedStepperRegistration{&kFixedStepperFactory};

// The parameter 7 is what participants should read back from GetStartParameter. The pointer
// returned is not a counted reference: a test that looks at the machine after it may have been
// unregistered must wrap it in a NetStateMachineRef first.
CStepper* StartStepper(CFakeStateMachineMesh& mesh, NSMTypeId type = kStepperType) {
  auto* machine = static_cast<CStepper*>(CreateNetStateMachine(type, &mesh, 0));
  machine->Start(7);
  return machine;
}

// Null when the mesh has no such machine. The reference is dropped on return, so the pointer is
// good only while the machine stays registered.
CStepper* Find(CFakeStateMachineMesh& mesh, uint32_t machineId) {
  return static_cast<CStepper*>(FindNetStateMachine(&mesh, machineId).Get());
}

// Shared by the whole test program, so a test sets it to 0 before it counts.
int completedCallbacks = 0;
void CountCompletion(void*, CNetStateMachine*) { ++completedCallbacks; }

class NetStateMachineTest : public ::testing::Test {};

TEST_F(NetStateMachineTest, RecordsAreLittleEndianFieldsWithZeroPadding) {
  NSMStartMessage start;
  start.typeId = 0x01020304;
  start.machineId = 0xA0B0C0D0;
  start.parameter = 0xEE;
  CMessageWriter writer;
  start.WriteTo(writer);
  CMessageReader reader(writer);
  ASSERT_EQ(reader.GetLength(), 128u);
  uint8_t bytes[16];
  reader.ReadData(bytes, 128);
  // Four 32-bit words: the kind, type id, machine id and parameter. 0x01020304 comes out as 4, 3,
  // 2, 1, and the one-byte parameter 0xEE is followed by three zero bytes.
  const uint8_t expected[16] = {1, 0, 0, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 0xEE, 0, 0, 0};
  EXPECT_EQ(0, memcmp(bytes, expected, 16));

  reader.Seek(0);
  NSMStartMessage back;
  ASSERT_TRUE(back.ReadFrom(reader));
  EXPECT_EQ(back.typeId, start.typeId);
  EXPECT_EQ(back.machineId, start.machineId);
  EXPECT_EQ(back.parameter, start.parameter);

  CMessageReader truncated;
  // One bit short of the 128-bit record. The read must fail before it stores anything, so typeId
  // keeps its initial 0.
  truncated.InitRange(reader, 0, 127);
  NSMStartMessage untouched;
  EXPECT_FALSE(untouched.ReadFrom(truncated));
  EXPECT_EQ(untouched.typeId, 0u);
}

TEST_F(NetStateMachineTest, OneNodeMeshReachesEveryStateAtOnce) {
  CFakeMeshGroup group(1);
  CStepper* machine = StartStepper(group[0]);
  // The tick below unregisters the machine, and its counters are read after that; this reference
  // keeps it alive.
  NetStateMachineRef hold(machine);
  machine->SetCompletionCallback(&CountCompletion, nullptr);
  completedCallbacks = 0;
  EXPECT_TRUE(machine->GetParticipants().empty());
  EXPECT_TRUE(machine->AllParticipantsReached());
  // With no participants the "all reached" test holds at once in each state, so three calls go 1 →
  // 6 → 2 → 3 without a message or a tick.
  machine->Advance();
  EXPECT_TRUE(machine->AllParticipantsReached());
  machine->Advance();
  machine->Advance();
  EXPECT_EQ(machine->GetState(), kNetState_Finished);
  EXPECT_EQ(machine->GetStatus(), kNSMStatusFinished);
  UpdateNetStateMachines();
  EXPECT_EQ(machine->completions, 1);
  EXPECT_EQ(completedCallbacks, 1);
  EXPECT_FALSE(FindNetStateMachine(&group[0], machine->GetMachineId()));
}

TEST_F(NetStateMachineTest, ParticipantsFollowAndTheInitiatorAdvancesWhenAllReported) {
  CFakeMeshGroup group(3);
  NetStateMachineRef initiator(StartStepper(group[0]));
  const uint32_t id = initiator->GetMachineId();
  // Messages alone bring the whole group to the end. The participants stop at state 2, already
  // counted as finished, while the initiator goes on to 3; the single tick further down then
  // removes all three machines.
  group.Settle();
  for (size_t i = 1; i < 3; ++i) {
    CStepper* participant = Find(group[i], id);
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(participant->GetInitiator(), 0);
    EXPECT_EQ(participant->GetStartParameter(), 7);
    EXPECT_EQ(participant->GetState(), kNetState_Complete);
    EXPECT_EQ(participant->GetStatus(), kNSMStatusFinished);
  }
  EXPECT_EQ(initiator->GetState(), kNetState_Finished);
  UpdateNetStateMachines();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(CountMeshStateMachines(&group[i]), 0u) << i;
}

TEST_F(NetStateMachineTest, CompetingFixedStartsLeaveTheLowerInitiatorEverywhere) {
  CFakeMeshGroup group(4);
  // Nodes 2 and 1 start at once; each start reaches the others before any answer is read.
  StartStepper(group[2], kFixedStepperType);
  // This start is queued behind node 2's, so nodes 0 and 3 first take part in node 2's machine and
  // must then change to node 1's. Node 2 has to give up its own, and node 1 has to ignore the
  // start from node 2.
  StartStepper(group[1], kFixedStepperType);
  group.Settle();
  for (size_t i = 0; i < 4; ++i) {
    std::vector<NetStateMachineRef> machines = GetMeshStateMachines(&group[i]);
    ASSERT_EQ(machines.size(), 1u) << i;
    EXPECT_EQ(machines[0]->GetInitiator(), 1) << i;
  }
}

TEST_F(NetStateMachineTest, SecondStartForALiveRandomIdMachineIsIgnored) {
  CFakeMeshGroup group(2);
  // This also drops node 0's own start, so node 1 has no machine until the hand-made start
  // arrives.
  group.unreachable = {0};  // keep the participant's reports from moving the initiator on
  NetStateMachineRef initiator(StartStepper(group[0]));
  group.unreachable.clear();
  // Build the start by hand and deliver it twice.
  NSMStartMessage start;
  start.typeId = kStepperType;
  start.machineId = initiator->GetMachineId();
  // Differs from the 7 that StartStepper passes, so finding 3 on node 1 proves that its machine
  // came from the hand-made record.
  start.parameter = 3;
  for (int i = 0; i < 2; ++i) {
    CMessageWriter writer;
    start.WriteTo(writer);
    group[1].Inbox().push_back({0, CMessageReader(writer)});
  }
  group[1].Pump();
  std::vector<NetStateMachineRef> machines = GetMeshStateMachines(&group[1]);
  ASSERT_EQ(machines.size(), 1u);
  EXPECT_EQ(machines[0]->GetStartParameter(), 3);
}

TEST_F(NetStateMachineTest, ParticipantAbortEndsTheInitiatorAtTheNextTick) {
  // Node 2 never answers, so the initiator waits in the start state.
  CFakeMeshGroup group(3);
  group.unreachable = {2};
  NetStateMachineRef initiator(StartStepper(group[0]));
  group.Settle();
  CStepper* participant = Find(group[1], initiator->GetMachineId());
  ASSERT_NE(participant, nullptr);
  // The abort travels to the initiator as an ordinary message. It marks the machine aborted at
  // once, but OnComplete and the removal wait for the tick, hence 0 completions before it and 1
  // after.
  participant->SetState(kNetState_Aborted);
  group.Settle();
  EXPECT_TRUE(initiator->IsAborted());
  auto* stepper = static_cast<CStepper*>(initiator.Get());
  EXPECT_EQ(stepper->completions, 0);
  UpdateNetStateMachines();
  EXPECT_EQ(stepper->completions, 1);
  EXPECT_FALSE(FindNetStateMachine(&group[0], initiator->GetMachineId()));
}

TEST_F(NetStateMachineTest, TimeoutCountsFromTheLastActivity) {
  CFakeMeshGroup group(2);
  group.unreachable = {1};
  NetStateMachineRef machine(StartStepper(group[0]));
  // The clock starts at 1000, so the state change below happens at 11000. Were the timeout counted
  // from the start, the first tick would already be 10000 ms too late.
  group.now += 10000;
  machine->SetState(kStepperMiddle);  // activity
  // Exactly the timeout has passed since the last activity, which is still in time; one
  // millisecond more ends the machine.
  group.now += kNSMDefaultTimeoutMs;
  UpdateNetStateMachines();
  EXPECT_FALSE(machine->IsTimedOut());
  group.now += 1;
  UpdateNetStateMachines();
  EXPECT_TRUE(machine->IsTimedOut());
  EXPECT_TRUE(machine->IsAborted());
  EXPECT_EQ(machine->GetState(), kNetState_Finished);
  // It stays registered for that frame and ends on the next.
  EXPECT_TRUE(FindNetStateMachine(&group[0], machine->GetMachineId()));
  UpdateNetStateMachines();
  EXPECT_FALSE(FindNetStateMachine(&group[0], machine->GetMachineId()));
}

// Messages that a node is not entitled to send, or that no node sends: each leaves the receiving
// mesh's machines as they were.
TEST_F(NetStateMachineTest, ForgedOrUnknownMessagesChangeNothing) {
  struct Case {
    const char* name;
    // `liveId` is the id of the machine node 1 takes part in. The start cases use ids of their own
    // instead, so a machine wrongly made from one would raise node 1's count to 2.
    std::function<void(CMessageWriter&, uint32_t liveId)> write;
    uint8_t sender;
  };
  const Case cases[] = {
      {"state message from a node other than the initiator",
       [](CMessageWriter& w, uint32_t id) {
         // The id is live and the state is one the machine knows, so only the sender, node 2
         // instead of initiator 0, can be the ground for ignoring it.
         NSMStateMessage state;
         state.machineId = id;
         state.state = kStepperMiddle;
         state.WriteTo(w);
       },
       2},
      {"remote start of the base type",
       [](CMessageWriter& w, uint32_t) {
         NSMStartMessage start;
         start.typeId = kNSMTypeBase;
         start.machineId = 555;
         start.WriteTo(w);
       },
       0},
      {"start of a type without a record",
       [](CMessageWriter& w, uint32_t) {
         NSMStartMessage start;
         start.typeId = 9999;
         start.machineId = 556;
         start.WriteTo(w);
       },
       0},
      {"truncated start",
       [](CMessageWriter& w, uint32_t) {
         w.WriteBits(kNSMStartKind, 32);
         w.WriteBits(kStepperType, 32);
         // Ends the record at 84 of its 128 bits, in the middle of the machine id.
         w.WriteBits(557, 20);
       },
       0},
      {"unknown kind", [](CMessageWriter& w, uint32_t id) { w.WriteBits(9, 32), w.WriteBits(id, 32); }, 0},
  };
  for (const Case& c : cases) {
    CFakeMeshGroup group(3);
    // The initiator's own start is lost, so node 2 never joins. Without node 2's report the
    // initiator stays in state 1 even after node 1 has answered, and so does the participant under
    // test.
    group.unreachable = {0};
    NetStateMachineRef initiator(StartStepper(group[0]));
    group.unreachable.clear();
    // A participant of node 0's machine lives on node 1, at state 1.
    NSMStartMessage start;
    start.typeId = kStepperType;
    start.machineId = initiator->GetMachineId();
    CMessageWriter startWriter;
    start.WriteTo(startWriter);
    group[1].Inbox().push_back({0, CMessageReader(startWriter)});
    group[1].Pump();
    group.Settle();
    ASSERT_EQ(CountMeshStateMachines(&group[1]), 1u) << c.name;
    CNetStateMachine* participant = GetMeshStateMachines(&group[1])[0].Get();
    const uint32_t stateBefore = participant->GetState();

    CMessageWriter forged;
    c.write(forged, initiator->GetMachineId());
    group[1].Inbox().push_back({c.sender, CMessageReader(forged)});
    group[1].Pump();
    EXPECT_EQ(CountMeshStateMachines(&group[1]), 1u) << c.name;
    EXPECT_EQ(participant->GetState(), stateBefore) << c.name;
  }
}

// A fixed-id machine's id is its type id. A start that pairs a type with another type's id must
// neither push out the machine living under that id nor make a machine under a foreign id (where
// the competing-start rule could no longer find it).
TEST_F(NetStateMachineTest, StartsWhoseIdDoesNotBelongToTheirTypeAreIgnored) {
  struct Case {
    const char* name;
    NSMTypeId type;
    uint32_t machineId;
  };
  const Case cases[] = {
      {"random-id type under the live fixed machine's id", kStepperType, kFixedStepperType},
      {"fixed type under an id that is not its type id", kFixedStepperType, 0x4242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeMeshGroup group(3);
    group.unreachable = {2};
    NetStateMachineRef fixed(StartStepper(group[2], kFixedStepperType));
    group.unreachable.clear();
    // Node 2's start reaches node 1 alone; nothing more is delivered to node 2.
    NSMStartMessage fixedStart;
    fixedStart.typeId = kFixedStepperType;
    fixedStart.machineId = kFixedStepperType;
    CMessageWriter fixedWriter;
    fixedStart.WriteTo(fixedWriter);
    group[1].Inbox().push_back({2, CMessageReader(fixedWriter)});
    group[1].Pump();
    ASSERT_EQ(CountMeshStateMachines(&group[1]), 1u);
    // A counted reference, not just a pointer: while it is held, a replacement machine cannot be
    // allocated at the same address and pass the comparison at the end.
    NetStateMachineRef participant = GetMeshStateMachines(&group[1])[0];
    // Node 0 has a lower id than the fixed machine's initiator.
    NSMStartMessage start;
    start.typeId = c.type;
    start.machineId = c.machineId;
    CMessageWriter writer;
    start.WriteTo(writer);
    // Sent from node 0 because a lower initiator wins between competing starts. A check that
    // looked at the sender alone would let this start replace node 2's machine.
    group[1].Inbox().push_back({0, CMessageReader(writer)});
    group[1].Pump();
    std::vector<NetStateMachineRef> machines = GetMeshStateMachines(&group[1]);
    ASSERT_EQ(machines.size(), 1u);
    // The count alone would not show that the old machine had been replaced by a new one.
    EXPECT_EQ(machines[0].Get(), participant.Get());
  }
}

TEST_F(NetStateMachineTest, AMeshKeepsAtMostThirtyTwoMachines) {
  CFakeMeshGroup group(2);
  group.unreachable = {0, 1};
  // Creating a machine already registers it with the mesh, so the table fills up without a single
  // Start.
  for (uint32_t i = 0; i < kNSMMachinesPerMesh; ++i) CreateNetStateMachine(kStepperType, &group[1], 0);
  ASSERT_EQ(CountMeshStateMachines(&group[1]), kNSMMachinesPerMesh);
  group.unreachable.clear();
  NSMStartMessage start;
  start.typeId = kStepperType;
  // An id that the test can look up afterwards, to show that the refused start did not take the
  // place of an older machine either.
  start.machineId = 0x7777;
  CMessageWriter writer;
  start.WriteTo(writer);
  group[1].Inbox().push_back({0, CMessageReader(writer)});
  group[1].Pump();
  EXPECT_EQ(CountMeshStateMachines(&group[1]), kNSMMachinesPerMesh);
  EXPECT_FALSE(FindNetStateMachine(&group[1], 0x7777));
}

TEST_F(NetStateMachineTest, UnregisteringDuringTheTickSkipsAndRepeatsNothing) {
  CFakeMeshGroup group(1);
  auto* first = static_cast<CStepper*>(CreateNetStateMachine(kStepperType, &group[0], 0));
  auto* second = static_cast<CStepper*>(CreateNetStateMachine(kStepperType, &group[0], 0));
  auto* third = static_cast<CStepper*>(CreateNetStateMachine(kStepperType, &group[0], 0));
  // `second` and `third` are read after the ticks, and `second` is unregistered during the first
  // one, so the test needs its own references.
  NetStateMachineRef holdSecond(second);
  NetStateMachineRef holdThird(third);
  CNetStateMachine* made = nullptr;
  first->onUpdate = [&](bool) {
    // Ends itself and the next machine, and starts a new one, from inside the tick.
    UnregisterNetStateMachine(second);
    made = CreateNetStateMachine(kStepperType, &group[0], 0);
    // The test holds no reference to `first`, whose callback is running at this moment, so the
    // tick has to keep it alive until the callback returns. It is not touched after this.
    UnregisterNetStateMachine(first);
  };
  UpdateNetStateMachines();
  EXPECT_EQ(second->updates, 0);
  // Two entries ahead of `third` vanish while the tick walks the machines, yet it must be updated
  // exactly once. The new machine waits for the next tick, after which the counts are 2 for
  // `third` and 1 for `made`.
  EXPECT_EQ(third->updates, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<CStepper*>(made)->updates, 0);
  UpdateNetStateMachines();
  EXPECT_EQ(third->updates, 2);
  EXPECT_EQ(static_cast<CStepper*>(made)->updates, 1);
  EXPECT_EQ(CountMeshStateMachines(&group[0]), 2u);
}

}  // namespace
}  // namespace qv::test
