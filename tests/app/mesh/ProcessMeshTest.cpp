// Four sample-game processes form a session mesh over UDP on 127.0.0.1: one hosts, three join at
// once. Their logs must agree on the node set and the host. Then the host process dies (killed,
// without a word to its peers): the three others find it gone by the connection timeout (12 s),
// elect a new host among themselves and all report it. A node that is not the new host quits and
// leaves the mesh, which the others report as a node that left (not one that timed out). Last,
// the new host quits: it closes the mesh, and the node still there reports that the host closed
// it (end type 8) rather than finding it gone by the timeout.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/HeadlessProcess.h"
#include "tests/common/UdpTestPorts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// End types (engine/net/mesh/NetMeshFace.h): a node that left, a mesh its host closed.
constexpr unsigned kEndLeft = 6;
constexpr unsigned kEndHostClosed = 8;

// One engine process of the test; a process still running when the test ends is killed.
class MeshProcess {
 public:
  MeshProcess(const fs::path& folder, const std::string& name, const std::vector<std::string>& meshArgs)
      : log_(folder / (name + ".log")) {
    // No local game server (the mesh needs none) and paced frames; the frame bound only ends a
    // process that the test lost track of.
    std::vector<std::string> args = {QV_QUORVANE, "-RunningUnderToolControl", "1 0", "+Game.LocalServer", "0",
                                     "+Engine.Dev.MaxFPS", "100", "+Game.Headless.QuitAfterFrames", "60000"};
    args.insert(args.end(), meshArgs.begin(), meshArgs.end());
    pid_ = qv::test::StartHeadless(folder, args, log_);
  }
  ~MeshProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  MeshProcess(const MeshProcess&) = delete;
  MeshProcess& operator=(const MeshProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Ends it at once, as a crash or a lost machine would: it sends nothing more.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Asks it to quit as a closed window would, and waits for its end; its exit code, or -1 when
  // it had to be killed.
  int Quit(std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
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

// The last "Game: mesh nodes {...}, host H, local L" line of a log.
struct NodeReport {
  bool found = false;
  std::vector<int> nodes;
  int host = -1;  // -1: "none"
  int local = -1;
};

NodeReport LastNodeReport(const std::string& log) {
  NodeReport report;
  const std::string prefix = "Game: mesh nodes {";
  const size_t at = log.rfind(prefix);
  if (at == std::string::npos) return report;
  const size_t close = log.find('}', at);
  const size_t end = log.find('\n', at);
  if (close == std::string::npos || end == std::string::npos || close > end) return report;
  std::istringstream ids(log.substr(at + prefix.size(), close - at - prefix.size()));
  for (std::string id; std::getline(ids, id, ',');) report.nodes.push_back(std::stoi(id));
  const std::string rest = log.substr(close, end - close);
  char host[8] = {};
  if (std::sscanf(rest.c_str(), "}, host %7[^,], local %d", host, &report.local) != 2) return report;
  report.host = std::string(host) == "none" ? -1 : std::stoi(host);
  report.found = true;
  return report;
}

// The node of the last "Game: mesh host changed to N" line, or -1.
int LastHostChange(const std::string& log) {
  const size_t at = log.rfind("Game: mesh host changed to ");
  int host = -1;
  if (at != std::string::npos) std::sscanf(log.c_str() + at, "Game: mesh host changed to %d", &host);
  return host;
}

// Polls until `done` holds or the limit passes.
bool WaitUntil(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

TEST(ProcessMesh, NodesAgreeElectANewHostWhenTheHostDiesAndEndWhenTheHostQuits) {
  const fs::path folder = fs::temp_directory_path() / ("qv-mesh-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string port = std::to_string(qv::test::FreeUdpPort());

  MeshProcess host(folder, "host", {"+Game.Mesh.Host", port});
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(90),
                        [&] { return Has(host.Log(), "Game: mesh hosting on UDP port " + port); }))
      << host.Log();
  MeshProcess first(folder, "first", {"+Game.Mesh.Join", "127.0.0.1:" + port});
  MeshProcess second(folder, "second", {"+Game.Mesh.Join", "127.0.0.1:" + port});
  MeshProcess third(folder, "third", {"+Game.Mesh.Join", "127.0.0.1:" + port});
  ASSERT_TRUE(first.Started() && second.Started() && third.Started());
  MeshProcess* all[] = {&host, &first, &second, &third};
  const auto logs = [&] {
    std::string text;
    for (MeshProcess* p : all) text += p->Log() + "\n----\n";
    return text;
  };

  // All four list the same four nodes and the same host, each with its own local id.
  const auto agreed = [&] {
    const NodeReport h = LastNodeReport(host.Log());
    if (!h.found || h.nodes.size() != 4 || h.host != h.local) return false;
    std::set<int> locals;
    for (MeshProcess* p : all) {
      const NodeReport r = LastNodeReport(p->Log());
      if (!r.found || r.host != h.host) return false;
      std::vector<int> sorted = r.nodes, expected = h.nodes;
      std::sort(sorted.begin(), sorted.end());
      std::sort(expected.begin(), expected.end());
      if (sorted != expected) return false;
      locals.insert(r.local);
    }
    return locals.size() == 4;
  };
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(90), agreed)) << logs();
  const int oldHost = LastNodeReport(host.Log()).host;
  std::vector<MeshProcess*> survivors = {&first, &second, &third};
  for (MeshProcess* p : survivors) {
    const int id = LastNodeReport(p->Log()).local;
    EXPECT_TRUE(Has(p->Log(), "Game: mesh joined 127.0.0.1:" + port + " as node " + std::to_string(id))) << p->Log();
  }

  // The host dies without telling anyone; the others wait out the connection timeout, vote and
  // migrate.
  host.Kill();
  const auto migrated = [&] {
    const int agreedHost = LastHostChange(first.Log());
    if (agreedHost < 0) return false;
    for (MeshProcess* p : survivors) {
      const NodeReport r = LastNodeReport(p->Log());
      if (LastHostChange(p->Log()) != agreedHost || r.host != agreedHost || r.nodes.size() != 3) return false;
    }
    return true;
  };
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(120), migrated)) << logs();
  const int newHost = LastHostChange(first.Log());
  EXPECT_NE(newHost, oldHost);
  MeshProcess* newHostProcess = nullptr;
  for (MeshProcess* p : survivors) {
    const std::string log = p->Log();
    EXPECT_TRUE(Has(log, "Game: mesh node " + std::to_string(oldHost) + " gone (")) << log;
    EXPECT_TRUE(Has(log, "Game: mesh host lost, voting for a new host")) << log;
    EXPECT_FALSE(Has(log, "Game: mesh ended")) << "the mesh migrated instead of resetting\n" << log;
    if (LastNodeReport(log).local == newHost) newHostProcess = p;
  }
  ASSERT_NE(newHostProcess, nullptr) << logs();

  // A node that is not the new host leaves when it quits; the others report a node that left.
  std::vector<MeshProcess*> others;
  for (MeshProcess* p : survivors) {
    if (p != newHostProcess) others.push_back(p);
  }
  MeshProcess& leaver = *others[0];
  MeshProcess& stayer = *others[1];
  const int leaverId = LastNodeReport(leaver.Log()).local;
  EXPECT_EQ(leaver.Quit(std::chrono::seconds(60)), 0) << leaver.Log();
  EXPECT_TRUE(Has(leaver.Log(), "Game: mesh left")) << leaver.Log();
  const std::string leftLine = "Game: mesh node " + std::to_string(leaverId) + " gone (end type " +
                               std::to_string(kEndLeft);
  for (MeshProcess* p : {newHostProcess, &stayer}) {
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(60),
                          [&] { return Has(p->Log(), leftLine) && LastNodeReport(p->Log()).nodes.size() == 2; }))
        << p->Log();
  }

  // The new host quits: it closes the mesh, and the last node learns that from it.
  EXPECT_EQ(newHostProcess->Quit(std::chrono::seconds(60)), 0) << newHostProcess->Log();
  EXPECT_TRUE(Has(newHostProcess->Log(), "Game: mesh closed")) << newHostProcess->Log();
  const std::string closedLine = "Game: mesh ended (end type " + std::to_string(kEndHostClosed);
  EXPECT_TRUE(WaitUntil(std::chrono::seconds(60), [&] { return Has(stayer.Log(), closedLine); })) << stayer.Log();
  EXPECT_EQ(stayer.Quit(std::chrono::seconds(60)), 0) << stayer.Log();
  // The game module and the engine call each other's mesh objects through the faces alone.
  for (MeshProcess* p : all) EXPECT_FALSE(Has(p->Log(), "runtime error:")) << p->Log();
  fs::remove_all(folder);
}

}  // namespace
