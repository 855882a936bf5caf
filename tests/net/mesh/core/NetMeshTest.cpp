#include "engine/net/mesh/core/NetMesh.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/net/mesh/machines/NSMJoinMesh.h"
#include "engine/net/netmessage/NetMessage.h"
#include "tests/net/mesh/harness/MeshHarness.h"

namespace qv::test {
namespace {

using Node = CMeshHarness::Node;

bool AllConnected(CMeshHarness& h) { return h.CountConnected() == h.Size() && h.CheckAgreement().empty(); }

// Bits sent verbatim through SendToNode (no prefix): lets a node send what it is not entitled to.
TCountedRef<CNetMessageRead> Raw(const std::function<void(CMessageWriter&)>& write) {
  CMessageWriter writer;
  write(writer);
  CMessageReader bits(writer);
  return TCountedRef<CNetMessageRead>(CreatePlainReadMessage(bits));
}

// A host and `joiners` nodes that joined one after the other.
void FormMesh(CMeshHarness& h, size_t joiners) {
  ASSERT_TRUE(h.Host(h.Add()));
  for (size_t i = 0; i < joiners; ++i) {
    Node& node = h.Add();
    h.Join(node, h[0]);
    ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h); }, 30000)) << h.CheckAgreement();
  }
}

struct Impairment {
  const char* name;
  ImpairmentSettings settings;
};

class MeshJoinTest : public ::testing::TestWithParam<std::tuple<MeshKind, Impairment>> {};

TEST_P(MeshJoinTest, HostAndFiveJoinersSomeAtOnceAgreeOnNodesAndHost) {
  CMeshHarness h(7, std::get<0>(GetParam()));
  h.Network().SetDefaultImpairment(std::get<1>(GetParam()).settings);
  ASSERT_TRUE(h.Host(h.Add()));
  for (int i = 0; i < 5; ++i) h.Add();
  h.Join(h[1], h[0]);
  h.Join(h[2], h[0]);
  h.RunFor(300);
  h.Join(h[3], h[0]);
  h.RunFor(2000);
  h.Join(h[4], h[0]);
  h.Join(h[5], h[0]);
  ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h); }, 180000))
      << h.CountConnected() << " connected; " << h.CheckAgreement();
  std::set<uint8_t> ids;
  for (size_t i = 0; i < h.Size(); ++i) {
    const uint8_t id = h[i].mesh->GetLocalNodeId();
    EXPECT_LT(id, kMeshAllNodes);
    ids.insert(id);
    EXPECT_EQ(h[i].mesh->GetNodeCount(), 6u);
    EXPECT_EQ(h[i].mesh->GetHostNodeId(), h[0].mesh->GetLocalNodeId());
    if (i > 0) {
      EXPECT_EQ(h[i].events.joined, 1) << i;
    }
  }
  EXPECT_EQ(ids.size(), 6u);
}

const auto kBothKinds = ::testing::Values(MeshKind::kSocket, MeshKind::kPeerToPeer);

INSTANTIATE_TEST_SUITE_P(Links, MeshJoinTest,
                         ::testing::Combine(kBothKinds,
                                            ::testing::Values(Impairment{"clean", {}},
                                                              Impairment{"lossy", {0.2, 0.1, 0.2, 30, 5, 10}})),
                         [](const auto& info) {
                           return std::string(MeshKindName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Scenarios that run alike over both kinds of mesh.
class MeshKindTest : public ::testing::TestWithParam<MeshKind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, MeshKindTest, kBothKinds,
                         [](const auto& info) { return std::string(MeshKindName(info.param)); });

TEST_P(MeshKindTest, RepeatedRequestGetsTheReplyAgainAndNoSecondNode) {
  CMeshHarness h(1, GetParam());
  Node& host = h.Add();
  Node& joiner = h.Add();
  ASSERT_TRUE(h.Host(host));
  ImpairmentSettings drop;
  drop.lossRate = 1.0;
  h.Network().SetLinkImpairment(CMeshHarness::Endpoint(host), CMeshHarness::Endpoint(joiner), drop);
  h.Join(joiner, host);
  h.RunFor(5000);  // three more requests, same join time
  EXPECT_EQ(host.mesh->GetNodeCount(), 2u);
  EXPECT_EQ(joiner.mesh->GetLocalNodeId(), kMeshNoNode);
  h.Network().ClearLinkImpairment(CMeshHarness::Endpoint(host), CMeshHarness::Endpoint(joiner));
  ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h); }, 10000));
  EXPECT_EQ(host.mesh->GetNodeCount(), 2u);
}

