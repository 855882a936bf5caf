// What one member (or a stranger) cannot do to a mesh whose host lives: take the host role, have
// another member removed, or hold a place in the node list without ever joining; and how a node
// that lost the host while the others still hear it leaves. Every case runs over the simulated
// socket and peer-to-peer kinds and over real UDP sockets, all with 20-50 ms of delay and jitter.
#include <gtest/gtest.h>

#include <functional>

#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/mesh/machines/NSMHostVote.h"
#include "engine/net/mesh/machines/NSMMigrateHost.h"
#include "tests/net/mesh/harness/MeshLinks.h"

namespace qv::test {
namespace {

using Node = CMeshHarness::Node;

class MeshTrustTest : public ::testing::TestWithParam<MeshLink> {
 protected:
  void SetUp() override { h_.SetImpairment(DelayedLink(GetParam().lossRate)); }
  CMeshHarness h_{11, GetParam().kind};
};

INSTANTIATE_TEST_SUITE_P(Links, MeshTrustTest,
                         ::testing::Values(MeshLink{MeshKind::kSocket, 0.02, "socket"},
                                           MeshLink{MeshKind::kPeerToPeer, 0.02, "peerToPeer"},
                                           MeshLink{MeshKind::kRealUdp, 0.02, "realUdp"}),
                         LinkName);

void WriteStart(CMessageWriter& w, NSMTypeId type, uint32_t dataValue) {
  w.WriteBits(kMeshMessageStateMachine, 4);
  NSMStartMessage start;
  start.typeId = type;
  start.machineId = type;
  start.parameter = kMeshAllNodes;
  start.WriteTo(w);
  NSMDataMessage data;
  data.kind = 4;
  data.value = dataValue;
  data.WriteTo(w);
}

void WriteState(CMessageWriter& w, uint32_t machineId, uint32_t state) {
  w.WriteBits(kMeshMessageStateMachine, 4);
  NSMStateMessage message;
  message.machineId = machineId;
  message.state = state;
  message.WriteTo(w);
}

// Node 3 of a host and three members sends every other node, reliably and in order, what would
// make it host: an election, a migration to itself, the switch and the end. Nothing may change:
// no node leaves the connected state, switches host or hears of a host change.
TEST_P(MeshTrustTest, AMemberCannotTakeTheHostRoleWhileTheHostLives) {
  struct Case {
    const char* name;
    bool vote, migrate;
  };
  const Case cases[] = {
      {"election, migration to itself, switch, end", true, true},
      {"migration to itself, switch, end", false, true},
      {"election alone", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMeshHarness h(11, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, 3));
    for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
    const uint8_t host = h[0].mesh->GetLocalNodeId();
    const uint8_t forger = h[3].mesh->GetLocalNodeId();
    for (size_t to = 0; to < 3; ++to) {
      const uint8_t target = h[to].mesh->GetLocalNodeId();
      auto send = [&](const std::function<void(CMessageWriter&)>& write) {
        auto message = RawMessage(write);
        ASSERT_TRUE(h[3].mesh->SendToNode(target, message.Get(), true, false, false));
      };
      if (c.vote) send([](CMessageWriter& w) { WriteStart(w, kNSMTypeHostVote, 0x1234); });
      if (c.migrate) {
        send([&](CMessageWriter& w) { WriteStart(w, kNSMTypeMigrateHost, forger); });
        send([](CMessageWriter& w) { WriteState(w, kNSMTypeMigrateHost, kNSMMigrate_SetHost); });
        send([](CMessageWriter& w) { WriteState(w, kNSMTypeMigrateHost, kNetState_Complete); });
      }
    }
    bool leftConnected = false;
    h.afterTicks = [&] {
      for (size_t i = 0; i < 3; ++i) leftConnected = leftConnected || h[i].mesh->GetState() != kMeshConnected;
    };
    h.RunFor(5000);
    EXPECT_FALSE(leftConnected);
    for (size_t i = 0; i < h.Size(); ++i) {
      EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
      EXPECT_EQ(h[i].mesh->GetHostNodeId(), host) << i;
      EXPECT_TRUE(h[i].events.hostChanges.empty()) << i;
    }
  }
}

// Node 3 reports node 1 lost although everyone, the host included, still hears node 1. Node 1
// stays; the report costs only its sender, which the host removes.
TEST_P(MeshTrustTest, AFalseLostReportCostsOnlyItsSender) {
  ASSERT_TRUE(FormDelayedMesh(h_, 3));
  const uint8_t victim = h_[1].mesh->GetLocalNodeId();
  const uint8_t reporter = h_[3].mesh->GetLocalNodeId();
  auto report = RawMessage(
      [&](CMessageWriter& w) { WriteControlMessage(w, kMeshNodeLost, victim, MeshEndReason{kMeshEndTimedOut, 0}); });
  ASSERT_TRUE(h_[3].mesh->SendToHost(report.Get(), true, false, false));
  h_.RunFor(10000);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h_[i].mesh->GetState(), kMeshConnected) << i;
    EXPECT_NE(h_[i].mesh->FindNode(victim), nullptr) << i;
    EXPECT_EQ(h_[i].mesh->FindNode(reporter), nullptr) << i;
    EXPECT_EQ(h_[i].mesh->GetNodeCount(), 3u) << i;
  }
  EXPECT_EQ(h_.CheckAgreement(), "");
  EXPECT_EQ(h_[3].mesh->GetState(), kMeshIdle);
  EXPECT_EQ(h_[3].events.LocalEndType(reporter), kMeshEndRemoved);
}

