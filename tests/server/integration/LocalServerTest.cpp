// The engine client with a server in its own process: creating, starting and destroying it,
// connecting through the loopback driver, and running the server frame inside the client frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientNet.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerRuntime.h"
#include "tests/client/ClientFakes.h"
#include "tests/common/UdpTestPorts.h"
#include "tests/server/StubServerShell.h"

namespace qv::test {
namespace {

// One shell serves each server a test starts: the fixture owns it, so its counters run on when a
// server is destroyed and can still be read afterwards.
class TestServerShell final : public StubServerShell {
 public:
  uint32_t OnInit() override { return initAnswer; }
  void OnClientAdded(CClientLink*) override { ++clientsAdded; }
  // Paused and running updates share one counter, so a test can tell that the server ticked
  // without caring which state its world is in.
  void UpdatePaused() override { ++updates; }
  void Update() override { ++updates; }

  // What OnInit answers: 0 lets the server start, while the 5 used below makes creation fail with
  // kServerStartFailed.
  uint32_t initAnswer = 0;
  int clientsAdded = 0;
  int updates = 0;
};

// The client runs on fake services except for networking: the transport, the server link and the
// local server are the engine's own, so connections and messages take the real path.
class LocalServerTest : public ::testing::Test {
 protected:
  LocalServerTest() : messages_(QV_INTEGRATION_TEST_MESSAGE_FILE) {
    ClearPendingError();
    args_.SetFromArgv(0, nullptr);
    ClientServices services = fakes_.Services();
    // These three replace what the fakes supplied and must be set before the client is constructed
    // from the services.
    services.net = &net_;
    services.serverLink = &link_;
    services.localServer = &local_;
    fakes_.module.serverShell = &serverShell_;
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init(ConfigFileList{}), 0);
  }
  ~LocalServerTest() override {
    // Terminating also destroys a server the test left running, while the shell, link and module
    // it uses still exist.
    client_->Terminate();
    client_.reset();
    ClearPendingError();
  }

  void RunFrames(int count) {
    // A failed ASSERT leaves only this helper, not the calling test, which then carries on with
    // its own checks.
    for (int i = 0; i < count; ++i) ASSERT_EQ(client_->Frame(), 0);
  }