TEST(NetMeshTest, JoinRefusalsCarryTheirReason) {
  struct Case {
    const char* name;
    uint64_t hostId, joinId;
    uint32_t maxNodes;
    bool refuse;
    uint8_t reason;
    bool joins;
    uint8_t detail;
  };
  const Case cases[] = {
      {"mesh id mismatch", 5, 6, 8, false, 0, false, 0},
      {"any mesh id", 5, kMeshAnyId, 8, false, 0, true, 0},
      {"same mesh id", 5, 5, 8, false, 0, true, 0},
      {"mesh full", 5, 5, 1, false, 0, false, 0},
      {"listener refuses", 5, 5, 8, true, 33, false, 33},
  };
  for (const Case& c : cases) {
    CMeshHarness h;
    Node& host = h.Add();
    Node& joiner = h.Add();
    host.events.refuseJoins = c.refuse;
    host.events.refusalReason = c.reason;
    ASSERT_TRUE(h.Host(host, c.maxNodes, c.hostId));
    h.Join(joiner, host, c.joinId);
    h.RunFor(3000);
    if (c.joins) {
      EXPECT_EQ(joiner.events.joined, 1) << c.name;
    } else {
      EXPECT_EQ(joiner.events.joinFailures, 1) << c.name;
      EXPECT_EQ(joiner.events.joinFailType, kMeshEndJoinRefused) << c.name;
      EXPECT_EQ(joiner.events.joinFailDetail, c.detail) << c.name;
      EXPECT_EQ(host.mesh->GetNodeCount(), 1u) << c.name;
    }
  }
}

// Sends one connectionless message in the name of `from` (a node whose mesh is idle) from a
// connection of its own: bound at its port, or over its online service.
void SendFrom(CMeshHarness& h, const CMeshHarness::Node& from, const CMeshHarness::Node& to,
              const std::function<void(CMessageWriter&)>& write) {
  CNetConnection* connection = CreateNetConnection(0, 0, h.IsSocketKind(), from.environment.transport);
  connection->AddRef();
  connection->SetRemoteAddress(h.AddressOf(to));
  uint16_t bound = 0;
  ASSERT_TRUE(connection->Open(from.port, &bound));
  CMessageWriter writer;
  write(writer);
  connection->QueueMessage(CMessageReader(writer), false);
  connection->SendPending();
  connection->Close();
  connection->Release();
}

TEST_P(MeshKindTest, JoinRepliesAreTakenOnlyFromTheAskedAddress) {
  struct Case {
    const char* name;
    bool fromAsked;
    bool accepted;
    uint32_t expectedState;
  };
  const Case cases[] = {
      {"accepted reply from another address", false, true, kMeshJoining},
      {"refusal from another address", false, false, kMeshJoining},
      {"accepted reply from the asked address", true, true, kMeshJoining},
      {"refusal from the asked address", true, false, kMeshIdle},
  };
  for (const Case& c : cases) {
    CMeshHarness h(1, GetParam());
    Node& joiner = h.Add();
    Node& asked = h.Add();  // nobody hosts here; the test answers in its name
    Node& other = h.Add();
    h.Join(joiner, asked);
    h.RunFor(100);
    SendFrom(h, c.fromAsked ? asked : other, joiner, [&](CMessageWriter& w) {
      if (c.accepted) {
        WriteJoinReplyAccepted(w, 0, 1, 5, 8);
      } else {
        WriteJoinReplyRefused(w, {kMeshEndJoinRefused, 0}, kMeshAnyId);
      }
    });
    h.RunFor(100);
    EXPECT_EQ(joiner.mesh->GetState(), c.expectedState) << c.name;
    const bool adopted = c.fromAsked && c.accepted;
    EXPECT_EQ(joiner.mesh->GetLocalNodeId(), adopted ? 1 : kMeshNoNode) << c.name;
  }
}