// A node joining a host and two members. A member that reports the joiner lost while the host
// hears it cannot stop the join: the joiner joins, and the report costs only its sender, as one
// about any other member would. A joiner that truly cannot reach a member (simulated kinds only:
// real sockets take no partition) is still removed when its join cannot complete, and nobody else.
TEST_P(MeshTrustTest, AReportThatAJoinerIsLostCannotStopItsJoin) {
  struct Case {
    const char* name;
    bool falseReports;  // node 2 reports the joiner lost from its admission on
    bool cutFromMember; // the joiner and node 1 cannot reach each other
  };
  const Case cases[] = {
      {"a member reports the joiner lost", true, false},
      {"the joiner cannot reach a member", false, true},
  };
  for (const Case& c : cases) {
    if (c.cutFromMember && GetParam().kind == MeshKind::kRealUdp) continue;
    SCOPED_TRACE(c.name);
    CMeshHarness h(17, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, 2));
    Node& joiner = h.Add();
    const uint8_t reporter = h[2].mesh->GetLocalNodeId();
    if (c.cutFromMember) {
      ImpairmentSettings cut = DelayedLink(0);
      cut.lossRate = 1.0;
      h.Network().SetLinkImpairment(CMeshHarness::Endpoint(h[1]), CMeshHarness::Endpoint(joiner), cut);
      h.Network().SetLinkImpairment(CMeshHarness::Endpoint(joiner), CMeshHarness::Endpoint(h[1]), cut);
    }
    uint32_t nextReport = 0;
    h.afterTicks = [&] {
      if (!c.falseReports || h[2].mesh->GetState() != kMeshConnected || h.Clock().NowMs() < nextReport) return;
      for (const MeshNode& node : h[0].mesh->GetNodes()) {
        if (node.state != kMeshNodeJoining) continue;
        auto report = RawMessage([&](CMessageWriter& w) {
          WriteControlMessage(w, kMeshNodeLost, node.id, MeshEndReason{kMeshEndTimedOut, 0});
        });
        h[2].mesh->SendToHost(report.Get(), true, false, false);
        nextReport = h.Clock().NowMs() + 500;
      }
    };
    h.Join(joiner, h[0]);
    h.RunFor(40000);
    h.afterTicks = nullptr;
    const uint8_t joinerId = joiner.lastLocalId;
    ASSERT_NE(joinerId, kMeshNoNode);
    if (c.falseReports) {
      EXPECT_EQ(joiner.events.joined, 1);
      EXPECT_EQ(joiner.mesh->GetState(), kMeshConnected);
      EXPECT_EQ(h[2].mesh->GetState(), kMeshIdle);
      EXPECT_EQ(h[2].events.LocalEndType(reporter), kMeshEndRemoved);
      for (size_t i : {0, 1, 3}) {
        EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
        EXPECT_EQ(h[i].mesh->GetNodeCount(), 3u) << i;
        EXPECT_NE(h[i].mesh->FindNode(joinerId), nullptr) << i;
      }
    } else {
      EXPECT_EQ(joiner.events.joined, 0);
      EXPECT_EQ(joiner.mesh->GetState(), kMeshIdle);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
        EXPECT_EQ(h[i].mesh->GetNodeCount(), 3u) << i;
        EXPECT_EQ(h[i].mesh->FindNode(joinerId), nullptr) << i;
      }
    }
    EXPECT_EQ(h.CheckAgreement(), "");
  }
}

