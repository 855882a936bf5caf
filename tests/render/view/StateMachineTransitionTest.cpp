// Every operation of the render state machine in every state, with valid arguments: the answer
// and the state after it. An operation called outside its states answers false and changes
// nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/render/thread/RenderStandInSteps.h"
#include "tests/render/view/StateMachineFixture.h"

namespace qv {
namespace {

using S = RenderMachineState;

// A row of the transition table. `call` runs the operation with arguments that are valid for the
// fixture's target set, so a false answer can only be due to the state. The test runs each row in
// each state and works out the expected answer and next state from `allowed` and `next`.
struct Operation {
  const char* name;
  std::function<bool(CRenderStateMachine&, CRenderTargetSet*)> call;
  // The states it runs in (bit per state), and where it leaves the machine (same: stays).
  uint32_t allowed;
  // A state number from 0 (idle) to 4 (view set), or kSame. It counts only where the operation is
  // allowed; a refused one must leave the state alone.
  int next;
};

constexpr int kSame = -1;
// State 3 gives 8 and state 4 gives 16, so an operation that runs in both, such as
// CopyViewToLastFrame, has the mask 24.
constexpr uint32_t Bit(S state) { return 1u << static_cast<uint32_t>(state); }

const RigidTransform kCamera;
// Lies inside the fixture's 64 x 48 target, so neither the viewport nor the rectangle bind is
// refused for its size.
const PixelRect kRect{0, 0, 32, 24};

// Begin and end steps come in pairs that move one state up or down. The four view setters share
// one transition, 3 to 4, and the operations on a view's target stay where they are. A new
// operation of the machine is tested only once it has a row here.
const Operation kOperations[] = {
    {"BeginDevice", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.BeginDevice(3); }, Bit(S::kIdle),
     1},
    {"EndDevice", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.EndDevice(); },
     Bit(S::kDeviceReady), 0},
    {"BeginFrame", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.BeginFrame(2.0); },
     Bit(S::kDeviceReady), 2},
    {"EndFrame", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.EndFrame(); }, Bit(S::kInFrame), 1},
    {"SetTarget",
     [](CRenderStateMachine& m, CRenderTargetSet* s) { return m.SetTarget(s, 0, 0, IntPair{}, 0); },
     Bit(S::kInFrame), 3},
    {"EndTarget", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.EndTarget(0); },
     Bit(S::kTargetBound), 2},
    {"SetView",
     [](CRenderStateMachine& m, CRenderTargetSet*) {
       return m.SetView(kCamera, ViewPair{1.0f, 1.0f}, ViewPair{}, kRect, ViewMode::kPerspective, 0.1f,
                        100.0f);
     },
     Bit(S::kTargetBound), 4},
    {"SetPerspectiveView",
     [](CRenderStateMachine& m, CRenderTargetSet*) {
       return m.SetPerspectiveView(kCamera, 1.0f, 1.0f, NormalisedRect{}, 0.1f, 100.0f);
     },
     Bit(S::kTargetBound), 4},
    {"SetOrthoView",
     [](CRenderStateMachine& m, CRenderTargetSet*) {
       return m.SetOrthoView(kCamera, ViewPair{5.0f, 5.0f}, NormalisedRect{}, 0.0f, 10.0f);
     },
     Bit(S::kTargetBound), 4},
    {"SetScreenView",
     [](CRenderStateMachine& m, CRenderTargetSet*) { return m.SetScreenView(NormalisedRect{}); },
     Bit(S::kTargetBound), 4},
    {"EndView", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.EndView(); }, Bit(S::kViewSet), 3},
    {"CopyViewToLastFrame", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.CopyViewToLastFrame(); },
     Bit(S::kTargetBound) | Bit(S::kViewSet), kSame},
    {"BindViewTarget",
     [](CRenderStateMachine& m, CRenderTargetSet* s) { return m.BindViewTarget(s, 0, 0, IntPair{}, 0); },
     Bit(S::kViewSet), kSame},
    {"BindViewTargetRect",
     [](CRenderStateMachine& m, CRenderTargetSet* s) { return m.BindViewTargetRect(s, kRect, IntPair{}); },
     Bit(S::kViewSet), kSame},
    {"BindViewTargetRecord",
     [](CRenderStateMachine& m, CRenderTargetSet* s) {
       // The record takes its own reference to the set and copies the set's size. A record without
       // a set would be refused even in the right state.
       BoundTargetRecord record;
       record.set = TRenderRef<CRenderTargetSet>(s);
       record.width = s->GetWidth();
       record.height = s->GetHeight();
       return m.BindViewTargetRecord(record, 0, 0, 0);
     },
     Bit(S::kViewSet), kSame},
    {"ResolveViewTarget", [](CRenderStateMachine& m, CRenderTargetSet*) { return m.ResolveViewTarget(0); },
     Bit(S::kViewSet), kSame},
    {"ForgetViewTargetBinding",
     [](CRenderStateMachine& m, CRenderTargetSet*) { return m.ForgetViewTargetBinding(0, 0, 0); },
     Bit(S::kViewSet), kSame},
};

class StateMachineTransitionTest : public test::StateMachineTest {};

