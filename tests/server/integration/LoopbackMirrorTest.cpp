// One process, the loopback driver: batches (engine message 7) that the test writes with a
// replication of its own over the local server's objects, sent on the server's connection to the
// client and read by the client's server link into the client's replication service. It pins the
// batch path from the send on, independent of the server's own replication and send pass
// (ServerPathMirrorTest covers that path end to end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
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
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/message/Message.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/client/ClientFakes.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

uint32_t g_nowMs = 1000;
uint32_t Now() { return g_nowMs; }

class LoopbackMirrorTest : public MirrorFixture<StubServerShell> {
 protected:
  LoopbackMirrorTest() {
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_TRUE(client_->ConnectToLocalServer());
    EXPECT_EQ(client_->Frame(), 0);
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    repl_.RegisterResource(server_->GetMainWorld());
    row_ = static_cast<uint32_t>(repl_.AddClient(true));
  }

  CEngineObject* Spawn(const char* name, const Vec3& position, const Quaternion& rotation, uint32_t flags) {
    ObjectCreateParams params;
    // Copied into the object (objectName would be kept as given).
    std::snprintf(params.name, sizeof(params.name), "%s", name);
    params.position = position;
    params.rotation = rotation;
    params.engineFlags = flags;
    CEngineObject* object = nullptr;
    CServerSideScope scope;
    if (!server_->CreateObject(nullptr, nullptr, params, 0, &object)) return nullptr;
    // The object's handle in the test's replication stands in for the server's while the test
    // writes the batches; the server's comes back for the removal.
    serverHandles_[object] = object->stateHandle;
    object->stateHandle = static_cast<int32_t>(repl_.AllocHandle(kReplHandleObject, object));
    live_.push_back(object);
    return object;
  }
  void Remove(CEngineObject* object) {
    repl_.ReleaseHandle(static_cast<uint32_t>(object->stateHandle));
    std::erase(live_, object);
    removed_.push_back(object->objectId);
    Pump();
    object->stateHandle = serverHandles_[object];
    serverHandles_.erase(object);
    CServerSideScope scope;
    server_->RemoveObject(object);
  }
  void Dirty(CEngineObject* object, uint32_t flags) {
    repl_.MarkDirty(static_cast<uint32_t>(object->stateHandle), flags);
  }

  // One batch to the client's connection, then one client frame reads it.
  void Pump() {
    g_nowMs += 50;
    CMessageWriter writer;
    WriteServerTimeHeader(writer, kServerMsgReplication, g_nowMs);
    repl_.WriteClientUpdate(row_, writer, 1u << 30);
    const auto& clients = server_->GetRuntime().GetClients().GetClients();
    ASSERT_EQ(clients.size(), 1u);
    ASSERT_TRUE(server_->GetNetMgr().SendMessage(clients[0]->connection, CMessageReader(writer), 1));
    ASSERT_EQ(client_->Frame(), 0);
    ASSERT_FALSE(client_->IsResetPending()) << replication_.GetMirror().GetLastError();
  }

  CObjectReplServer repl_{nullptr, &Now};
  uint32_t row_ = 0;
  std::map<CEngineObject*, int32_t> serverHandles_;
};

TEST_F(LoopbackMirrorTest, MirrorEqualsTheServerAfterCreationsUpdatesAndRemovals) {
  const Quaternion quarterTurn{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  std::vector<CEngineObject*> objects;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "mirror-" + std::to_string(i);
    CEngineObject* object = Spawn(name.c_str(), Vec3{10.0f * i, 1.0f, -3.0f * i},
                                  i % 2 == 0 ? Quaternion{} : quarterTurn, 0x1 | (i % 3 == 0 ? 0x4 : 0));
    ASSERT_NE(object, nullptr);
    objects.push_back(object);
  }
  Pump();
  ExpectMirrorEqualsServer();

  // Moves, turns and flag changes on some objects.
  for (size_t i = 0; i < objects.size(); i += 2) {
    CServerSideScope scope;
    server_->MoveObject(objects[i], objects[i]->GetPosition() + Vec3{0.5f, 0.0f, 2.0f}, 1);
    Dirty(objects[i], kReplPosition);
  }
  for (size_t i = 1; i < objects.size(); i += 3) {
    CServerSideScope scope;
    server_->RotateObject(objects[i], Quaternion{0.0f, 0.0f, 0.38268343f, 0.9238795f});
    objects[i]->SetFlags(objects[i]->GetEngineFlags() ^ 0x1);
    Dirty(objects[i], kReplRotation | kReplFlagWords);
  }
  Pump();
  ExpectMirrorEqualsServer();

  // Removals and re-creations.
  Remove(objects[3]);
  Remove(objects[7]);
  ASSERT_NE(Spawn("late-a", Vec3{-50.0f, 0.0f, 0.0f}, quarterTurn, 0x1), nullptr);
  ASSERT_NE(Spawn("late-b", Vec3{0.0f, 0.0f, -50.0f}, Quaternion{}, 0x5), nullptr);
  Pump();
  ExpectMirrorEqualsServer();
}

}  // namespace
}  // namespace qv::test