// The node that ran an election and handed the mesh to its winner has no say once the winner
// hosts: replaying the migration (start, switch, end) to the others changes nothing and tells
// nobody of a host change again, and leaves no migration behind on them to stand in the way of the
// next election's.
TEST_P(MeshTrustTest, AFinishedElectionGivesItsInitiatorNoLaterHandOver) {
  ASSERT_TRUE(FormDelayedMesh(h_, 3));
  const uint8_t winner = h_[3].mesh->GetLocalNodeId();
  for (size_t i = 0; i < h_.Size(); ++i) {
    h_[i].events.voteOnHostLoss = true;
    h_[i].events.proposal = winner;
  }
  // The node whose election announced the winner.
  size_t initiator = 0;
  h_.afterTicks = [&] {
    for (size_t i = 1; i < h_.Size(); ++i) {
      NetStateMachineRef vote = FindNetStateMachineOfType(h_[i].mesh.get(), kNSMTypeHostVote);
      if (vote && vote->IsInitiator() && vote->GetState() == kNSMHostVote_Result) initiator = i;
    }
  };
  h_.Kill(h_[0]);
  ASSERT_TRUE(h_.RunUntil(
      [&] {
        for (size_t i = 1; i < h_.Size(); ++i) {
          if (h_[i].mesh->GetState() != kMeshConnected || h_[i].mesh->GetHostNodeId() != winner ||
              h_[i].events.hostChanges.size() != 1 || FindNetStateMachineOfType(h_[i].mesh.get(), kNSMTypeMigrateHost)) {
            return false;
          }
        }
        return true;
      },
      60000));
  ASSERT_NE(initiator, 0u);
  ASSERT_NE(initiator, 3u);
  for (size_t to = 1; to < h_.Size(); ++to) {
    if (to == initiator) continue;
    const uint8_t target = h_[to].mesh->GetLocalNodeId();
    auto send = [&](const std::function<void(CMessageWriter&)>& write) {
      auto message = RawMessage(write);
      ASSERT_TRUE(h_[initiator].mesh->SendToNode(target, message.Get(), true, false, false));
    };
    send([&](CMessageWriter& w) { WriteStart(w, kNSMTypeMigrateHost, winner); });
    send([](CMessageWriter& w) { WriteState(w, kNSMTypeMigrateHost, kNSMMigrate_SetHost); });
    send([](CMessageWriter& w) { WriteState(w, kNSMTypeMigrateHost, kNetState_Complete); });
  }
  bool migrationTaken = false;
  h_.afterTicks = [&] {
    for (size_t i = 1; i < h_.Size(); ++i) {
      if (i != initiator) migrationTaken = migrationTaken || FindNetStateMachineOfType(h_[i].mesh.get(), kNSMTypeMigrateHost);
    }
  };
  h_.RunFor(5000);
  h_.afterTicks = nullptr;
  EXPECT_FALSE(migrationTaken);
  for (size_t i = 1; i < h_.Size(); ++i) {
    EXPECT_EQ(h_[i].mesh->GetState(), kMeshConnected) << i;
    EXPECT_EQ(h_[i].mesh->GetHostNodeId(), winner) << i;
    EXPECT_EQ(h_[i].events.hostChanges, std::vector<uint8_t>{winner}) << i;
  }
}

