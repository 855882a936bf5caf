// One process, a real UDP transport, the real bundle service and resource service on the client:
// a bundle the server declares reaches the remote client as a bundle addition in its replication
// batch, the client's bundle manager loads it (loader thread, finalisation in the client frame),
// reports it ready in message 12, and the server's replication marks the client as holding it.
// The server's release then reaches the client as a bundle removal, which closes it there.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientBundles.h"
#include "engine/client/ClientNet.h"
#include "engine/client/ClientReplication.h"
#include "engine/client/ClientResources.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/platform/Platform.h"
#include "engine/resource/bundles/ResourceBundles.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerRuntime.h"
#include "tests/client/ClientFakes.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/common/UdpTestPorts.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/server/StubServerShell.h"
#include "tools/bundle/BundleWriter.h"

namespace qv::test {
namespace {

// With 5 ms of sleep per frame a wait gives up after at least 2 seconds.
constexpr int kMaxFrames = 400;

// Sets up the whole chain in the constructor: writes a bundle to a temporary folder and mounts it,
// builds a client on real services, hosts a server in the same process and connects to it over
// UDP. Constructors cannot use gtest's ASSERT macros, so failures are only recorded here, and each
// test checks server_ before using it.
class BundleReadyUdpTest : public ::testing::Test {
 protected:
  BundleReadyUdpTest() : messages_(QV_INTEGRATION_TEST_MESSAGE_FILE) {
    tools::BundleWriter writer;
    // The tests look at the bundle's state and at the object resource, never at this entry's
    // content.
    EXPECT_TRUE(writer.AddEmbedded("arena.anim", "not an animation"));
    const std::vector<uint8_t> world = MakeObjRes(MakeObjectDb(1), {});
    EXPECT_TRUE(writer.AddEmbedded("arena.objres", std::string(world.begin(), world.end())));
    EXPECT_TRUE(writer.Write(folder_.Native("arena.bndl"))) << writer.Error();
    // Comes after the file is written and before the mount, so that no path answer from before the
    // file existed is used.
    InvalidatePathCache();
    mount_ = GetFileMgr().Mount(folder_.Engine().c_str());

    fakes_.module.serverShell = &shell_;
    fakes_.module.shell.followsServerWorld = true;
    args_.SetFromArgv(0, nullptr);
    ClientServices services = fakes_.Services();
    services.net = &net_;
    services.serverLink = &link_;
    services.localServer = &local_;
    services.world = &world_;
    services.replication = &replication_;
    services.bundles = &bundles_;
    services.resources = &resources_;
    // Connects the link to the replication before any traffic, so the server's replication stream
    // has a reader from the first message on.
    link_.SetStreamReader(&replication_.GetStreamReader());
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init(ConfigFileList{}), 0);

    const uint16_t port = FreeUdpPort();
    EXPECT_TRUE(client_->StartHostedServer(nullptr, port, "127.0.0.1", 4));
    server_ = client_->GetLocalServer();
    // Without a server there is nothing to load or join; the tests stop at their own check.
    if (server_ == nullptr) return;
    EXPECT_EQ(server_->LoadWorld("worlds\\mirror.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(client_->ConnectToServer(address.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(PumpUntil([this] { return Row() >= 0; })) << "the server never took the client";
  }
  // The client goes first because it works with pointers to the services, which are members
  // destroyed after this body. The folder is unmounted once nothing of the client can read from
  // it. Terminate runs here a second time after a test that called it itself.
  ~BundleReadyUdpTest() override {
    client_->Terminate();
    client_.reset();
    ClearPendingError();
    GetFileMgr().Unmount(mount_);
  }

  // Gives -1 until exactly one client is on record and its world information has been sent, which
  // is what the constructor waits for. It needs a non-null server_.
  int32_t Row() {
    const auto& clients = server_->GetRuntime().GetClients().GetClients();
    if (clients.size() != 1 || clients[0]->worldInfoState == kWorldInfoNotSent) return -1;
    return clients[0]->replicationRow;
  }
  // Runs the client, and with it the hosted server, until the condition holds. The condition is
  // first looked at after one frame, even if it held before. A failed frame or a pending reset is
  // reported at once with the mirror's last error; running out of frames just returns false, so
  // callers wrap the call in a check.
  bool PumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < kMaxFrames; ++i) {
      SleepMs(5);
      if (client_->Frame() != 0 || client_->IsResetPending()) {
        ADD_FAILURE() << "the client frame failed: " << replication_.GetMirror().GetLastError();
        return false;
      }
      if (condition()) return true;
    }
    return false;
  }