TEST(NetMeshTest, NodeIdsSkip254And255AndIdsInUse) {
  CMeshHarness h;
  Node& host = h.Add();
  ASSERT_TRUE(h.Host(host));
  ASSERT_EQ(host.mesh->GetLocalNodeId(), 0);
  for (uint32_t expected = 1; expected < kMeshAllNodes; ++expected) {
    ASSERT_EQ(host.mesh->NextNodeId(), expected);
  }
  // 254 and 255 are never given; 0 is the host's.
  EXPECT_EQ(host.mesh->NextNodeId(), 1);
}

TEST(NetMeshTest, JoinTimesOutWithoutAHost) {
  CMeshHarness h;
  Node& joiner = h.Add();
  Node& nobody = h.Add();
  h.Join(joiner, nobody);
  h.RunFor(23000);
  EXPECT_EQ(joiner.events.joinFailures, 0);
  h.RunFor(2000);
  EXPECT_EQ(joiner.events.joinFailures, 1);
  EXPECT_EQ(joiner.events.joinFailType, kMeshEndJoinFailed);
  EXPECT_EQ(joiner.mesh->GetState(), kMeshIdle);
}

// How a node leaves, and what the others see.
TEST_P(MeshKindTest, LeavingKickingAndClosing) {
  struct Case {
    const char* name;
    std::function<void(CMeshHarness&)> act;
    size_t gone;            // the node that ends
    uint32_t goneType;      // its own end type
    uint8_t goneDetail;
    size_t remaining;       // nodes left in the others' meshes (0: every mesh ended)
    uint32_t othersType;    // the others' own end type when the mesh ended
  };
  const Case cases[] = {
      {"leave", [](CMeshHarness& h) { h[2].mesh->Leave(); }, 2, kMeshEndLeft, 0, 3, 0},
      {"kick", [](CMeshHarness& h) { h[0].mesh->KickNode(h[2].mesh->GetLocalNodeId(), 17); }, 2, kMeshEndRemoved, 17,
       3, 0},
      {"host closes", [](CMeshHarness& h) { h[0].mesh->Close(); }, 0, kMeshEndLeft, 0, 0, kMeshEndHostClosed},
  };
  for (const Case& c : cases) {
    CMeshHarness h(1, GetParam());
    FormMesh(h, 3);
    const uint8_t goneId = h[c.gone].mesh->GetLocalNodeId();
    c.act(h);
    h.RunFor(2000);
    EXPECT_EQ(h[c.gone].mesh->GetState(), kMeshIdle) << c.name;
    EXPECT_EQ(h[c.gone].events.LocalEndType(goneId), c.goneType) << c.name;
    if (c.goneType == kMeshEndRemoved) {
      EXPECT_EQ(h[c.gone].events.disconnects.back().detail, c.goneDetail);
    }
    for (size_t i = 0; i < h.Size(); ++i) {
      if (i == c.gone) continue;
      if (c.remaining == 0) {
        EXPECT_EQ(h[i].mesh->GetState(), kMeshIdle) << c.name << " node " << i;
        EXPECT_EQ(h[i].events.LocalEndType(h[i].lastLocalId), c.othersType) << c.name << " node " << i;
      } else {
        EXPECT_EQ(h[i].mesh->GetNodeCount(), c.remaining) << c.name << " node " << i;
      }
    }
    if (c.remaining != 0) {
      EXPECT_EQ(h.CheckAgreement(), "") << c.name;
    }
  }
}

// A node that left comes back on the same address (port or platform id) and gets a new id.
TEST_P(MeshKindTest, ANodeThatLeftJoinsAgain) {
  CMeshHarness h(1, GetParam());
  FormMesh(h, 2);
  const uint8_t first = h[2].mesh->GetLocalNodeId();
  h[2].mesh->Leave();
  ASSERT_TRUE(h.RunUntil([&] { return h[0].mesh->GetNodeCount() == 2 && h[1].mesh->GetNodeCount() == 2; }, 5000));
  h.Join(h[2], h[0]);
  ASSERT_TRUE(h.RunUntil([&] { return AllConnected(h); }, 30000)) << h.CheckAgreement();
  EXPECT_NE(h[2].mesh->GetLocalNodeId(), first);
  EXPECT_EQ(h[2].events.joined, 2);
}

