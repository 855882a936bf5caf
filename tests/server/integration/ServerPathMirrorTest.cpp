// One process, the loopback driver, the engine's own path end to end: the local server admits its
// client, gives its objects state handles, marks their changes dirty and writes each frame's
// replication batch (message 7) and object updates (message 8); the client's server link reads
// them into the client's world. The test only creates, moves, flags and removes server objects and
// compares the client's mirror with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientNet.h"
#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/platform/Platform.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/client/ClientFakes.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

// Admits every client as it connects through the engine server's interface, as a game's server
// shell does.
class RecordingAdmittingShell final : public StubServerShell {
 public:
  void OnClientAdded(CClientLink* client) override {
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    admitted = engine ? engine.GetInterface()->AdmitClient(client) : -1;
  }
  void OnClientEnterWorld(PlayerEntry*) override { ++entered; }

  int entered = 0;
  int32_t admitted = -1;
};

class ServerPathMirrorTest : public MirrorFixture<RecordingAdmittingShell> {
 protected:
  ServerPathMirrorTest() {
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    Pump();
  }

  CEngineObject* Spawn(const char* name, const Vec3& position, const Quaternion& rotation, uint32_t flags,
                       uint32_t replicationFlags) {
    ObjectCreateParams params;
    std::snprintf(params.name, sizeof(params.name), "%s", name);
    params.position = position;
    params.rotation = rotation;
    params.engineFlags = flags;
    params.replicationFlags = replicationFlags;
    CEngineObject* object = nullptr;
    CServerSideScope scope;
    if (!server_->CreateObject(nullptr, nullptr, params, 0, &object)) return nullptr;
    live_.push_back(object);
    return object;
  }
  // The removal the game asks for: queued, done by the server's end-of-frame pass.
  void Remove(CEngineObject* object) {
    std::erase(live_, object);
    removed_.push_back(object->objectId);
    CServerSideScope scope;
    EXPECT_EQ(server_->RequestRemoveObject(object), 0);
  }
  void SetEngineFlags(CEngineObject* object, uint32_t flags) {
    CServerSideScope scope;
    qv::SetObjectFlags(object, 0, flags);
  }

  // Client frames (each runs a server frame); a little time passes so every frame has a budget.
  void Pump(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      SleepMs(2);
      ASSERT_EQ(client_->Frame(), 0);
      ASSERT_FALSE(client_->IsResetPending()) << replication_.GetMirror().GetLastError();
    }
  }

};

TEST_F(ServerPathMirrorTest, MirrorEqualsTheServerAfterCreationsUpdatesAndRemovals) {
  EXPECT_EQ(shell_.admitted, 0);
  ASSERT_EQ(server_->GetRuntime().GetClients().GetClients().size(), 1u);
  EXPECT_TRUE(server_->GetRuntime().GetClients().GetClients()[0]->IsInWorld());

  const Quaternion quarterTurn{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  std::vector<CEngineObject*> objects;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "mirror-" + std::to_string(i);
    // Every third object also travels in the movement stream (position and rotation flags).
    CEngineObject* object =
        Spawn(name.c_str(), Vec3{10.0f * i, 1.0f, -3.0f * i}, i % 2 == 0 ? Quaternion{} : quarterTurn,
              0x1 | (i % 3 == 0 ? 0x4 : 0), i % 3 == 1 ? 0x6u : 0u);
    ASSERT_NE(object, nullptr);
    EXPECT_GE(object->stateHandle, 0) << "a live object has a state handle";
    objects.push_back(object);
  }
  Pump();
  ExpectMirrorEqualsServer();

  for (int round = 0; round < 3; ++round) {
    for (size_t i = round % 2; i < objects.size(); i += 2) {
      CServerSideScope scope;
      server_->MoveObject(objects[i], objects[i]->GetPosition() + Vec3{0.5f, 0.0f, 2.0f}, 0);
    }
    for (size_t i = 1; i < objects.size(); i += 3) {
      {
        CServerSideScope scope;
        const float half = 0.3f * static_cast<float>(round + 1);
        server_->RotateObject(objects[i], Quaternion{0.0f, 0.0f, std::sin(half), std::cos(half)});
      }
      SetEngineFlags(objects[i], objects[i]->GetEngineFlags() ^ 0x1);
    }
    Pump();
    ExpectMirrorEqualsServer();
  }

  Remove(objects[3]);
  Remove(objects[7]);
  ASSERT_NE(Spawn("late-a", Vec3{-50.0f, 0.0f, 0.0f}, quarterTurn, 0x1, 0), nullptr);
  ASSERT_NE(Spawn("late-b", Vec3{0.0f, 0.0f, -50.0f}, Quaternion{}, 0x5, 0x6), nullptr);
  Pump();
  ExpectMirrorEqualsServer();
  EXPECT_EQ(shell_.entered, 0) << "the client has no player entries";
}

