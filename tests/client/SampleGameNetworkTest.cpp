// The sample game's network start through the real code: its module (Game.so), the engine client,
// the client's net manager, server link and local server, and the window pump. Only the services
// that play no part in starting a server or joining one are the recording fakes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/window/AppWindow.h"
#include "engine/app/window/MessagePump.h"
#include "engine/client/ClientNet.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/server/EngineServer.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/client/ClientFakes.h"
#include "tests/common/UdpTestPorts.h"

namespace qv::test {
namespace {

// One run of the sample game: the client starts with the given "+" console commands and runs its
// first frame, in which the game starts or joins its server.
class SampleGameRun {
 public:
  explicit SampleGameRun(const std::vector<std::string>& commands) {
    std::vector<const char*> argv = {"quorvane", "-ShellDLL", "Game.so"};
    for (const std::string& command : commands) argv.push_back(command.c_str());
    args_.SetFromArgv(static_cast<int>(argv.size()), argv.data());
    ClientServices services = fakes_.Services();
    services.net = &net_;
    services.serverLink = &link_;
    services.localServer = &local_;
    services.pumpMessages = &PumpMessages;
    services.quitSeen = &IsQuitSeen;
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), nullptr, &args_);
    initResult_ = client_->Init(ConfigFileList{});
    if (initResult_ == 0) frameResult_ = client_->Frame();
  }
  ~SampleGameRun() {
    client_->Terminate();
    client_.reset();
  }

  bool Started() const { return initResult_ == 0 && frameResult_ == 0; }
  CZTClient& Client() { return *client_; }
  bool Printed(const std::string& text) const {
    for (const auto& line : console_.Lines()) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Output() const {
    std::string all;
    for (const auto& line : console_.Lines()) all += line.text;
    return all;
  }

 private:
  CConsoleOutputCapture console_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  CClientNet net_;
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  CClientLocalServer local_{link_};
  std::unique_ptr<CZTClient> client_;
  int initResult_ = -1;
  int frameResult_ = -1;
};

class SampleGameNetwork : public ::testing::Test {
 protected:
  SampleGameNetwork() : messages_(QV_CLIENT_TEST_MESSAGE_FILE) { ClearPendingError(); }
  ~SampleGameNetwork() override { ClearPendingError(); }

  ScopedEngineMessageFile messages_;
};

// "Game.HostPort" is a UDP port or 0 (a server for this player only); the game says it hosts only
// once the hosted server runs, and a server that could not host is not left behind.
TEST_F(SampleGameNetwork, HostsOnlyOnAPortThatExistsAndIsFree) {
  HeldUdpPort taken;
  ASSERT_NE(taken.Port(), 0);
  const std::string takenPort = std::to_string(taken.Port());
  const std::string freePort = std::to_string(FreeUdpPort());
  struct Case {
    std::string value;
    std::string printed;
    bool hosting;
  };
  const Case cases[] = {
      {"70000", "Game: Game.HostPort 70000 is not a UDP port (1 to 65535); no server started", false},
      {"65536", "Game: Game.HostPort 65536 is not a UDP port", false},
      // Read like the 32-bit C library: past the largest value it stays there.
      {"4294967296", "Game: Game.HostPort 4294967295 is not a UDP port", false},
      {takenPort, "Game: the server could not host on UDP port " + takenPort, false},
      {freePort, "Game: hosting on UDP port " + freePort, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Game.HostPort " + c.value);
    SampleGameRun run({"+Game.HostPort", c.value});
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(run.Printed(c.printed)) << run.Output();
    EXPECT_EQ(run.Printed("Game: hosting"), c.hosting) << run.Output();
    EXPECT_EQ(run.Client().HasLocalServer(), c.hosting);
    if (c.hosting) {
      ASSERT_NE(run.Client().GetLocalServer(), nullptr);
      EXPECT_TRUE(run.Client().GetLocalServer()->IsHosting());
      EXPECT_TRUE(run.Printed("connected through the loopback driver")) << run.Output();
    }
  }
}

// Closing the window while a join waits for the server's reply: the main loop does not run until
// the join ends, so the game's shell cancels it when it sees the quit pending, instead of waiting
// out the handshake's time-out.
TEST_F(SampleGameNetwork, AQuitRequestCancelsAPendingJoin) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!InitWindowSystem(true)) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(InitWindowSystem(true));
  }
  ResetMessagePump();
  HeldUdpPort silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(silent.Port());
  // The quit message waits in the queue; the handshake's first pump finds it.
  PostQuitMessage(0);
  {
    SampleGameRun run({"+Game.ConnectTo", address});
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(run.Printed("Game: joining " + address + ": cancelled (1)")) << run.Output();
    EXPECT_FALSE(run.Client().IsConnected());
    EXPECT_TRUE(IsQuitSeen()) << "the quit is still there for the main loop";
  }
  ResetMessagePump();
  ShutdownWindowSystem();
}

TEST_F(SampleGameNetwork, EngineClientTellsAPendingQuit) {
  SampleGameRun run({});
  ASSERT_TRUE(run.Started());
  TInterfaceHolder<IEngineClient> engineClient(kEngineClientInterfaceName);
  ASSERT_TRUE(engineClient);
  EXPECT_FALSE(engineClient->IsQuitPending());
  run.Client().RequestQuit();
  EXPECT_TRUE(engineClient->IsQuitPending());
}

}  // namespace
}  // namespace qv::test
