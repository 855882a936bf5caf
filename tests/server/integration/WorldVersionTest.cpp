// One process, the loopback driver, the engine's own path: a server world bound to an object
// resource is added to its client with the resource's stored value as version id, and the client,
// whose mirror world binds to the same loaded resource, accepts it only when the versions agree.
#include <gtest/gtest.h>

#include <string>

#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/core/platform/Platform.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerReplHooks.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/side/SideServices.h"
#include "tests/client/ClientFakes.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/server/integration/MirrorCheck.h"

namespace qv::test {
namespace {

constexpr const char* kWorldName = "Worlds\\Versioned.objres";
constexpr uint32_t kVersion = 0x5EED0007;

class WorldVersionTest : public MirrorFixture<AdmittingServerShell> {
 protected:
  WorldVersionTest() : resource_(kWorldName, MakeObjRes({}, {}, kVersion)) {
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    Pump();
  }
  // The client's mirror world holds the resource too: the client goes before the resource does.
  ~WorldVersionTest() override {
    {
      CServerSideScope scope;
      if (world_ != nullptr) server_->GetObjectMgr()->ReleaseWorld(world_);
      server_->GetObjectMgr()->Update();
    }
    TerminateClient();
  }

  // A server world of the resource, registered with the server's replication.
  CWorld* AddServerWorld() {
    CServerSideScope scope;
    world_ = server_->GetObjectMgr()->CreateWorld(resource_.Hash(), 2);
    if (world_ != nullptr) server_->GetRuntime().AttachWorld(world_);
    return world_;
  }

  bool Pump(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      SleepMs(2);
      if (client_->Frame() != 0 || client_->IsResetPending()) return false;
    }
    return true;
  }

  // The client's mirror world of the resource, when it holds one.
  CWorld* MirroredWorld() {
    const CObjectReplClient& mirror = replication_.GetMirror();
    for (uint32_t i = 0; i < mirror.GetWorldTableSize(); ++i) {
      if (CWorld* world = mirror.GetWorld(i); world != nullptr && world->GetWorldId() == resource_.Hash())
        return world;
    }
    return nullptr;
  }

  ObjResTypesRegistered types_;
  TestObjRes resource_;
  CWorld* world_ = nullptr;
};

TEST_F(WorldVersionTest, ServerSendsTheResourceValueAndTheClientAcceptsTheSameVersion) {
  CWorld* world = AddServerWorld();
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(world->IsBound());
  CServerReplHooks hooks;
  EXPECT_EQ(hooks.GetWorldVersionId(world), kVersion);

  ASSERT_TRUE(Pump()) << replication_.GetMirror().GetLastError();
  CWorld* mirrored = MirroredWorld();
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->GetResource(), resource_.Get());
}

// The server's world is not bound to the resource the client has loaded (its version id is 0):
// the client refuses the world addition and frees its world.
TEST_F(WorldVersionTest, ClientFailsAWorldAdditionWhoseLoadedResourceHasAnotherVersion) {
  CWorld* world = AddServerWorld();
  ASSERT_NE(world, nullptr);
  {
    CServerSideScope scope;
    world->UnbindResource();
  }
  CServerReplHooks hooks;
  EXPECT_EQ(hooks.GetWorldVersionId(world), 0u);

  EXPECT_FALSE(Pump());
  EXPECT_STREQ(replication_.GetMirror().GetLastError(), "world resource version differs from the server's");
  EXPECT_EQ(MirroredWorld(), nullptr);
}

}  // namespace
}  // namespace qv::test
