#include <gtest/gtest.h>

#include "engine/net/mesh/machines/NSMHostVote.h"
#include "engine/net/mesh/machines/NSMJoinMesh.h"
#include "engine/net/netmessage/NetMessage.h"
#include "tests/net/mesh/harness/MeshHarness.h"

namespace qv::test {
namespace {

using Node = CMeshHarness::Node;

bool AllConnected(CMeshHarness& h) { return h.CountConnected() == h.Size() && h.CheckAgreement().empty(); }

void FormMesh(CMeshHarness& h, size_t joiners) {
  ASSERT_TRUE(h.Host(h.Add()));
  for (size_t i = 0; i < joiners; ++i) {
    Node& node = h.Add();
    h.Join(node, h[0]);
    ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h); }, 30000)) << h.CheckAgreement();
  }
}

class JoinMachineKindTest : public ::testing::TestWithParam<MeshKind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, JoinMachineKindTest, ::testing::Values(MeshKind::kSocket, MeshKind::kPeerToPeer),
                         [](const auto& info) { return std::string(MeshKindName(info.param)); });

// The machine of the mesh's kind; the node list it sends, read back by that kind's record layout.
NSMTypeId JoinTypeOf(MeshKind kind) { return kind == MeshKind::kSocket ? kNSMTypeJoinMesh : kNSMTypePeerJoin; }

std::vector<NodeInfo> ReadNodeList(CNSMJoinMesh& machine, bool socketKind, uint32_t* joining) {
  TCountedRef<CNetMessageRead> list = TCountedRef<CNetMessageRead>::Adopt(machine.BuildNodeList());
  CMessageReader bits(list->GetReader());
  NSMDataMessage header;
  std::vector<NodeInfo> records;
  if (!header.ReadFrom(bits)) return records;
  *joining = header.value & 0xff;
  const uint32_t count = (header.value >> 8) & 0xff;
  for (uint32_t i = 0; i < count; ++i) {
    NodeInfo info;
    if (!ReadNodeInfo(bits, &info, socketKind)) break;
    records.push_back(info);
  }
  EXPECT_EQ(bits.GetBitsLeft(), 0u) << "the list ends with its last record";
  return records;
}

TEST_P(JoinMachineKindTest, HostAndOneJoinerRunEveryStateWithAOneRecordList) {
  CMeshHarness h(1, GetParam());
  Node& host = h.Add();
  Node& joiner = h.Add();
  ASSERT_TRUE(h.Host(host));
  std::vector<uint32_t> states;
  std::vector<NodeInfo> records;
  uint32_t joining = kMeshNoNode;
  h.afterTicks = [&] {
    for (const NetStateMachineRef& machine : GetMeshStateMachines(host.mesh.get())) {
      ASSERT_EQ(machine->GetTypeId(), JoinTypeOf(h.Kind()));
      if (states.empty() || states.back() != machine->GetState()) states.push_back(machine->GetState());
      if (records.empty()) records = ReadNodeList(*static_cast<CNSMJoinMesh*>(machine.Get()), h.IsSocketKind(), &joining);
    }
  };
  h.Join(joiner, host);
  ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h) && CountMeshStateMachines(host.mesh.get()) == 0; }, 20000));
  EXPECT_EQ(states, (std::vector<uint32_t>{1, 7, 8, 9, 2, 3}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(joining, joiner.mesh->GetLocalNodeId());
  EXPECT_EQ(records[0].id, joiner.mesh->GetLocalNodeId());
  EXPECT_EQ(records[0].address, h.AddressOf(joiner));
  EXPECT_EQ(joiner.events.joined, 1);
  EXPECT_EQ(joiner.mesh->GetNodeCount(), 2u);
}

// A third node learns the second one's full address from the list, and the mesh joins up.
TEST_P(JoinMachineKindTest, NodeRecordsCarryEveryNodesFullAddress) {
  CMeshHarness h(1, GetParam());
  FormMesh(h, 2);
  Node& joiner = h.Add();
  std::vector<NodeInfo> records;
  uint32_t joining = kMeshNoNode;
  h.afterTicks = [&] {
    for (const NetStateMachineRef& machine : GetMeshStateMachines(h[0].mesh.get())) {
      if (records.empty()) records = ReadNodeList(*static_cast<CNSMJoinMesh*>(machine.Get()), h.IsSocketKind(), &joining);
    }
  };
  h.Join(joiner, h[0]);
  ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h); }, 20000)) << h.CheckAgreement();
  ASSERT_EQ(records.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    Node& node = h[i + 1];
    EXPECT_EQ(records[i].id, node.mesh->GetLocalNodeId()) << i;
    EXPECT_EQ(records[i].address, h.AddressOf(node)) << i;
    EXPECT_EQ(records[i].address, h[0].mesh->GetNodeConnection(node.mesh->GetLocalNodeId())->GetRemoteAddress()) << i;
  }
  // The joiner's connection to node 1 goes to the address the record named.
  EXPECT_EQ(joiner.mesh->GetNodeConnection(h[1].mesh->GetLocalNodeId())->GetRemoteAddress(), h.AddressOf(h[1]));
}