TEST_P(MeshKindTest, HostVanishingWithoutAVoteResetsTheOthersWithHostLost) {
  CMeshHarness h(1, GetParam());
  FormMesh(h, 2);
  for (size_t i = 1; i < 3; ++i) h.Network().SetPartition(CMeshHarness::Endpoint(h[0]), CMeshHarness::Endpoint(h[i]), true);
  h.RunFor(14000);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(h[i].mesh->GetState(), kMeshIdle) << i;
    EXPECT_EQ(h[i].events.LocalEndType(h[i].lastLocalId), kMeshEndHostLost) << i;
  }
}

TEST_P(MeshKindTest, WithAVotePendingTheLastNodeBecomesHost) {
  CMeshHarness h(1, GetParam());
  FormMesh(h, 1);
  h[1].events.voteOnHostLoss = true;
  h.Network().SetPartition(CMeshHarness::Endpoint(h[0]), CMeshHarness::Endpoint(h[1]), true);
  h.RunFor(14000);
  EXPECT_EQ(h[1].mesh->GetState(), kMeshConnected);
  EXPECT_TRUE(h[1].mesh->IsHost());
  EXPECT_EQ(h[1].events.hostChanges, std::vector<uint8_t>{h[1].mesh->GetLocalNodeId()});
}

// An election fails when it has no winner, or when its winner is no longer listed by the time it
// ends (it went after the count): either counts towards the limit.
TEST(NetMeshTest, EightFailedElectionsResetWithHostLost) {
  for (const uint8_t winner : {kMeshNoNode, uint8_t{77}}) {
    SCOPED_TRACE(int(winner));
    CMeshHarness h;
    FormMesh(h, 1);
    CNetMesh& mesh = *h[1].mesh;
    const uint8_t local = mesh.GetLocalNodeId();
    for (uint32_t attempt = 1; attempt < kMeshHostVoteAttempts; ++attempt) {
      mesh.OnHostVoteDone(winner);
      ASSERT_EQ(mesh.GetHostVoteAttempts(), attempt);
      ASSERT_NE(mesh.GetState(), kMeshIdle);
    }
    mesh.OnHostVoteDone(winner);
    EXPECT_EQ(mesh.GetState(), kMeshIdle);
    EXPECT_EQ(h[1].events.LocalEndType(local), kMeshEndHostLost);
    EXPECT_EQ(mesh.GetHostVoteAttempts(), 0u);
  }
}

TEST(NetMeshTest, ARemovalOfTheLocalNodeStopsTheFramesMessages) {
  CMeshHarness h;
  FormMesh(h, 1);
  const uint8_t joiner = h[1].mesh->GetLocalNodeId();
  auto removal = Raw([&](CMessageWriter& w) { WriteControlMessage(w, kMeshNodeRemoved, joiner, {kMeshEndRemoved, 1}); });
  auto after = Raw([](CMessageWriter& w) { w.WriteBits(3, 4), w.WriteBits(99, 8); });
  ASSERT_TRUE(h[0].mesh->SendToNode(joiner, removal.Get(), true, false, false));
  ASSERT_TRUE(h[0].mesh->SendToNode(joiner, after.Get(), true, false, false));
  h[1].events.nodeMessages.clear();
  h.RunFor(500);
  EXPECT_EQ(h[1].mesh->GetState(), kMeshIdle);
  EXPECT_TRUE(h[1].events.nodeMessages.empty());
}

TEST_P(MeshKindTest, HostLossEndToEndElectsOneNewHostEverywhere) {
  CMeshHarness h(3, GetParam());
  FormMesh(h, 4);
  for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
  for (size_t i = 1; i < h.Size(); ++i) {
    h.Network().SetPartition(CMeshHarness::Endpoint(h[0]), CMeshHarness::Endpoint(h[i]), true);
  }
  h.RunFor(40000);
  uint8_t newHost = kMeshNoNode;
  for (size_t i = 1; i < h.Size(); ++i) {
    CNetMesh& mesh = *h[i].mesh;
    EXPECT_EQ(mesh.GetState(), kMeshConnected) << i;
    EXPECT_EQ(mesh.GetNodeCount(), 4u) << i;
    if (newHost == kMeshNoNode) newHost = mesh.GetHostNodeId();
    EXPECT_EQ(mesh.GetHostNodeId(), newHost) << i;
    EXPECT_EQ(h[i].events.hostChanges, std::vector<uint8_t>{newHost}) << i;
  }
  EXPECT_NE(newHost, h[0].lastLocalId);
}

