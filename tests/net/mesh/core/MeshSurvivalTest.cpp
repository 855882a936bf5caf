// Nodes that vanish (killed without a word) while the others elect and migrate: the survivors
// must end connected, agreeing on the node set and the host, and each must have heard of the host
// change. The agreement is checked plainly from outside (SurvivorsAgree), from the nodes' own
// answers and the list of nodes the test killed.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/net/mesh/core/NetMesh.h"
#include "engine/net/mesh/machines/NSMMigrateHost.h"
#include "tests/net/mesh/harness/MeshLinks.h"

namespace qv::test {
namespace {

using Node = CMeshHarness::Node;

// "" when every node still alive is connected, lists exactly the ids of the nodes still alive,
// names the same host and that host is one of them, and — when the first host is among the dead —
// has raised OnHostChanged with that host last (and with no other host since the first change); when
// the first host lives, nobody raised it. No node hears of the same host twice in a row (a listener
// is told of a change, not of every hand-over that confirms it). Otherwise what is wrong.
std::string SurvivorsAgree(CMeshHarness& h, uint8_t firstHost) {
  std::set<int> alive;
  for (size_t i = 0; i < h.Size(); ++i) {
    if (h.IsAlive(h[i])) alive.insert(h[i].lastLocalId);
  }
  std::ostringstream problem;
  int agreedHost = -1;
  for (size_t i = 0; i < h.Size(); ++i) {
    if (!h.IsAlive(h[i])) continue;
    CNetMesh& mesh = *h[i].mesh;
    if (mesh.GetState() != kMeshConnected) {
      problem << "node index " << i << " is in state " << mesh.GetState() << "; ";
      continue;
    }
    std::set<int> listed;
    uint8_t ids[256];
    const uint32_t count = mesh.GetNodeIds(ids, 254);
    for (uint32_t k = 0; k < count; ++k) listed.insert(ids[k]);
    if (listed != alive || count != alive.size()) problem << "node index " << i << " lists another node set; ";
    const int host = mesh.GetHostNodeId();
    if (agreedHost < 0) agreedHost = host;
    if (host != agreedHost) problem << "node index " << i << " names host " << host << "; ";
    if (alive.count(host) == 0) problem << "node index " << i << " names a dead host " << host << "; ";
    const std::vector<uint8_t>& changes = h[i].events.hostChanges;
    for (size_t k = 1; k < changes.size(); ++k) {
      if (changes[k] == changes[k - 1]) problem << "node index " << i << " heard of host " << int(changes[k]) << " again; ";
    }
    if (alive.count(firstHost) != 0) {
      if (!changes.empty()) problem << "node index " << i << " heard of a host change; ";
    } else if (changes.empty() || changes.back() != host) {
      problem << "node index " << i << " was not told of host " << host << "; ";
    }
  }
  return problem.str();
}

std::string Describe(CMeshHarness& h) {
  std::ostringstream out;
  for (size_t i = 0; i < h.Size(); ++i) {
    out << "\n  index " << i << ": ";
    if (!h.IsAlive(h[i])) {
      out << "killed (was " << int(h[i].lastLocalId) << ")";
      continue;
    }
    CNetMesh& mesh = *h[i].mesh;
    out << "id " << int(mesh.GetLocalNodeId()) << " state " << mesh.GetState() << " host "
        << int(mesh.GetHostNodeId()) << " nodes {";
    uint8_t ids[256];
    const uint32_t count = mesh.GetNodeIds(ids, 254);
    for (uint32_t k = 0; k < count; ++k) out << (k ? "," : "") << int(ids[k]);
    out << "} changes {";
    for (uint8_t c : h[i].events.hostChanges) out << int(c) << ",";
    out << "} end " << h[i].events.LocalEndType(h[i].lastLocalId);
  }
  return out.str();
}

class MeshSurvivalTest : public ::testing::TestWithParam<MeshLink> {};

INSTANTIATE_TEST_SUITE_P(Links, MeshSurvivalTest,
                         ::testing::Values(MeshLink{MeshKind::kSocket, 0.05, "socket"},
                                           MeshLink{MeshKind::kPeerToPeer, 0.05, "peerToPeer"},
                                           MeshLink{MeshKind::kRealUdp, 0.05, "realUdp"}),
                         LinkName);

// Six nodes, 30 ms of delay and no loss: the host vanishes, then another node a second later,
// while the first election pauses. The election starts again under the same machine id, and the
// aborts the others echoed for the first run arrive after the restart; they must not end the new
// run (eight runs would then burn at once and the node running them give up while the others go on).
TEST_P(MeshSurvivalTest, ASecondLossDuringTheElectionDoesNotEndItsRestart) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    CMeshHarness h(seed, GetParam().kind);
    ImpairmentSettings link;
    link.delayMs = 30;
    h.SetImpairment(link);
    ASSERT_TRUE(FormDelayedMesh(h, 5));
    for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
    const uint8_t firstHost = h[0].mesh->GetLocalNodeId();
    h.Kill(h[0]);
    h.RunFor(1000);
    h.Kill(h[5]);
    EXPECT_TRUE(h.RunUntil([&] { return SurvivorsAgree(h, firstHost).empty(); }, 120000))
        << SurvivorsAgree(h, firstHost) << Describe(h);
  }
}