// A client that leaves the world while the objects stay live empties its mirror (its shell leaves
// on the server's signal) and is sent its world and every object again when it comes back: the
// link survives and the mirror equals the server exactly, with what changed while it was away.
// No copy of an object removed meanwhile (or just as it left) stays behind.
TEST_F(ServerPathMirrorTest, ClientThatLeavesTheWorldAndComesBackKeepsItsLinkAndMirror) {
  std::vector<CEngineObject*> objects;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "stay-" + std::to_string(i);
    CEngineObject* object =
        Spawn(name.c_str(), Vec3{5.0f * i, 0.0f, 2.0f}, Quaternion{}, 0x1, i % 2 == 0 ? 0x6u : 0u);
    ASSERT_NE(object, nullptr);
    objects.push_back(object);
  }
  Pump();
  ExpectMirrorEqualsServer();
  EXPECT_TRUE(client_->IsInWorld()) << "the shell enters on the server's world information";

  CServerClients& clients = server_->GetRuntime().GetClients();
  ASSERT_EQ(clients.GetClients().size(), 1u);
  CClientLink* link = clients.GetClients()[0].get();
  {
    CServerSideScope scope;
    // Removed in the same step as the client is sent away: its removal is still owed to the
    // client when the server forgets what the client holds.
    std::erase(live_, objects[5]);
    removed_.push_back(objects[5]->objectId);
    ASSERT_EQ(server_->RemoveObject(objects[5]), 0);
    ASSERT_TRUE(clients.SetClientPhase(link, kPhaseOutside));
  }
  EXPECT_FALSE(link->IsInWorld());
  Pump();
  EXPECT_FALSE(client_->IsInWorld()) << "the shell leaves on the server's signal";
  EXPECT_EQ(world_.GetLiveObjectCount(), 0u) << "leaving the world empties the mirror";

  // The world goes on while the client is away.
  Remove(objects[0]);
  {
    CServerSideScope scope;
    server_->MoveObject(objects[1], Vec3{-7.0f, 3.0f, 1.0f}, 1);
    server_->RotateObject(objects[2], Quaternion{0.0f, 0.0f, 0.38268343f, 0.9238795f});
  }
  ASSERT_NE(Spawn("while-away", Vec3{1.0f, 2.0f, 3.0f}, Quaternion{}, 0x1, 0), nullptr);
  Pump();

  {
    CServerSideScope scope;
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine.GetInterface()->AdmitClient(link), 0);
  }
  Pump(6);
  EXPECT_TRUE(link->IsInWorld());
  EXPECT_TRUE(client_->IsInWorld());
  EXPECT_TRUE(client_->IsConnected());
  ExpectMirrorEqualsServer();

  // The mirror keeps following the server afterwards.
  {
    CServerSideScope scope;
    server_->MoveObject(objects[4], objects[4]->GetPosition() + Vec3{0.0f, 0.0f, 9.0f}, 0);
  }
  Remove(objects[3]);
  Pump();
  ExpectMirrorEqualsServer();
}

}  // namespace
}  // namespace qv::test
