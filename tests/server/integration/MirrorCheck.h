// What both mirror tests share: a client with its own world, replication and physics services
// that runs a server in its process and joins it through the loopback driver (MirrorFixture), and
// the check each step ends with: every live server object has a replicated client object with
// the same position, rotation, replicated flags and name, and the client holds exactly the
// server's live objects.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientNet.h"
#include "engine/client/ClientPhysics.h"
#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/server/EngineServer.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/client/ClientFakes.h"
#include "tests/server/StubServerShell.h"

namespace qv::test {

inline void ExpectMirrorEquals(CClientWorld& world, const std::vector<CEngineObject*>& live,
                               const std::vector<uint16_t>& removed, uint32_t replicatedFlagMask) {
  for (CEngineObject* object : live) {
    SCOPED_TRACE(object->name != nullptr ? object->name : "(unnamed)");
    CEngineObject* mirror = world.FindObjectById(object->objectId);
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->HasState(kObjectStateReplicated));
    EXPECT_EQ(mirror->GetPosition(), object->GetPosition());
    const Quaternion& a = mirror->GetRotation();
    const Quaternion& b = object->GetRotation();
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(mirror->GetEngineFlags() & replicatedFlagMask, object->GetEngineFlags() & replicatedFlagMask);
    ASSERT_NE(mirror->name, nullptr);
    EXPECT_STREQ(mirror->name, object->name);
  }
  // A removed object's index may already serve a new object (checked above by name).
  for (uint16_t id : removed) {
    const bool reused =
        std::any_of(live.begin(), live.end(), [id](CEngineObject* o) { return o->objectId == id; });
    if (!reused) {
      EXPECT_EQ(world.FindObjectById(id), nullptr) << "object " << id;
    }
  }
  EXPECT_EQ(world.GetLiveObjectCount(), live.size());
}

// The client, initialised, with a game module whose server shell is `shell_` (it outlives the
// client's termination); the derived fixture starts the server and connects. The clock is the
// real one unless the fixture brings its own.
template <typename ServerShell>
class MirrorFixture : public ::testing::Test {
 protected:
  // `clock`: what the client (and the server it runs) reads for time; tests that need simulated
  // time to pass at their own pace give a fake one. `net`: the machine both transports run on
  // (tests of a delayed network give one whose sockets hold datagrams back); it must outlive the
  // fixture.
  explicit MirrorFixture(const ClientClock& clock = DefaultClientClock(),
                         const NetEnvironment& net = GetSystemNetEnvironment())
      : messages_(QV_INTEGRATION_TEST_MESSAGE_FILE), netEnvironment_(net) {
    fakes_.module.serverShell = &shell_;
    // The client's shell enters and leaves the server's world as a game's shell does.
    fakes_.module.shell.followsServerWorld = true;
    args_.SetFromArgv(0, nullptr);
    ClientServices services = fakes_.Services();
    services.net = &net_;
    services.serverLink = &link_;
    services.localServer = &local_;
    services.world = &world_;
    services.replication = &replication_;
    services.physics = &clientPhysics_;
    link_.SetStreamReader(&replication_.GetStreamReader());
    client_ = std::make_unique<CZTClient>(services, clock, &fakes_.module, &args_);
    EXPECT_EQ(client_->Init(ConfigFileList{}), 0);
  }
  ~MirrorFixture() override {
    TerminateClient();
    ClearPendingError();
  }

  // Ends the client (and the server it runs) before what the derived fixture owns goes.
  void TerminateClient() {
    if (!client_) return;
    client_->Terminate();
    client_.reset();
  }

  void ExpectMirrorEqualsServer() { ExpectMirrorEquals(world_, live_, removed_, kReplEngineFlagMask); }

  // A model instance "walker" made by the server's game from a record naming `model`, as a game
  // does (object set-up binds the model); null when the server refuses it.
  CModelInstance* CreateServerWalker(const char* model, uint32_t replicationFlags = 0) {
    CServerSideScope scope;
    ObjectCreateParams params;
    params.kind = kObjectKindModelInstance;
    std::snprintf(params.name, sizeof params.name, "walker");
    std::snprintf(params.modelFile, sizeof params.modelFile, "%s", model);
    params.position = Vec3{3.0f, 0.0f, 4.0f};
    params.engineFlags = 0x1;
    params.replicationFlags = replicationFlags;
    CEngineObject* object = nullptr;
    EXPECT_TRUE(server_ != nullptr && server_->CreateObject(nullptr, nullptr, params, 0, &object));
    if (object == nullptr) return nullptr;
    EXPECT_EQ(object->GetKind(), kObjectKindModelInstance);
    return static_cast<CModelInstance*>(object);
  }

  ScopedEngineMessageFile messages_;
  ServerShell shell_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  const NetEnvironment& netEnvironment_;
  CClientNet net_{netEnvironment_};
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  CClientLocalServer local_{link_, netEnvironment_};
  CClientWorld world_;
  CClientReplication replication_{world_};
  CClientPhysics clientPhysics_;
  std::unique_ptr<CZTClient> client_;
  CZTServer* server_ = nullptr;
  std::vector<CEngineObject*> live_;     // the server objects the client must mirror
  std::vector<uint16_t> removed_;        // object ids removed from the server
};

}  // namespace qv::test