  ScopedEngineMessageFile messages_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  CClientNet net_;
  // Built from net_, as local_ is built from link_, so these members must keep their order of
  // declaration.
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  CClientLocalServer local_{link_};
  TestServerShell serverShell_;
  // Declared last so that it is destroyed first, before the services and the module it was given
  // pointers to.
  std::unique_ptr<CZTClient> client_;
};

TEST_F(LocalServerTest, StartsConnectsThroughLoopbackAndRunsInsideTheClientFrame) {
  // The value does not matter; the test compares the address to see that the pointer reaches the
  // module unchanged.
  int createData = 7;
  ASSERT_TRUE(client_->StartLocalServer(&createData));
  EXPECT_EQ(fakes_.module.lastServerCreateData, &createData);
  CZTServer* server = client_->GetLocalServer();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(GetCurrentEngineServer(), server);
  EXPECT_FALSE(server->IsHosting());
  EXPECT_FALSE(client_->StartLocalServer(nullptr)) << "a second server is refused";
  EXPECT_FALSE(client_->StartHostedServer(nullptr, 0, nullptr, 4));

  // Starting the server does not join it; connecting is a step of its own.
  EXPECT_FALSE(client_->IsConnected());
  ASSERT_TRUE(client_->ConnectToLocalServer());
  EXPECT_FALSE(client_->ConnectToLocalServer()) << "a link exists already";

  // Taken after connecting, so that five client frames must add exactly five server frames, one
  // inside each.
  const uint32_t before = server->GetFrameCount();
  RunFrames(5);
  EXPECT_EQ(server->GetFrameCount(), before + 5);
  EXPECT_TRUE(client_->IsConnected());
  ASSERT_EQ(server->GetRuntime().GetClients().GetClients().size(), 1u);
  EXPECT_TRUE(server->GetRuntime().GetClients().GetClients()[0]->local);
  EXPECT_EQ(serverShell_.clientsAdded, 1);
  EXPECT_GE(serverShell_.updates, 5);
  bool local = false;
  EXPECT_EQ(link_.IsServerLinkLocal(&local), 0);
  EXPECT_TRUE(local);

  client_->Disconnect();
  EXPECT_FALSE(client_->IsConnected());
  client_->DestroyLocalServer();
  EXPECT_EQ(client_->GetLocalServer(), nullptr);
  EXPECT_EQ(GetCurrentEngineServer(), nullptr);
  EXPECT_EQ(fakes_.module.serverShellsDestroyed, 1);
  EXPECT_FALSE(client_->ConnectToLocalServer());
  // With the server gone, a client frame must still answer 0.
  RunFrames(1);

  // A new server may be made once the old one is gone.
  ASSERT_TRUE(client_->StartLocalServer(nullptr));
  ASSERT_TRUE(client_->ConnectToLocalServer());
  RunFrames(2);
  EXPECT_TRUE(client_->IsConnected());
}

TEST_F(LocalServerTest, AServerThatDoesNotStartIsKeptUntilDestroyed) {
  serverShell_.initAnswer = 5;
  // The shell's own code, 5, is not passed on: the caller gets kServerStartFailed.
  EXPECT_EQ(client_->CreateLocalServer(nullptr), kServerStartFailed);
  EXPECT_TRUE(client_->HasLocalServer());
  EXPECT_FALSE(client_->StartLocalServer(nullptr));
  EXPECT_FALSE(client_->ConnectToLocalServer()) << "no loopback driver was opened";
  // The failed server is still held here, yet it must not make client frames fail.
  RunFrames(2);
  client_->DestroyLocalServer();
  EXPECT_FALSE(client_->HasLocalServer());
  serverShell_.initAnswer = 0;
  EXPECT_TRUE(client_->StartLocalServer(nullptr));
}

// A server that started but cannot host would otherwise run a frame inside every client frame
// with nobody connected and refuse every later start.
TEST_F(LocalServerTest, AServerThatCannotHostIsDestroyedAgain) {
  // Occupies a port until the test ends, so hosting on that same port cannot succeed.
  HeldUdpPort taken;
  ASSERT_NE(taken.Port(), 0);
  EXPECT_FALSE(client_->StartHostedServer(nullptr, taken.Port(), nullptr, 4));
  EXPECT_FALSE(client_->HasLocalServer());
  EXPECT_EQ(GetCurrentEngineServer(), nullptr);
  // One shell made and one destroyed show that the server got as far as its game shell before
  // hosting failed, and that it was then torn down.
  EXPECT_EQ(fakes_.module.serverShellsCreated, 1);
  EXPECT_EQ(fakes_.module.serverShellsDestroyed, 1);
  // The count need not be zero, so the check is that it stays the same over the next two frames.
  const int updates = serverShell_.updates;
  RunFrames(2);
  EXPECT_EQ(serverShell_.updates, updates) << "no server frame runs";

  EXPECT_TRUE(client_->StartLocalServer(nullptr)) << "a later start is not refused";
  ASSERT_TRUE(client_->ConnectToLocalServer());
  RunFrames(2);
  EXPECT_TRUE(client_->IsConnected());
}

TEST_F(LocalServerTest, AFailingServerFrameShowsItsTextAndDropsTheConnectionNextFrame) {
  struct Case {
    const char* serverText;
    bool expectServerText;
  };
  // An empty text still counts as a failure, but the client then shows the general
  // kServerStartFailed message instead.
  for (const Case& c : {Case{"the arena broke", true}, Case{"", false}}) {
    SCOPED_TRACE(c.serverText);
    ASSERT_TRUE(client_->StartLocalServer(nullptr));
    ASSERT_TRUE(client_->ConnectToLocalServer());
    RunFrames(2);
    ASSERT_TRUE(client_->IsConnected());

    client_->GetLocalServer()->SetErrorMessage(c.serverText);
    EXPECT_EQ(client_->Frame(), 0) << "a server frame error does not end the main loop";
    // The failing frame only marks the reset, so the error text can be read here; the connection
    // goes in the following frame.
    EXPECT_TRUE(client_->IsResetPending());
    if (c.expectServerText) {
      EXPECT_EQ(client_->GetErrorText(), c.serverText);
    } else {
      std::string expected;
      FormatEngineError(kServerStartFailed, {}, expected, kClientErrorTextSize);
      EXPECT_EQ(client_->GetErrorText(), expected);
      // Without this, two empty strings would compare equal and the check above would prove
      // nothing.
      EXPECT_FALSE(expected.empty());
    }
    EXPECT_EQ(client_->Frame(), 0);
    EXPECT_FALSE(client_->IsConnected()) << "the next frame dropped the connection";
    // A failed server fails every frame until it is destroyed; the frame after that is clean.
    client_->DestroyLocalServer();
    RunFrames(1);
    EXPECT_FALSE(client_->IsResetPending());
  }
}

// A handler may leave a text for the client before failing; either way only the frame it ran in
// fails unless the text set the server's failed flag.
int32_t FailWithText(void*, const ServerMessageSource&, CMessageReader&) {
  // Handlers run inside the server's frame, so the current engine server is the one dispatching
  // the message. Setting the text also sets its failed flag.
  GetCurrentEngineServer()->SetErrorMessage("message refused");
  return 5;
}
// Leaves no text, so the client falls back to the general message and the server's failed flag
// stays clear.
int32_t FailQuietly(void*, const ServerMessageSource&, CMessageReader&) { return 5; }

TEST_F(LocalServerTest, AFailingMessageHandlerFailsTheServerFrame) {
  std::string serverError;
  FormatEngineError(kServerStartFailed, {}, serverError, kClientErrorTextSize);
  struct Case {
    ServerMessageHandler handler;
    std::string clientText;
    bool serverFailsForGood;
  };
  for (const Case& c :
       {Case{&FailWithText, "message refused", true}, Case{&FailQuietly, serverError, false}}) {
    SCOPED_TRACE(c.clientText);
    ASSERT_TRUE(client_->StartLocalServer(nullptr));
    ASSERT_TRUE(client_->ConnectToLocalServer());
    RunFrames(2);
    CZTServer* server = client_->GetLocalServer();
    // Installed only once the client has joined. Each pass starts a new server, so the handler
    // does not carry over to the next case.
    server->GetRuntime().SetMessageHandler(kClientMsgMessage, c.handler);
    CMessageWriter payload;
    // Neither handler reads the payload; one byte merely gives the message some content.
    payload.WriteBits(0xA5, 8);
    // Success here means only that the message was sent; the handler runs, and fails, within the
    // next client frame.
    ASSERT_EQ(link_.SendToServer(CMessageReader(payload), 1), 0);

    EXPECT_EQ(client_->Frame(), 0);
    EXPECT_TRUE(client_->IsResetPending());
    EXPECT_EQ(client_->GetErrorText(), c.clientText);
    EXPECT_EQ(server->HasFailed(), c.serverFailsForGood);
    EXPECT_EQ(client_->Frame(), 0);
    EXPECT_FALSE(client_->IsConnected());

    // Reconnecting is tried only in the quiet case, since a server with its failed flag set would
    // fail the following frames too.
    if (!c.serverFailsForGood) {
      // The server goes on: the client may connect again.
      ASSERT_TRUE(client_->ConnectToLocalServer());
      RunFrames(2);
      EXPECT_TRUE(client_->IsConnected());
      EXPECT_FALSE(client_->IsResetPending());
    }
    client_->DestroyLocalServer();
    RunFrames(1);
  }
}

TEST_F(LocalServerTest, BundleReadyReportsReachTheClientsReplicationRow) {
  ASSERT_TRUE(client_->StartLocalServer(nullptr));
  ASSERT_TRUE(client_->ConnectToLocalServer());
  RunFrames(2);
  CZTServer* server = client_->GetLocalServer();
  ASSERT_EQ(server->GetRuntime().GetClients().GetClients().size(), 1u);
  const int32_t row = server->GetRuntime().GetClients().GetClients()[0]->replicationRow;
  // Checked before the casts to uint32_t below, where a negative row would turn into a huge index.
  ASSERT_GE(row, 0);
  CObjectReplServer& replication = server->GetRuntime().GetReplication();
  constexpr uint32_t kKnown = 0x1234ABCD;
  constexpr uint32_t kUnknown = 0x0BADF00D;
  // Only kKnown is added on the server, which makes kUnknown an id the client alone claims to
  // have.
  replication.AddBundle(kKnown);

  ASSERT_EQ(link_.SendBundleReady(kKnown, true), 0);
  // The link sends the unknown id without complaint; it is the server that ignores it, as the
  // state of -1 shows.
  ASSERT_EQ(link_.SendBundleReady(kUnknown, true), 0);
  RunFrames(2);
  EXPECT_TRUE(replication.IsBundleHeld(static_cast<uint32_t>(row), kKnown));
  EXPECT_EQ(replication.GetBundleState(kUnknown), -1) << "a client cannot make up bundles";

  // A report of false withdraws the earlier one, so the same row no longer holds the bundle.
  ASSERT_EQ(link_.SendBundleReady(kKnown, false), 0);
  RunFrames(2);
  EXPECT_FALSE(replication.IsBundleHeld(static_cast<uint32_t>(row), kKnown));
  // Reporting an unknown bundle does not cost the client its connection.
  EXPECT_TRUE(client_->IsConnected());
}

TEST_F(LocalServerTest, TerminationDestroysTheServerBeforeTheGameModuleGoes) {
  ASSERT_TRUE(client_->StartLocalServer(nullptr));
  ASSERT_TRUE(client_->ConnectToLocalServer());
  RunFrames(1);
  // The fixture's destructor calls Terminate again, so this test also relies on a second call
  // being accepted.
  client_->Terminate();
  EXPECT_EQ(GetCurrentEngineServer(), nullptr);
  EXPECT_EQ(fakes_.module.serverShellsDestroyed, 1);
  const Trace& trace = fakes_.trace;
  const auto destroyed = std::find(trace.begin(), trace.end(), "module.DestroyServerShell");
  const auto unload = std::find(trace.begin(), trace.end(), "module.Unload");
  ASSERT_NE(unload, trace.end());
  // This also covers a missing destroy entry: find would then give end(), which is not less than
  // the position of the unload.
  EXPECT_LT(destroyed, unload);
}

}  // namespace
}  // namespace qv::test