// A peer whose platform session fails (error 1 or 2) can no longer be reached. The host kicks a
// peer it cannot reach. A member that cannot reach a peer reports it lost; the host, which still
// hears that peer, removes the reporter instead, so the mesh stays fully linked and a report
// never costs anyone but its sender. Nobody can tell a node it can no longer reach: it finds out
// by the host's silence.
TEST(NetMeshPeerToPeerTest, APeerWhoseSessionFailsIsRemovedForEveryone) {
  struct Case {
    const char* name;
    size_t observer;  // the node whose session with node 2 fails
    uint8_t error;
    size_t removed;   // the node that leaves the mesh
    uint32_t type;    // how the survivors see it end
    uint32_t ownType; // how it sees its own mesh end
  };
  const Case cases[] = {
      {"host, error 1", 0, 1, 2, kMeshEndRemoved, kMeshEndHostLost},
      {"host, error 2", 0, 2, 2, kMeshEndRemoved, kMeshEndHostLost},
      {"other node, error 1", 1, 1, 1, kMeshEndRemoved, kMeshEndRemoved},
      {"other node, error 2", 1, 2, 1, kMeshEndRemoved, kMeshEndRemoved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMeshHarness h(1, MeshKind::kPeerToPeer);
    FormMesh(h, 2);
    const uint8_t removed = h[c.removed].mesh->GetLocalNodeId();
    h[c.observer].service->SetSessionState(h[2].User(), P2PSessionState{true, false, c.error});
    h.RunFor(15000);
    for (size_t i = 0; i < 3; ++i) {
      if (i == c.removed) continue;
      EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
      EXPECT_EQ(h[i].mesh->GetNodeCount(), 2u) << i;
      EXPECT_EQ(h[i].mesh->FindNode(removed), nullptr) << i;
      ASSERT_EQ(h[i].events.disconnects.size(), 1u) << i;
      EXPECT_EQ(h[i].events.disconnects[0].node, removed) << i;
      EXPECT_EQ(h[i].events.disconnects[0].type, c.type) << i;
    }
    EXPECT_EQ(h.CheckAgreement(), "");
    EXPECT_EQ(h[c.removed].mesh->GetState(), kMeshIdle);
    EXPECT_EQ(h[c.removed].events.LocalEndType(removed), c.ownType);
  }
}

// A peer that quits the platform: its sessions fail once its packets go unanswered, well before
// the mesh's own silence timeout, and the survivors drop it.
TEST(NetMeshPeerToPeerTest, APeerThatQuitsIsDroppedWhenItsSessionsFail) {
  CMeshHarness h(1, MeshKind::kPeerToPeer);
  FormMesh(h, 2);
  const uint8_t gone = h[2].mesh->GetLocalNodeId();
  h[2].service->Close();
  ASSERT_TRUE(h.RunUntil([&] { return h[0].mesh->GetNodeCount() == 2 && h[1].mesh->GetNodeCount() == 2; },
                         kMeshConnectionTimeoutMs / 2));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
    EXPECT_EQ(h[i].mesh->FindNode(gone), nullptr) << i;
    EXPECT_EQ(h[i].mesh->GetHostNodeId(), h[0].mesh->GetLocalNodeId()) << i;
  }
}