TEST_F(StateMachineTransitionTest, EveryOperationInEveryStateAnswersAndMovesAsTheTableSays) {
  for (const Operation& operation : kOperations) {
    // 17 operations in 5 states make 85 rounds, each starting from idle.
    for (uint32_t from = 0; from <= 4; ++from) {
      const auto state = static_cast<S>(from);
      SCOPED_TRACE(std::string(operation.name) + " in state " + std::to_string(from));
      Reach(state);
      if (HasFatalFailure()) return;
      const bool allowed = (operation.allowed & Bit(state)) != 0;
      // EndView in state 4 expects 3. In state 2 it is not allowed, so 2 is expected again,
      // whatever `next` says.
      const S expected = !allowed || operation.next == kSame ? state : static_cast<S>(operation.next);
      EXPECT_EQ(operation.call(machine, set.Get()), allowed);
      EXPECT_EQ(machine.GetState(), expected);
      // Works from the state the operation left, not from the one Reach set up, and returns to
      // idle, where the next Reach has to start.
      Unwind();
    }
  }
}

TEST_F(StateMachineTransitionTest, BeginDeviceKeepsItsFlagAndBeginFrameItsMilliseconds) {
  // A value other than 0 or 1 shows that the flag is kept whole and not reduced to a bool.
  ASSERT_TRUE(machine.BeginDevice(0x5A));
  EXPECT_EQ(machine.GetDeviceFlags(), 0x5A);
  // 12.3456 s is 12345.6 ms, so rounding would give 12346 and fail the check.
  ASSERT_TRUE(machine.BeginFrame(12.3456));
  EXPECT_EQ(machine.GetFrameTimeMs(), 12345u) << "seconds x 1000, truncated";
}

TEST_F(StateMachineTransitionTest, EndViewRunsTheHookWhileTheViewIsStillSet) {
  // The hook lambda captures nothing, so whatever it reads or writes has to be static. The statics
  // outlive the test, which is why they are set again before use.
  static CRenderStateMachine* observed = nullptr;
  static RenderMachineState stateInHook = S::kIdle;
  static int calls = 0;
  observed = &machine;
  calls = 0;
  machine.SetViewEndHook([] {
    stateInHook = observed->GetState();
    ++calls;
  });
  Reach(S::kViewSet);
  ASSERT_TRUE(machine.EndView());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stateInHook, S::kViewSet);
  EXPECT_FALSE(machine.EndView()) << "state 3 now";
  EXPECT_EQ(calls, 1) << "a refused EndView calls nothing";
  // Takes the hook off, so nothing the machine does later calls back into this test.
  machine.SetViewEndHook(nullptr);
}

// Device release and renderer stop end the device whatever the frame left open: the machine is
// idle afterwards, the target's reference and the device scene are given back, nothing is drawn
// (the view-end hook stays silent), and the next device and frame begin.
TEST_F(StateMachineTransitionTest, EndingTheDeviceFromAnyStateLeavesTheMachineIdleAndReusable) {
  static int hookCalls = 0;
  hookCalls = 0;
  machine.SetViewEndHook([] { ++hookCalls; });
  // The count with no target bound. Coming back to it after each round shows that the reference
  // taken by SetTarget was given back exactly once.
  const int32_t setReferences = set->GetRefCount();
  for (const S state : {S::kIdle, S::kDeviceReady, S::kInFrame, S::kTargetBound, S::kViewSet}) {
    SCOPED_TRACE(static_cast<int>(state));
    Reach(state);
    if (HasFatalFailure()) return;
    // Accepted from idle too, the first state in the list, where there is nothing to end.
    machine.EndDeviceFromAnyState();
    EXPECT_EQ(machine.GetState(), S::kIdle);
    EXPECT_EQ(machine.GetTarget().set.Get(), nullptr);
    EXPECT_EQ(set->GetRefCount(), setReferences);
    EXPECT_EQ(hookCalls, 0);
    // A whole empty frame shows that the machine can be used again, and it also brings the machine
    // back to idle for the next Reach.
    ASSERT_TRUE(machine.BeginDevice(1));
    ASSERT_TRUE(machine.BeginFrame(2.0)) << "the device scene of the abandoned frame was ended";
    ASSERT_TRUE(machine.EndFrame());
    ASSERT_TRUE(machine.EndDevice());
  }
  // After a refused view bind the device still ends and lets the bound set go.
  Reach(S::kViewSet);
  // The record has no set, so the bind is refused and the set bound by Reach stays the one to be
  // released.
  ASSERT_FALSE(machine.BindViewTargetRecord(BoundTargetRecord(), 0, 0, 0));
  machine.EndDeviceFromAnyState();
  EXPECT_EQ(machine.GetState(), S::kIdle);
  EXPECT_EQ(set->GetRefCount(), setReferences);
  machine.SetViewEndHook(nullptr);
}

// The default render services end the process's machine this way when the device is released.
TEST_F(StateMachineTransitionTest, TheDeviceEndStepOfTheRenderServicesClosesAnOpenFrame) {
  // This is the process-wide machine and not the fixture's, so TearDown does not unwind it. It has
  // to be idle on entry and be left idle for other tests.
  CRenderStateMachine& process = GetRenderStateMachine();
  ASSERT_EQ(process.GetState(), S::kIdle);
  IRenderServiceSteps& steps = GetStandInRenderServiceSteps();
  ASSERT_TRUE(steps.BeginStateMachineDevice(false));
  ASSERT_TRUE(process.BeginFrame(1.0));
  // Binds the fixture's set to the process's machine. The end step must let go of it, or the
  // reference would outlast the fixture's device.
  ASSERT_TRUE(process.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  steps.EndStateMachineDevice();
  EXPECT_EQ(process.GetState(), S::kIdle);
  EXPECT_TRUE(steps.BeginStateMachineDevice(false)) << "the restore's BeginDevice is accepted";
  steps.EndStateMachineDevice();
  EXPECT_EQ(process.GetState(), S::kIdle);
}

}  // namespace
}  // namespace qv