TEST(JoinMachineTest, AJoinThatStallsMakesTheHostKickTheJoiner) {
  CMeshHarness h;
  FormMesh(h, 1);
  Node& joiner = h.Add();
  // The joiner never hears from node 1, so it never gets fully connected and the host's machine
  // runs out of time.
  h.Network().SetPartition(CMeshHarness::Endpoint(h[1]), CMeshHarness::Endpoint(joiner), true);
  h.afterTicks = [&] {
    for (const NetStateMachineRef& machine : GetMeshStateMachines(h[0].mesh.get())) machine->SetTimeout(4000);
  };
  h.Join(joiner, h[0]);
  h.RunFor(8000);
  EXPECT_EQ(joiner.mesh->GetState(), kMeshIdle);
  EXPECT_EQ(joiner.events.LocalEndType(joiner.lastLocalId), kMeshEndRemoved);
  EXPECT_EQ(joiner.events.disconnects.back().detail, 0);
  EXPECT_EQ(h[0].mesh->GetNodeCount(), 2u);
  EXPECT_EQ(h[1].mesh->GetNodeCount(), 2u);
}

TEST(HostVoteTest, InitiatorPausesAfterEveryoneReachedTheStart) {
  CMeshHarness h;
  FormMesh(h, 2);
  h[0].mesh->StartHostVote(true);
  NetStateMachineRef vote = FindNetStateMachineOfType(h[0].mesh.get(), kNSMTypeHostVote);
  ASSERT_TRUE(vote);
  h.RunFor(1900);
  EXPECT_EQ(vote->GetState(), kNetState_Start);
  h.RunFor(600);
  EXPECT_NE(vote->GetState(), kNetState_Start);
}

TEST(HostVoteTest, AOneNodeVoteTimesOutWithNoWinner) {
  CMeshHarness h;
  Node& host = h.Add();
  ASSERT_TRUE(h.Host(host));
  host.mesh->StartHostVote(true);
  NetStateMachineRef vote = FindNetStateMachineOfType(host.mesh.get(), kNSMTypeHostVote);
  ASSERT_TRUE(vote);
  h.RunFor(14000);
  EXPECT_EQ(vote->GetState(), kNetState_Start);
  h.RunFor(2000);
  EXPECT_TRUE(vote->IsTimedOut());
  EXPECT_EQ(static_cast<CNSMHostVote*>(vote.Get())->GetWinner(), kMeshNoNode);
  EXPECT_EQ(host.mesh->GetHostVoteAttempts(), 1u);
}

TEST(HostVoteTest, AParticipantLostDuringTheVoteAbortsItAndAnotherVoteStarts) {
  CMeshHarness h;
  FormMesh(h, 3);
  const uint32_t pause = g_netNsmHostVotePauseInStart.Get();
  g_netNsmHostVotePauseInStart.Set(60000);
  // The host calls the election (a start others take while they still hear the host).
  h[0].mesh->StartHostVote(true);
  NetStateMachineRef first = FindNetStateMachineOfType(h[0].mesh.get(), kNSMTypeHostVote);
  ASSERT_TRUE(first);
  for (size_t i = 0; i < h.Size(); ++i) {
    if (i != 3) h.Network().SetPartition(CMeshHarness::Endpoint(h[3]), CMeshHarness::Endpoint(h[i]), true);
  }
  h.RunFor(14000);
  g_netNsmHostVotePauseInStart.Set(pause);
  EXPECT_TRUE(first->IsAborted());
  EXPECT_FALSE(first->IsTimedOut());
  NetStateMachineRef second = FindNetStateMachineOfType(h[0].mesh.get(), kNSMTypeHostVote);
  EXPECT_TRUE(second && second.Get() != first.Get());
}