// The node running the migration vanishes once every other node has switched to the new host
// (state 7) and before it could tell them to report it (state 2). They finish the switch on their
// own and each tells its listeners.
TEST_P(MeshSurvivalTest, AMigrationWhoseInitiatorVanishesAfterTheSwitchIsReportedEverywhere) {
  CMeshHarness h(5, GetParam().kind);
  h.SetImpairment(DelayedLink(0));
  ASSERT_TRUE(FormDelayedMesh(h, 4));
  const uint8_t firstHost = h[0].mesh->GetLocalNodeId();
  const uint8_t winner = h[4].mesh->GetLocalNodeId();
  for (size_t i = 0; i < h.Size(); ++i) {
    h[i].events.voteOnHostLoss = true;
    h[i].events.proposal = winner;
  }
  bool killed = false;
  h.afterTicks = [&] {
    if (killed) return;
    Node* initiator = nullptr;
    bool allSwitched = true;
    for (size_t i = 1; i < h.Size(); ++i) {
      NetStateMachineRef migration = FindNetStateMachineOfType(h[i].mesh.get(), kNSMTypeMigrateHost);
      if (migration && migration->IsInitiator()) {
        if (migration->GetState() != kNSMMigrate_SetHost) return;
        initiator = &h[i];
      } else if (h[i].mesh->GetHostNodeId() != winner) {
        allSwitched = false;
      }
    }
    if (initiator != nullptr && allSwitched) {
      h.Kill(*initiator);
      killed = true;
    }
  };
  h.Kill(h[0]);
  ASSERT_TRUE(h.RunUntil([&] { return killed; }, 60000)) << Describe(h);
  h.afterTicks = nullptr;
  EXPECT_TRUE(h.RunUntil([&] { return SurvivorsAgree(h, firstHost).empty(); }, 60000))
      << SurvivorsAgree(h, firstHost) << Describe(h);
  for (size_t i = 0; i < h.Size(); ++i) {
    if (h.IsAlive(h[i])) { EXPECT_EQ(h[i].mesh->GetHostNodeId(), winner) << i; }
  }
}

// Votes for a node that is not there to host: a member whose listener proposes the dead host,
// which wins a tied count (ties go to the lowest id), or every listener proposing a node that
// left before the host went. Such votes count for nobody, so the survivors still end under one
// host they all list instead of electing for ever.
TEST_P(MeshSurvivalTest, VotesForANodeThatIsGoneDoNotKeepTheMeshElecting) {
  struct Case {
    const char* name;
    size_t joiners;
    bool leaverProposed;  // a node leaves first and every listener proposes it; else the last node proposes the host
  };
  const Case cases[] = {
      {"one voter names the dead host in a tied count", 2, false},
      {"every listener proposes a node that has left", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMeshHarness h(21, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, c.joiners));
    for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
    const uint8_t firstHost = h[0].mesh->GetLocalNodeId();
    Node& last = h[h.Size() - 1];
    if (c.leaverProposed) {
      const uint8_t gone = last.mesh->GetLocalNodeId();
      h.Kill(last);
      ASSERT_TRUE(h.RunUntil([&] { return h[0].mesh->GetNodeCount() == c.joiners && h.CheckAgreement().empty(); },
                             60000));
      for (size_t i = 0; i < c.joiners; ++i) h[i].events.proposal = gone;
    } else {
      last.events.proposal = firstHost;
    }
    h.Kill(h[0]);
    EXPECT_TRUE(h.RunUntil([&] { return SurvivorsAgree(h, firstHost).empty(); }, 120000))
        << SurvivorsAgree(h, firstHost) << Describe(h);
  }
}

