// The qv-onlined program: it writes its private token file, serves two engine clients that meet
// through it, refuses a client without the token, and on SIGTERM ends cleanly and removes the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/online/local/daemon/client/RemoteClient.h"
#include "engine/online/local/process/ProcessOnlinePlatform.h"
#include "modules/console/ConsoleRepository.h"

extern char** environ;

namespace qv {
namespace {

class OnlinedProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-onlined-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tokenFile_ = dir_ + "/token";
    log_ = dir_ + "/log";
    std::vector<std::string> args = {QV_ONLINED, "--token-file", tokenFile_};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawn(&pid_, QV_ONLINED, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The program says it listens once the token file is written.
    for (int i = 0; i < 10000 && Log().find("listening") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(Log().find("qv-onlined: listening on 127.0.0.1:"), std::string::npos) << Log();
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(tokenFile_.c_str());
    unlink(log_.c_str());
    rmdir(dir_.c_str());
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::unique_ptr<RemoteClient> Connect(const std::string& persona) {
    RemoteClientConfig config;
    config.tokenFile = tokenFile_;
    config.personaName = persona;
    auto client = std::make_unique<RemoteClient>(config);
    EXPECT_TRUE(client->Init()) << client->InitError();
    return client;
  }

  pid_t pid_ = -1;
  std::string dir_;
  std::string tokenFile_;
  std::string log_;
};

struct Acceptor {
  explicit Acceptor(OnlinePlatform& p) : platform(p), callback(this, &Acceptor::On) { callback.Register(p); }
  void On(const P2PSessionRequest& request) {
    platform.Networking()->AcceptP2PSessionWithUser(request.remote);
  }
  OnlinePlatform& platform;
  TPlatformCallback<Acceptor, P2PSessionRequest> callback;
};

TEST_F(OnlinedProcessTest, TwoClientsMeetThroughTheProgramWhichEndsCleanly) {
  struct stat info {};
  ASSERT_EQ(stat(tokenFile_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto first = Connect("first");
  auto second = Connect("second");
  const OnlineId firstId = first->User()->GetUserId();
  const OnlineId secondId = second->User()->GetUserId();
  Acceptor accepts(*second);
  ASSERT_TRUE(first->Networking()->SendP2PPacket(secondId, "hello", 5, P2PSendType::kReliable, 0));
  char buffer[64];
  uint32_t size = 0;
  OnlineId sender;
  bool read = false;
  for (int i = 0; i < 5000 && !read; ++i) {
    second->RunCallbacks();
    read = second->Networking()->ReadP2PPacket(buffer, sizeof(buffer), &size, &sender, 0);
    if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(buffer, size), "hello");
  EXPECT_TRUE(sender.Equals(firstId));

  RemoteClientConfig noToken;
  noToken.token.port = 1;
  std::ifstream in(tokenFile_);
  std::string header, portWord;
  unsigned port = 0;
  in >> header >> header >> portWord >> port;
  noToken.token.port = static_cast<uint16_t>(port);
  RemoteClient refused(noToken);
  EXPECT_FALSE(refused.Init());
  EXPECT_NE(refused.InitError().find("wrong token"), std::string::npos) << refused.InitError();

  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(stat(tokenFile_.c_str(), &info), 0);  // removed
  // The token never shows in what the program printed.
  const std::string log = Log();
  EXPECT_EQ(log.find("token "), std::string::npos) << log;
  // The clients see the daemon gone.
  EXPECT_FALSE(first->Networking()->SendP2PPacket(secondId, "x", 1, P2PSendType::kReliable, 0));
  EXPECT_FALSE(first->IsClientPresent());
}

// The engine's own platform follows "online_daemon": set as a "+" value would set it, the process
// signs in through the daemon, under its login name, next to another client of the same daemon.
TEST_F(OnlinedProcessTest, TheProcessPlatformSignsInThroughTheDaemonNamedByOnlineDaemon) {
  const char* argv[] = {tokenFile_.c_str()};
  GetConsoleRepository().Execute("online_daemon", 1, argv);
  OnlinePlatform& platform = GetProcessOnlinePlatform();
  ASSERT_TRUE(platform.Init());
  auto other = Connect("other");
  const OnlineId mine = platform.User()->GetUserId();
  ASSERT_TRUE(mine.IsValid());
  char name[128];
  ASSERT_TRUE(other->Friends()->GetFriendPersonaName(mine, name, sizeof(name)));
  EXPECT_EQ(std::string(name), ProcessLoginName());
  // Not the in-process universe: it has no user of that id.
  EXPECT_FALSE(
      GetProcessUniverse().Locked([&](UniverseState& state, auto&) { return state.users.Exists(mine); }));
  platform.Shutdown();
}

}  // namespace
}  // namespace qv
