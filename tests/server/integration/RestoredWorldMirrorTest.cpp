// One process, the loopback driver, the engine's own path end to end: a client in the world of a
// local server that restores a saved world receives the restored objects as if they had just been
// made, because the restore leaves each object's replication bookkeeping as creation sets it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/WorldSave.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/client/ClientFakes.h"
#include "tests/server/integration/MirrorCheck.h"
#include "tests/server/save/SaveScene.h"

namespace qv::test {
namespace {

// Admits every client, and has the classes of the saved objects.
class AdmittingSavingShell final : public StubServerShell {
 public:
  void OnClientAdded(CClientLink* client) override {
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    if (engine) engine.GetInterface()->AdmitClient(client);
  }
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = save::kClasses;
    *count = 2;
  }
};

class RestoredWorldMirrorTest : public MirrorFixture<AdmittingSavingShell> {
 protected:
  RestoredWorldMirrorTest() {
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    Pump();
  }

  CEngineObject* Spawn(const char* name, const Vec3& position, const Quaternion& rotation, uint32_t flags) {
    ObjectCreateParams params;
    params.objectClass = server_->GetClassTable().FindByName("Thing");
    std::snprintf(params.name, sizeof(params.name), "%s", name);
    params.position = position;
    params.rotation = rotation;
    params.engineFlags = flags;
    CServerSideScope scope;
    return server_->CreateGameObject(&params);
  }

  void Pump(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      SleepMs(2);
      ASSERT_EQ(client_->Frame(), 0);
      ASSERT_FALSE(client_->IsResetPending()) << replication_.GetMirror().GetLastError();
    }
  }
};

TEST_F(RestoredWorldMirrorTest, ClientInTheWorldReceivesTheRestoredObjects) {
  const Quaternion quarterTurn{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  std::vector<CEngineObject*> made;
  for (int i = 0; i < 6; ++i) {
    CEngineObject* object = Spawn("Thing", Vec3{7.0f * i, 1.0f, -2.0f * i}, i % 2 == 0 ? Quaternion{} : quarterTurn,
                                  0x1 | (i % 3 == 0 ? 0x4 : 0));
    ASSERT_NE(object, nullptr);
    made.push_back(object);
  }
  live_ = made;
  Pump();
  ExpectMirrorEqualsServer();

  std::vector<uint8_t> bytes(1 << 16);
  {
    CServerSideScope scope;
    CMemoryStreamOut out(bytes.data(), bytes.size());
    SaveWorld(*server_, out, 0);
    ASSERT_FALSE(out.HasError());
    bytes.resize(out.Tell());
  }
  // The world empties; the client learns it.
  for (CEngineObject* object : made) {
    removed_.push_back(object->objectId);
    CServerSideScope scope;
    ASSERT_EQ(server_->RequestRemoveObject(object), 0);
  }
  live_.clear();
  Pump();
  ExpectMirrorEqualsServer();
  removed_.clear();

  {
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    CServerSideScope scope;
    ASSERT_EQ(RestoreWorld(*server_, *in, 0), 0);
  }
  live_ = save::SaveServer::ObjectsOf(server_->GetMainWorld());
  ASSERT_EQ(live_.size(), made.size());
  for (CEngineObject* object : live_) {
    EXPECT_GE(object->stateHandle, 0) << "a restored object has a state handle";
  }
  Pump();
  ExpectMirrorEqualsServer();

  // A restored object's later changes reach the client too.
  {
    CServerSideScope scope;
    server_->MoveObject(live_[0], live_[0]->GetPosition() + Vec3{0.0f, 3.0f, 0.0f}, 0);
  }
  Pump();
  ExpectMirrorEqualsServer();
}

}  // namespace
}  // namespace qv::test