// Random kills of one to three nodes of six to eight, the host among them or not, at random
// moments a few seconds apart, with delay, jitter and 5 % loss.
TEST_P(MeshSurvivalTest, RandomKillsLeaveTheSurvivorsAgreeing) {
  const int runs = GetParam().kind == MeshKind::kSocket ? 16 : 8;
  for (int run = 0; run < runs; ++run) {
    const uint64_t seed = 100 + static_cast<uint64_t>(run);
    std::mt19937 random(static_cast<uint32_t>(seed));
    const size_t nodes = 6 + random() % 3;
    const size_t kills = 1 + random() % 3;
    CMeshHarness h(seed, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, nodes - 1)) << "seed " << seed << Describe(h);
    for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
    const uint8_t firstHost = h[0].mesh->GetLocalNodeId();
    std::ostringstream plan;
    for (size_t k = 0; k < kills; ++k) {
      std::vector<size_t> alive;
      for (size_t i = 0; i < h.Size(); ++i) {
        if (h.IsAlive(h[i])) alive.push_back(i);
      }
      // The first host half of the time, then anyone.
      const size_t victim = (k == 0 && random() % 2 == 0) ? 0 : alive[random() % alive.size()];
      const uint32_t wait = random() % 3000;
      plan << " +" << wait << "ms kill index " << victim;
      h.RunFor(wait);
      h.Kill(h[victim]);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(nodes) + " nodes," + plan.str());
    EXPECT_TRUE(h.RunUntil([&] { return SurvivorsAgree(h, firstHost).empty(); }, 180000))
        << SurvivorsAgree(h, firstHost) << Describe(h);
    // And it stays so.
    h.RunFor(5000);
    EXPECT_EQ(SurvivorsAgree(h, firstHost), "") << Describe(h);
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Elections that cross: the host vanishes, the node with the lowest id starts the vote and
// vanishes right after, and its start never reached one node (the link between them was cut).
// The others sit in the vanished node's vote and so ignore the election that node calls; its own
// election must not pass for a refusal (which would end its session) and the dead node's vote
// must not hold the others until its timeout. All three survivors end agreeing on a new host.
class CrossedElectionTest : public ::testing::TestWithParam<MeshLink> {};

INSTANTIATE_TEST_SUITE_P(Links, CrossedElectionTest,
                         ::testing::Values(MeshLink{MeshKind::kSocket, 0, "socket"},
                                           MeshLink{MeshKind::kPeerToPeer, 0, "peerToPeer"}),
                         LinkName);

TEST_P(CrossedElectionTest, AnElectionIgnoredByNodesBusyWithAVanishedOneIsNotARefusal) {
  for (uint64_t seed : {1, 2, 3, 4}) {
    SCOPED_TRACE(seed);
    CMeshHarness h(seed, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, 4));
    for (size_t i = 0; i < h.Size(); ++i) h[i].events.voteOnHostLoss = true;
    const uint8_t firstHost = h[0].mesh->GetLocalNodeId();
    ImpairmentSettings cut = DelayedLink(0);
    cut.lossRate = 1.0;
    h.Network().SetLinkImpairment(CMeshHarness::Endpoint(h[1]), CMeshHarness::Endpoint(h[2]), cut);
    bool killed = false;
    h.afterTicks = [&] {
      if (killed) return;
      NetStateMachineRef vote = FindNetStateMachineOfType(h[1].mesh.get(), kNSMTypeHostVote);
      if (vote && vote->IsInitiator()) {
        h.Kill(h[1]);
        killed = true;
      }
    };
    h.Kill(h[0]);
    EXPECT_TRUE(h.RunUntil([&] { return SurvivorsAgree(h, firstHost).empty(); }, 120000))
        << SurvivorsAgree(h, firstHost) << Describe(h);
    EXPECT_TRUE(killed);
  }
}

// The node that ran the election vanishes as it starts the migration, and its start never
// reached one node. The others finish the switch on their own; that node, still without a host,
// calls an election, which the others (who kept the new host at its result) follow, and the
// migration it then runs to the host they already have must still be taken, or it never gets one;
// their listeners, told of that host already, are not told again.
TEST_P(CrossedElectionTest, AMigrationToTheHostTheOthersKeptIsStillTaken) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    CMeshHarness h(seed, GetParam().kind);
    h.SetImpairment(DelayedLink(GetParam().lossRate));
    ASSERT_TRUE(FormDelayedMesh(h, 5));
    const uint8_t winner = h[5].mesh->GetLocalNodeId();
    for (size_t i = 0; i < h.Size(); ++i) {
      h[i].events.voteOnHostLoss = true;
      h[i].events.proposal = winner;
    }
    const uint8_t firstHost = h[0].mesh->GetLocalNodeId();
    ImpairmentSettings cut = DelayedLink(0);
    cut.lossRate = 1.0;
    size_t initiator = 0;  // the node running the election, once it has the result
    bool killed = false;
    h.afterTicks = [&] {
      if (killed) return;
      for (size_t i = 1; i < 5 && initiator == 0; ++i) {
        NetStateMachineRef vote = FindNetStateMachineOfType(h[i].mesh.get(), kNSMTypeHostVote);
        if (vote && vote->IsInitiator() && vote->GetState() == kNetState_Complete) {
          initiator = i;
          // Its link to another node that is not the winner: that node misses what follows.
          const size_t missing = i == 1 ? 2 : 1;
          h.Network().SetLinkImpairment(CMeshHarness::Endpoint(h[i]), CMeshHarness::Endpoint(h[missing]), cut);
        }
      }
      if (initiator == 0) return;
      NetStateMachineRef migration = FindNetStateMachineOfType(h[initiator].mesh.get(), kNSMTypeMigrateHost);
      if (migration && migration->IsInitiator()) {
        h.Kill(h[initiator]);
        killed = true;
      }
    };
    h.Kill(h[0]);
    EXPECT_TRUE(h.RunUntil([&] { return SurvivorsAgree(h, firstHost).empty(); }, 120000))
        << SurvivorsAgree(h, firstHost) << Describe(h);
    EXPECT_TRUE(killed);
  }
}

}  // namespace
}  // namespace qv::test
