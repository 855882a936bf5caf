// Two sample-game processes meet through the loopback daemon qv-onlined: one hosts a session mesh
// of the peer-to-peer kind as its online user, the other joins it by that user id. Both list the
// same two nodes, each names the other's user (the one the other says it joined or hosted as),
// both quit cleanly and the daemon ends on SIGTERM. A process whose token file holds a wrong
// token is refused by the daemon: it does not sign in, makes no mesh and still ends cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/HeadlessProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One program of the test; one still running when the test ends is killed.
class Process {
 public:
  Process(const fs::path& folder, const std::string& name, const std::vector<std::string>& args)
      : log_(folder / (name + ".log")) {
    pid_ = qv::test::StartHeadless(folder, args, log_);
  }
  ~Process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Sends SIGTERM and waits for the end: the exit code, or -1 when it had to be killed.
  int Quit(std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    return Wait(limit);
  }
  int Wait(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

bool WaitUntil(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// The first capture of `pattern` in `log`, or "".
std::string Find(const std::string& log, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(log, match, std::regex(pattern)) ? match[1].str() : "";
}

std::vector<std::string> GameArgs(const std::string& tokenFile, const std::vector<std::string>& mesh) {
  // No local game server (the mesh needs none) and paced frames; the frame bound only ends a
  // process that the test lost track of.
  std::vector<std::string> args = {QV_QUORVANE, "-RunningUnderToolControl", "1 0", "+Game.LocalServer",
                                   "0",         "+Engine.Dev.MaxFPS",       "100", "+online_daemon",
                                   tokenFile};
  args.insert(args.end(), mesh.begin(), mesh.end());
  return args;
}

class OnlineMeshProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-onlinemesh.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    tokenFile_ = (folder_ / "token").string();
    daemon_ = std::make_unique<Process>(folder_, "daemon",
                                        std::vector<std::string>{QV_ONLINED, "--token-file", tokenFile_});
    ASSERT_TRUE(daemon_->Started());
    ASSERT_TRUE(WaitUntil(std::chrono::seconds(30), [&] {
      return Has(daemon_->Log(), "listening on 127.0.0.1:");
    })) << daemon_->Log();
  }
  void TearDown() override {
    daemon_.reset();
    fs::remove_all(folder_);
  }

  fs::path folder_;
  std::string tokenFile_;
  std::unique_ptr<Process> daemon_;
};

TEST_F(OnlineMeshProcess, TwoProcessesMeetThroughTheDaemonAndNameEachOthersUser) {
  Process host(
      folder_, "host",
      GameArgs(tokenFile_, {"+Game.Mesh.HostOnline", "1", "+Game.Headless.QuitAfterFrames", "60000"}));
  ASSERT_TRUE(host.Started());
  const std::string hosting =
      "Game: mesh hosting over the online service as user ([0-9]+) \\(up to 8 nodes\\)";
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(90), [&] { return !Find(host.Log(), hosting).empty(); }))
      << host.Log();
  const std::string hostUser = Find(host.Log(), hosting);

  Process joiner(
      folder_, "joiner",
      GameArgs(tokenFile_, {"+Game.Mesh.JoinUser", hostUser, "+Game.Headless.QuitAfterFrames", "60000"}));
  ASSERT_TRUE(joiner.Started());
  const std::string joining = "Game: mesh joining user " + hostUser + " as user ([0-9]+)\n";
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(90), [&] { return !Find(joiner.Log(), joining).empty(); }))
      << joiner.Log();
  const std::string joinerUser = Find(joiner.Log(), joining);
  EXPECT_NE(joinerUser, hostUser);

  // Each lists both nodes and names the other's user.
  const auto met = [&] {
    const std::string h = host.Log(), j = joiner.Log();
    return Has(h, "Game: mesh nodes {0, 1}, host 0, local 0") &&
           Has(j, "Game: mesh nodes {0, 1}, host 0, local 1") &&
           Has(h, "Game: mesh node 1 is user " + joinerUser) &&
           Has(j, "Game: mesh node 0 is user " + hostUser);
  };
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(90), met)) << host.Log() << "\n----\n" << joiner.Log();
  EXPECT_TRUE(Has(joiner.Log(), "Game: mesh joined user " + hostUser + " as node 1")) << joiner.Log();

  EXPECT_EQ(joiner.Quit(std::chrono::seconds(60)), 0) << joiner.Log();
  EXPECT_EQ(host.Quit(std::chrono::seconds(60)), 0) << host.Log();
  const std::string hostLog = host.Log(), joinerLog = joiner.Log();
  EXPECT_TRUE(Has(joinerLog, "Game: mesh left")) << joinerLog;
  EXPECT_TRUE(Has(hostLog, "Game: mesh closed")) << hostLog;
  for (const std::string& log : {hostLog, joinerLog}) {
    EXPECT_FALSE(Has(log, "claims user")) << log;
    EXPECT_FALSE(Has(log, "runtime error:")) << log;
  }

  EXPECT_EQ(daemon_->Quit(std::chrono::seconds(30)), 0) << daemon_->Log();
  EXPECT_FALSE(fs::exists(tokenFile_)) << "the daemon removes its token file at exit";
}

TEST_F(OnlineMeshProcess, AWrongTokenIsRefusedAndTheGameGoesOnWithoutSigningIn) {
  // The daemon's port with another token, in a file as private as the real one.
  std::string text;
  {
    std::ifstream in(tokenFile_);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::string token = Find(text, "token ([0-9a-f]{64})");
  ASSERT_FALSE(token.empty());
  std::string wrong = token;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  text.replace(text.find(token), token.size(), wrong);
  const std::string wrongFile = (folder_ / "wrong-token").string();
  {
    std::ofstream out(wrongFile);
    out << text;
  }
  ASSERT_EQ(chmod(wrongFile.c_str(), 0600), 0);

  Process game(folder_, "game",
               GameArgs(wrongFile, {"+Game.Mesh.HostOnline", "1", "+Game.Headless.QuitAfterFrames", "30"}));
  ASSERT_TRUE(game.Started());
  EXPECT_EQ(game.Wait(std::chrono::seconds(120)), 0) << game.Log();
  const std::string log = game.Log();
  EXPECT_TRUE(Has(log, "sign-in state 0), player name none, player id none")) << log;
  EXPECT_TRUE(Has(log, "Game: the online service has no signed-in user; no peer-to-peer mesh")) << log;
  EXPECT_FALSE(Has(log, "Game: mesh hosting")) << log;
  EXPECT_FALSE(Has(log, token)) << "the token is never logged";
  EXPECT_FALSE(Has(log, "runtime error:")) << log;
  // The daemon is unharmed by the refused client.
  EXPECT_EQ(daemon_->Quit(std::chrono::seconds(30)), 0) << daemon_->Log();
}

}  // namespace