// Messages from nodes not entitled to send them. Mesh: host 0, nodes 1 and 2; node 2 forges.
TEST_P(MeshKindTest, ForgedSendersAreIgnored) {
  struct Case {
    const char* name;
    // What node 2 (or the host, where stated) sends, and to whom.
    std::function<void(CMeshHarness&)> forge;
    std::function<void(CMeshHarness&)> check;
  };
  auto sendFrom = [](CMeshHarness& h, size_t from, size_t to, const std::function<void(CMessageWriter&)>& write) {
    auto message = Raw(write);
    ASSERT_TRUE(h[from].mesh->SendToNode(h[to].mesh->GetLocalNodeId(), message.Get(), true, false, false));
  };
  auto machineStart = [](NSMTypeId type, uint32_t id, uint8_t parameter, int dataValue) {
    return [=](CMessageWriter& w) {
      w.WriteBits(kMeshMessageStateMachine, 4);
      NSMStartMessage start;
      start.typeId = type;
      start.machineId = id;
      start.parameter = parameter;
      start.WriteTo(w);
      if (dataValue >= 0) {
        NSMDataMessage data;
        data.kind = 4;
        data.value = static_cast<uint32_t>(dataValue);
        data.WriteTo(w);
      }
    };
  };
  const Case cases[] = {
      {"node removal from a node that is not the host",
       [&](CMeshHarness& h) {
         sendFrom(h, 2, 1, [&](CMessageWriter& w) {
           WriteControlMessage(w, kMeshNodeRemoved, h[0].mesh->GetLocalNodeId(), {kMeshEndRemoved, 0});
         });
       },
       [](CMeshHarness& h) { EXPECT_EQ(h[1].mesh->GetNodeCount(), 3u); }},
      {"node removal naming the receiver, from a node that is not the host",
       [&](CMeshHarness& h) {
         sendFrom(h, 2, 1, [&](CMessageWriter& w) {
           WriteControlMessage(w, kMeshNodeRemoved, h[1].mesh->GetLocalNodeId(), {kMeshEndRemoved, 0});
         });
       },
       [](CMeshHarness& h) { EXPECT_EQ(h[1].mesh->GetState(), kMeshConnected); }},
      {"join confirmation to a node that is not the host",
       [&](CMeshHarness& h) { sendFrom(h, 2, 1, [](CMessageWriter& w) { WriteControlMessage(w, kMeshJoinConfirm); }); },
       [](CMeshHarness& h) { EXPECT_EQ(CountMeshStateMachines(h[1].mesh.get()), 0u); }},
      {"join confirmation from a node that is not joining",
       [&](CMeshHarness& h) { sendFrom(h, 2, 0, [](CMessageWriter& w) { WriteControlMessage(w, kMeshJoinConfirm); }); },
       [](CMeshHarness& h) { EXPECT_EQ(CountMeshStateMachines(h[0].mesh.get()), 0u); }},
      {"join machine start from a node that is not the host",
       [&](CMeshHarness& h) { sendFrom(h, 2, 1, machineStart(kNSMTypeJoinMesh, 4242, 2, -1)); },
       [](CMeshHarness& h) { EXPECT_FALSE(FindNetStateMachine(h[1].mesh.get(), 4242)); }},
      {"migration start from a node that is not the host while the host lives",
       [&](CMeshHarness& h) {
         sendFrom(h, 2, 1, machineStart(kNSMTypeMigrateHost, kNSMTypeMigrateHost, kMeshAllNodes,
                                        h[2].mesh->GetLocalNodeId()));
       },
       [](CMeshHarness& h) {
         EXPECT_EQ(h[1].mesh->GetHostNodeId(), h[0].mesh->GetLocalNodeId());
         EXPECT_FALSE(FindNetStateMachineOfType(h[1].mesh.get(), kNSMTypeMigrateHost));
       }},
      {"migration start from the host naming a node that is not listed",
       [&](CMeshHarness& h) {
         sendFrom(h, 0, 1, machineStart(kNSMTypeMigrateHost, kNSMTypeMigrateHost, kMeshAllNodes, 77));
       },
       [](CMeshHarness& h) {
         EXPECT_EQ(h[1].mesh->GetHostNodeId(), h[0].mesh->GetLocalNodeId());
         EXPECT_FALSE(FindNetStateMachineOfType(h[1].mesh.get(), kNSMTypeMigrateHost));
       }},
      {"remote start of the base type",
       [&](CMeshHarness& h) { sendFrom(h, 0, 1, machineStart(kNSMTypeBase, 5151, 0, -1)); },
       [](CMeshHarness& h) { EXPECT_EQ(CountMeshStateMachines(h[1].mesh.get()), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMeshHarness h(1, GetParam());
    FormMesh(h, 2);
    h.RunFor(200);
    c.forge(h);
    // Long enough to deliver, short of any machine ending by itself.
    for (int i = 0; i < 30; ++i) {
      h.Step();
    }
    c.check(h);
    EXPECT_EQ(h.CheckAgreement(), "");
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Ticks every mesh but the host, then the machines, then moves time: the host's traffic waits.
void StepWithoutHost(CMeshHarness& h) {
  for (size_t i = 1; i < h.Size(); ++i) h[i].mesh->Tick();
  UpdateNetStateMachines();
  h.Clock().Advance(10);
}

uint32_t JoinMachineState(CNetMesh& mesh) {
  NetStateMachineRef machine = FindNetStateMachineOfType(&mesh, kNSMTypeJoinMesh);
  return machine ? machine->GetState() : 0;
}

// A node leaves while a join runs, and the host learns of the leave in the same frame as the last
// report of the join state it is in, so its next node list is built while the leaving node is still
// listed. The joining node must not take the node that left (as a new node it waits for, or by
// bringing it back to life after its removal).
TEST(NetMeshTest, ANodeLeavingDuringAJoinDoesNotReachTheJoiningNode) {
  for (const uint32_t heldIn : {uint32_t{kNetState_Start}, uint32_t{kNSMJoin_ReceiveOthers}}) {
    SCOPED_TRACE(heldIn);
    CMeshHarness h;
    FormMesh(h, 2);
    Node& leaving = h[2];
    const uint8_t leavingId = leaving.mesh->GetLocalNodeId();
    Node& joiner = h.Add();
    h.Join(joiner, h[0]);
    ASSERT_TRUE(h.RunUntil([&] { return JoinMachineState(*h[0].mesh) == heldIn; }, 10000));
    // Every participant reports the state while the host does not read; then the node leaves.
    for (int i = 0; i < 100 && !(JoinMachineState(*h[1].mesh) == heldIn && JoinMachineState(*leaving.mesh) == heldIn &&
                                 JoinMachineState(*joiner.mesh) == heldIn);
         ++i) {
      StepWithoutHost(h);
    }
    ASSERT_EQ(JoinMachineState(*joiner.mesh), heldIn);
    leaving.mesh->Leave();
    StepWithoutHost(h);
    ASSERT_EQ(leaving.mesh->GetState(), kMeshIdle);

    ASSERT_TRUE(h.RunUntil([&] { return joiner.events.joined == 1; }, 5000))
        << "joiner state " << joiner.mesh->GetState() << " nodes " << joiner.mesh->GetNodeCount() << " machine "
        << JoinMachineState(*joiner.mesh) << " host machine " << JoinMachineState(*h[0].mesh) << " host nodes "
        << h[0].mesh->GetNodeCount();
    h.RunFor(500);
    EXPECT_EQ(joiner.mesh->GetNodeCount(), 3u);
    EXPECT_EQ(std::count(joiner.events.activated.begin(), joiner.events.activated.end(), leavingId), 0);
    EXPECT_EQ(h.CheckAgreement(), "");
  }
}

// The host kicks a joining node after the last report of state 8 left the participants but before
// it read it: the activation that follows must not bring the kicked node back.
TEST(NetMeshTest, AJoiningNodeKickedBeforeItsActivationStaysRemoved) {
  CMeshHarness h;
  FormMesh(h, 1);
  Node& joiner = h.Add();
  h.Join(joiner, h[0]);
  ASSERT_TRUE(h.RunUntil([&] { return JoinMachineState(*h[0].mesh) == kNSMJoin_ActivateNodes; }, 10000));
  for (int i = 0; i < 100 && !(JoinMachineState(*h[1].mesh) == kNSMJoin_ActivateNodes &&
                               JoinMachineState(*joiner.mesh) == kNSMJoin_ActivateNodes);
       ++i) {
    StepWithoutHost(h);
  }
  ASSERT_EQ(JoinMachineState(*joiner.mesh), kNSMJoin_ActivateNodes);
  const uint8_t joinerId = joiner.mesh->GetLocalNodeId();
  h[0].mesh->KickNode(joinerId, 7);
  h.RunFor(1000);
  EXPECT_EQ(joiner.mesh->GetState(), kMeshIdle);
  EXPECT_EQ(h[0].mesh->GetNodeCount(), 2u);
  EXPECT_EQ(std::count(h[0].events.activated.begin(), h[0].events.activated.end(), joinerId), 0);
  EXPECT_EQ(h.CheckAgreement(), "");
}

}  // namespace
}  // namespace qv::test
