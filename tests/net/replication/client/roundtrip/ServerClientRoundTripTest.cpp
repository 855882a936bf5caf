// The server replication writes batches, the client replication reads them: after creations,
// updates and removals the client's mirror equals the server's objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace qv {
namespace {

// The server gets its clock as a pointer to Now, so a test moves time forward by changing this
// value between batches.
uint32_t g_now = 1000;
uint32_t Now() { return g_now; }

class ServerClientRoundTripTest : public ::testing::Test {
 protected:
  // The row returned by AddClient picks the client that Pump writes for, so the client must be
  // added before the first Pump.
  void SetUp() override {
    serverWorld.AttachReplication(&server);
    row = static_cast<uint32_t>(server.AddClient(local));
  }
  // Runs before the fixture's members are destroyed, so the objects go while the server and its
  // world still exist.
  void TearDown() override {
    for (CEngineObject* object : serverObjects) delete object;
  }

  // The handle is allocated last, once name, id, position and flags are set. The fixture keeps
  // ownership through serverObjects; the returned pointer is for changing the object.
  CEngineObject* Spawn(const char* name, Vec3 position, uint16_t id) {
    auto* object = new CEngineObject(kObjectKindPlain);
    object->name = name;
    object->objectId = id;
    object->SetWorld(&serverWorld);
    object->SetPosition(position);
    object->SetFlags(0x1);
    object->stateHandle = static_cast<int32_t>(server.AllocHandle(kReplHandleObject, object));
    serverObjects.push_back(object);
    return object;
  }

  // Server writes one batch for the client, the client reads it.
  void Pump() {
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its
    // comparison.
    CMessageWriter writer;
    server.WriteClientUpdate(row, writer, 1u << 30);
    CMessageReader reader(writer);
    ASSERT_TRUE(client.ReadServerBatch(reader)) << client.GetLastError();
  }

  // Released objects stay in serverObjects with their old handle, so the handle state decides
  // which ones must have a mirror.
  void ExpectMirrorEqualsServer() {
    size_t live = 0;
    for (CEngineObject* object : serverObjects) {
      if (server.GetHandleState(static_cast<uint32_t>(object->stateHandle)) != kReplHandleLive) continue;
      ++live;
      CEngineObject* mirror = world.FindByName(object->name);
      ASSERT_NE(mirror, nullptr) << object->name;
      EXPECT_EQ(mirror->GetPosition(), object->GetPosition()) << object->name;
      EXPECT_EQ(mirror->GetRotation().x, object->GetRotation().x);
      EXPECT_EQ(mirror->GetRotation().y, object->GetRotation().y);
      EXPECT_EQ(mirror->GetRotation().z, object->GetRotation().z);
      EXPECT_EQ(mirror->GetRotation().w, object->GetRotation().w);
      EXPECT_EQ(mirror->GetEngineFlags() & kReplEngineFlagMask,
                object->GetEngineFlags() & kReplEngineFlagMask);
      EXPECT_EQ(mirror->objectId, object->objectId);
    }
    // Catches a mirror that outlived its object, which the loop by name would never visit.
    EXPECT_EQ(world.objects.size(), live);
  }

  bool local = true;
  // Members are destroyed in reverse order: serverWorld before the server attached to it, client
  // before the world it was built on.
  CObjectReplServer server{nullptr, &Now};
  CWorld serverWorld{0x4242, nullptr, 3};
  std::vector<CEngineObject*> serverObjects;
  uint32_t row = 0;
  test::StubReplWorld world;
  CObjectReplClient client{world, nullptr};
};

TEST_F(ServerClientRoundTripTest, CreationsUpdatesAndRemovalsReachTheMirror) {
  Spawn("alpha", {1.0f, 2.0f, 3.0f}, 1);
  CEngineObject* beta = Spawn("beta", {-4.0f, 0.5f, 9.0f}, 2);
  beta->SetRotation(Quaternion{0.0f, 0.6f, 0.0f, 0.8f});
  Pump();
  ExpectMirrorEqualsServer();

  beta->SetPosition({7.0f, 7.0f, 7.0f});
  beta->SetFlags(0x3);
  // The mask names the two groups changed just above, position and flag words.
  server.MarkDirty(static_cast<uint32_t>(beta->stateHandle), kReplPosition | kReplFlagWords);
  g_now += 50;
  Pump();
  ExpectMirrorEqualsServer();

  // Index 0 is alpha, spawned first. After this only beta is live, so the client's world must hold
  // exactly one object.
  server.ReleaseHandle(static_cast<uint32_t>(serverObjects[0]->stateHandle));
  Pump();
  ExpectMirrorEqualsServer();
  EXPECT_EQ(world.FindByName("alpha"), nullptr);
}

}  // namespace
}  // namespace qv