// An election the owner asks for while the host lives may well choose that host again. The nodes
// then carry on under it: none stays in the host-lost state, which would keep counting the host as
// lost and take host migrations from any node.
TEST(HostVoteTest, AVoteThatKeepsTheHostLeavesEveryNodeConnected) {
  CMeshHarness h;
  FormMesh(h, 2);
  const uint8_t host = h[0].mesh->GetLocalNodeId();
  h[1].mesh->RequestHostVote();
  h.Step();
  ASSERT_TRUE(FindNetStateMachineOfType(h[1].mesh.get(), kNSMTypeHostVote));
  ASSERT_TRUE(h.RunUntil([&] { return CountMeshStateMachines(h[1].mesh.get()) == 0; }, 20000));
  h.RunFor(1000);
  for (size_t i = 0; i < h.Size(); ++i) {
    EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
    EXPECT_EQ(h[i].mesh->GetHostNodeId(), host) << i;
    EXPECT_EQ(CountMeshStateMachines(h[i].mesh.get()), 0u) << i;
  }
}

// The elected node vanishes as the migration to it begins. The survivors must not end up switched
// to a host that is gone (with nobody left to host); they elect again among themselves.
// Host loss with every survivor asking for an election; node 3 is the one every node proposes.
// Returns once node 1 (the lowest survivor, so the initiator) has started the migration.
void ElectNodeThreeAfterHostLoss(CMeshHarness& h) {
  FormMesh(h, 3);
  const uint8_t winner = h[3].mesh->GetLocalNodeId();
  for (size_t i = 0; i < h.Size(); ++i) {
    h[i].events.voteOnHostLoss = true;
    h[i].events.proposal = winner;
  }
  for (size_t i = 1; i < h.Size(); ++i) {
    h.Network().SetPartition(CMeshHarness::Endpoint(h[0]), CMeshHarness::Endpoint(h[i]), true);
  }
  ASSERT_TRUE(h.RunUntil([&] { return FindNetStateMachineOfType(h[1].mesh.get(), kNSMTypeMigrateHost).Get() != nullptr; },
                         30000));
  for (size_t i = 0; i < h.Size(); ++i) h[i].events.proposal = kMeshNoNode;
}

// The node that runs the migration vanishes as it begins: the others must not wait for a new host
// for ever.
TEST(HostMigrationTest, AnInitiatorThatVanishesDuringTheMigrationLeavesTheOthersToElectAgain) {
  for (const bool startDelivered : {false, true}) {
    SCOPED_TRACE(startDelivered);
    CMeshHarness h(5);
    ElectNodeThreeAfterHostLoss(h);
    if (startDelivered) h.Step();
    for (size_t i = 0; i < h.Size(); ++i) {
      if (i != 1) h.Network().SetPartition(CMeshHarness::Endpoint(h[1]), CMeshHarness::Endpoint(h[i]), true);
    }
    h.RunFor(60000);
    for (size_t i = 2; i < h.Size(); ++i) {
      CNetMesh& mesh = *h[i].mesh;
      EXPECT_EQ(mesh.GetState(), kMeshConnected) << i;
      EXPECT_NE(mesh.FindNode(mesh.GetHostNodeId()), nullptr) << i << " host " << int(mesh.GetHostNodeId());
    }
    EXPECT_EQ(h[2].mesh->GetHostNodeId(), h[3].mesh->GetHostNodeId());
  }
}

TEST(HostMigrationTest, AWinnerThatVanishesDuringTheMigrationIsNotMadeHost) {
  CMeshHarness h(5);
  ElectNodeThreeAfterHostLoss(h);
  for (size_t i = 0; i < h.Size(); ++i) {
    if (i != 3) h.Network().SetPartition(CMeshHarness::Endpoint(h[3]), CMeshHarness::Endpoint(h[i]), true);
  }
  h.RunFor(60000);
  for (size_t i = 1; i < 3; ++i) {
    CNetMesh& mesh = *h[i].mesh;
    EXPECT_EQ(mesh.GetState(), kMeshConnected) << i;
    EXPECT_NE(mesh.FindNode(mesh.GetHostNodeId()), nullptr) << i << " host " << int(mesh.GetHostNodeId());
  }
  EXPECT_EQ(h[1].mesh->GetHostNodeId(), h[2].mesh->GetHostNodeId());
}

}  // namespace
}  // namespace qv::test