  // The order of the members matters: the link is built from net_, the bundles and the local
  // server from link_, the replication from world_, and destruction runs the other way. The folder
  // comes first and so outlives them all.
  TempTestFolder folder_;
  FileMount* mount_ = nullptr;
  ScopedEngineMessageFile messages_;
  AdmittingServerShell shell_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  CClientNet net_;
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  CClientBundles bundles_{link_};
  CClientResources resources_;
  CClientLocalServer local_{link_};
  CClientWorld world_;
  CClientReplication replication_{world_};
  std::unique_ptr<CZTClient> client_;
  CZTServer* server_ = nullptr;
};

TEST_F(BundleReadyUdpTest, DeclaredBundleIsLoadedByTheRemoteClientAndHeldOnTheServer) {
  ASSERT_NE(server_, nullptr);
  ASSERT_TRUE(link_.IsConnected());
  const int32_t row = Row();
  ASSERT_GE(row, 0);
  IResourceBundleMgr& bundles = GetResourceBundleMgr();
  CObjectReplServer& replication = server_->GetRuntime().GetReplication();
  // Kept as a starting value, since other creations may already have raised the version. Only the
  // step of one caused by the declaration is checked.
  const uint32_t creations = replication.GetCurrentVersion(1);

  IBundleRecord* record = bundles.DeclareBundle("arena.bndl");
  ASSERT_NE(record, nullptr);
  const uint32_t key = ComputeBundleKey("arena.bndl");
  // True right after the declaration, with no frame in between: the server records the bundle at
  // once, and only the client's part takes frames.
  EXPECT_EQ(replication.GetBundleState(key), kReplRecordLive);
  EXPECT_EQ(replication.GetCurrentVersion(1), creations + 1);

  ASSERT_TRUE(PumpUntil([&] { return replication.IsBundleHeld(static_cast<uint32_t>(row), key); }))
      << "the client's ready report never reached the server";
  // Server and client share the process, but the mirror keeps its own list, so this shows that the
  // key really came across the link.
  EXPECT_EQ(replication_.GetMirror().GetAcquiredBundles(), std::vector<uint32_t>{key});
  EXPECT_EQ(record->GetState(), kBundleRecordReady);
  ASSERT_NE(record->GetBundle(), nullptr);
  EXPECT_EQ(record->GetBundle()->GetState(), IResourceBundle::kLoaded) << "loaded from the file, not failed";

  // One reference from the declaration above and one held by the client's mirror, since both sides
  // use the same bundle manager.
  EXPECT_EQ(record->GetRefCount(), 2);
  // Gives up the declaration's reference only. The record lives on through the mirror's reference
  // until the removal reaches the client.
  EXPECT_TRUE(bundles.ReleaseBundle(record));
  ASSERT_TRUE(PumpUntil([&] { return replication_.GetMirror().GetAcquiredBundles().empty(); }))
      << "the removal never reached the client";
  EXPECT_EQ(replication.GetBundleState(key), -1) << "written once and purged";
  // An empty name is the answer for a key without a record.
  EXPECT_STREQ(bundles.GetBundleName(key), "") << "the client's release closed the record";
}

// Terminating the client deletes its replication, which gives back the bundles it held for the
// server; what their close unloads is finished before the client is gone, so no loaded resource
// is left for the process's exit to destroy after its managers.
TEST_F(BundleReadyUdpTest, BundlesTheMirrorHeldAreUnloadedByTermination) {
  ASSERT_NE(server_, nullptr);
  const int32_t row = Row();
  ASSERT_GE(row, 0);
  IResourceBundleMgr& bundles = GetResourceBundleMgr();
  CObjectReplServer& replication = server_->GetRuntime().GetReplication();
  IBundleRecord* record = bundles.DeclareBundle("arena.bndl");
  ASSERT_NE(record, nullptr);
  const uint32_t key = ComputeBundleKey("arena.bndl");
  ASSERT_TRUE(PumpUntil([&] { return replication.IsBundleHeld(static_cast<uint32_t>(row), key); }));
  // That the bundle is held does not yet mean its object resource is registered, so this needs a
  // wait of its own. Without it the null check after termination could pass on a resource that
  // never was there.
  ASSERT_TRUE(PumpUntil([&] { return GetObjectMgrRegistry().FindByHash(key) != nullptr; }))
      << "the embedded object resource was never published";
  // No frame runs between this release and Terminate, so the removal cannot reach the client. The
  // mirror still holds its reference, and the termination itself has to give it back.
  EXPECT_TRUE(bundles.ReleaseBundle(record));

  client_->Terminate();
  EXPECT_EQ(GetObjectMgrRegistry().FindByHash(key), nullptr);
  EXPECT_STREQ(bundles.GetBundleName(key), "");
}

}  // namespace
}  // namespace qv::test
