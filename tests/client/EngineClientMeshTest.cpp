// Slots 132 and 133 hand the game module session meshes and net groups over the machine's own
// sockets and the client's online service, and the client's per-frame net step ticks their state
// machines: two meshes made through the table join each other over UDP on 127.0.0.1, and a host
// vote between them (whose initiator waits out its start pause on those ticks) moves the host.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/client/ClientNet.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/mesh/Mesh.h"
#include "tests/client/ClientFakes.h"
#include "tests/common/UdpTestPorts.h"

namespace qv::test {
namespace {

constexpr uint64_t kAnyMesh = ~uint64_t{0};
constexpr uint32_t kLoopback = 0x7F000001;

// Proposes one node as host and keeps the host changes it is told of.
class HostWatcher final : public INetMeshListener {
 public:
  uint8_t ProposeHost(INetMesh*) override { return proposal; }
  void OnHostChanged(uint8_t host, INetMesh*) override { changes.push_back(host); }

  uint8_t proposal = kMeshNoNode;
  std::vector<uint8_t> changes;
};

class EngineClientMeshTest : public ::testing::Test {
 protected:
  EngineClientMeshTest() {
    ClientServices services = fakes_.Services();
    services.net = &net_;
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes_.module);
  }

  IEngineClient* Engine() { return table_.GetInterface(); }

  // What the engine and the game do each frame, until `done` holds or the bound passes.
  template <class Done>
  bool RunFrames(INetMesh& a, INetMesh& b, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
      net_.UpdateStateMachines();
      a.Tick();
      b.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  FakeServices fakes_;
  CClientNet net_;
  std::unique_ptr<CZTClient> client_;
  TInterfaceHolder<IEngineClient> table_{kEngineClientInterfaceName};
};

TEST_F(EngineClientMeshTest, MeshesJoinOverLoopbackUdpAndVoteWithTheClientTickingTheirMachines) {
  ASSERT_NE(Engine(), nullptr);
  const uint16_t port = FreeUdpPort();
  ASSERT_NE(port, 0);
  std::unique_ptr<INetMesh> host(Engine()->CreateNetMesh());
  std::unique_ptr<INetMesh> joiner(Engine()->CreateNetMesh());
  ASSERT_NE(host, nullptr);
  ASSERT_NE(joiner, nullptr);
  EXPECT_NE(host.get(), joiner.get());
  EXPECT_EQ(host->GetState(), kMeshIdle);
  HostWatcher hostWatcher, joinerWatcher;
  host->SetListener(&hostWatcher);
  joiner->SetListener(&joinerWatcher);

  ASSERT_TRUE(host->Host(8, port, true, kAnyMesh));
  joiner->Join(MeshAddress::FromSocket(kLoopback, port), 0, nullptr, true, kAnyMesh);
  ASSERT_EQ(joiner->GetState(), kMeshJoining);
  // The mesh itself gives up a join after 24 s.
  ASSERT_TRUE(RunFrames(*host, *joiner, [&] { return joiner->GetState() != kMeshJoining; }));
  ASSERT_EQ(joiner->GetState(), kMeshConnected);
  const uint8_t hostId = host->GetLocalNodeId();
  const uint8_t joinerId = joiner->GetLocalNodeId();
  EXPECT_EQ(joiner->GetHostNodeId(), hostId);
  EXPECT_NE(joinerId, hostId);
  uint8_t ids[8] = {};
  EXPECT_EQ(host->GetNodeCount(), 2u);
  EXPECT_EQ(joiner->GetNodeIds(ids, 8), 2u);

  // Both vote for the joiner; the host's vote machine asks for votes only after its start pause,
  // which passes on the per-frame step.
  hostWatcher.proposal = joinerWatcher.proposal = joinerId;
  host->StartHostVote(true);
  ASSERT_TRUE(RunFrames(*host, *joiner, [&] {
    return !hostWatcher.changes.empty() && !joinerWatcher.changes.empty();
  }));
  EXPECT_EQ(hostWatcher.changes, std::vector<uint8_t>{joinerId});
  EXPECT_EQ(joinerWatcher.changes, std::vector<uint8_t>{joinerId});
  EXPECT_TRUE(joiner->IsHost());
  EXPECT_EQ(host->GetHostNodeId(), joinerId);
}

class FourPlayers final : public ISessionSettingsSource {
 public:
  void FillSettings(SessionSettings& settings) override {
    settings.localUserIndex = 0;
    settings.maxMembers = 4;
  }
};

// Keeps the group's events.
class GroupEvents final : public INetGroupListener {
 public:
  void OnSessionCreated(bool success) override { events.push_back(success ? "created" : "not created"); }
  void OnSessionJoined(bool success, uint32_t, uint8_t) override {
    events.push_back(success ? "joined" : "not joined");
  }
  void OnSessionEnded(uint32_t, uint8_t) override { events.push_back("ended"); }

  std::vector<std::string> events;
};

// The client has no online platform: a group can neither create nor join a session, says so at
// once, and stays idle and usable.
TEST_F(EngineClientMeshTest, GroupsWithoutAnOnlinePlatformRefuseSessionsAndStayIdle) {
  std::unique_ptr<INetGroup> group(Engine()->CreateNetGroup());
  ASSERT_NE(group, nullptr);
  GroupEvents listener;
  group->SetListener(&listener);
  FourPlayers settings;
  EXPECT_FALSE(group->CreateSession(&settings));
  EXPECT_FALSE(group->JoinSession(&settings, nullptr));
  for (int frame = 0; frame < 10; ++frame) {
    net_.UpdateStateMachines();
    if (INetOnlineService* online = ClientOnlineService()) online->Update(IOnlineListener::kAnySide);
    group->Update();
  }
  EXPECT_TRUE(group->IsIdle());
  EXPECT_FALSE(group->IsInSession());
  EXPECT_FALSE(group->IsHost());
  EXPECT_TRUE(listener.events.empty());
}

TEST_F(EngineClientMeshTest, WithoutACurrentClientNothingIsMade) {
  client_.reset();
  ASSERT_NE(Engine(), nullptr);
  EXPECT_EQ(Engine()->CreateNetMesh(), nullptr);
  EXPECT_EQ(Engine()->CreateNetGroup(), nullptr);
}

}  // namespace
}  // namespace qv::test