// A stranger sends one join request, then keeps its address alive with a datagram every 5 s but
// never confirms. Its place lapses with its join window, and a later honest joiner is never handed
// it (it would wait for that node's pong and be kicked).
TEST_P(MeshTrustTest, AJoinerThatNeverConfirmsLosesItsPlace) {
  ASSERT_TRUE(FormDelayedMesh(h_, 1));
  Node& stranger = h_.Add();  // never hosts or joins: the test speaks in its name
  Node& honest = h_.Add();
  // One connection of its own, open for the whole test (a delayed datagram leaves later).
  TCountedRef<CNetConnection> connection(CreateNetConnection(0, 0, h_.IsSocketKind(), stranger.environment.transport));
  connection->SetRemoteAddress(h_.AddressOf(h_[0]));
  uint16_t bound = 0;
  ASSERT_TRUE(connection->Open(stranger.port, &bound));
  // Reading its socket every frame lets a delayed datagram leave when due, and drops the replies.
  h_.afterTicks = [&] {
    CMessageReader datagram;
    MeshAddress from;
    for (int i = 0; i < 64 && connection->ReadPacket(&datagram, &from); ++i) {
    }
  };
  auto sendAsStranger = [&](const std::function<void(CMessageWriter&)>& write) {
    CMessageWriter writer;
    write(writer);
    connection->QueueMessage(CMessageReader(writer), false);
    connection->SendPending();
  };
  sendAsStranger([](CMessageWriter& w) { WriteJoinRequest(w, 777, kMeshAnyId, nullptr); });
  ASSERT_TRUE(h_.RunUntil([&] { return h_[0].mesh->GetNodeCount() == 3; }, 5000));
  for (int i = 0; i < 12; ++i) {
    h_.RunFor(5000);
    sendAsStranger([](CMessageWriter& w) { w.WriteBits(0x5a, 8); });
    if (i == 2) h_.Join(honest, h_[0]);
  }
  const uint8_t honestId = honest.mesh->GetLocalNodeId();
  EXPECT_EQ(honest.events.joined, 1);
  EXPECT_EQ(honest.mesh->GetState(), kMeshConnected);
  for (size_t i : {size_t{0}, size_t{1}, h_.Size() - 1}) {
    EXPECT_EQ(h_[i].mesh->GetNodeCount(), 3u) << i;
    EXPECT_NE(h_[i].mesh->FindNode(honestId), nullptr) << i;
  }
  EXPECT_EQ(h_.CheckAgreement(), "");
  h_.afterTicks = nullptr;
  connection->Close();
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A node whose link with the host is cut, while the host and the others still hear each other and
// that node. Every node asks for an election when it loses its host, as the sample game does.
// Its election is refused by everyone (they still have their host), so it cannot unseat the host;
// it ends on its own and the others carry on without it under the same host, none of them hearing
// of a host change.
class LoneNodeTest : public ::testing::TestWithParam<MeshLink> {};

INSTANTIATE_TEST_SUITE_P(Links, LoneNodeTest,
                         ::testing::Values(MeshLink{MeshKind::kSocket, 0.02, "socket"},
                                           MeshLink{MeshKind::kPeerToPeer, 0.02, "peerToPeer"}),
                         LinkName);

TEST_P(LoneNodeTest, ANodeThatAloneLostTheHostEndsAndTheOthersKeepTheirHost) {
  struct Case {
    const char* name;
    bool hostHearsIt;  // only the host's datagrams to it are lost
  };
  for (const Case& c : {Case{"both ways", false}, Case{"host to it only", true}}) {
    SCOPED_TRACE(c.name);
    CMeshHarness h(13, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, 3));
    for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
    const uint8_t host = h[0].mesh->GetLocalNodeId();
    Node& lone = h[2];
    const uint8_t loneId = lone.mesh->GetLocalNodeId();
    ImpairmentSettings cut = DelayedLink(0);
    cut.lossRate = 1.0;
    h.Network().SetLinkImpairment(CMeshHarness::Endpoint(h[0]), CMeshHarness::Endpoint(lone), cut);
    if (!c.hostHearsIt) h.Network().SetLinkImpairment(CMeshHarness::Endpoint(lone), CMeshHarness::Endpoint(h[0]), cut);
    h.RunFor(90000);
    for (size_t i : {size_t{0}, size_t{1}, size_t{3}}) {
      EXPECT_EQ(h[i].mesh->GetState(), kMeshConnected) << i;
      EXPECT_EQ(h[i].mesh->GetHostNodeId(), host) << i;
      EXPECT_EQ(h[i].mesh->FindNode(loneId), nullptr) << i;
      EXPECT_EQ(h[i].mesh->GetNodeCount(), 3u) << i;
      EXPECT_TRUE(h[i].events.hostChanges.empty()) << i;
    }
    if (c.hostHearsIt) {
      // Its refused election ends its mesh: host lost.
      EXPECT_EQ(lone.mesh->GetState(), kMeshIdle);
      EXPECT_EQ(lone.events.LocalEndType(loneId), kMeshEndHostLost);
    } else {
      // The host dropped it first, and the others with it: it is left as the only node.
      EXPECT_TRUE(lone.mesh->GetState() == kMeshIdle || lone.mesh->GetNodeCount() == 1u);
    }
  }
}

}  // namespace
}  // namespace qv::test
