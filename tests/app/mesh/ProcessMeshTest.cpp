// Three sample-game processes form a session mesh over UDP on 127.0.0.1: one hosts, two join at
// once. Their logs must agree on the node set and the host. Then the host process ends without a
// word to its peers: the two others find it gone by the connection timeout (12 s), elect a new
// host among themselves and both report it. Last, the node that is not the new host quits and
// leaves the mesh, which the new host reports as a node that left (not one that timed out).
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

// The end type of a node that left (engine/net/mesh/NetMeshFace.h).
constexpr unsigned kEndLeft = 6;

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

TEST(ThreeProcessMesh, NodesAgreeAndElectANewHostWhenTheHostProcessEnds) {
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
  ASSERT_TRUE(first.Started() && second.Started());

  // All three list the same three nodes and the same host, each with its own local id.
  MeshProcess* all[] = {&host, &first, &second};
  const auto agreed = [&] {
    const NodeReport h = LastNodeReport(host.Log());
    if (!h.found || h.nodes.size() != 3 || h.host != h.local) return false;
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
    return locals.size() == 3;
  };
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(90), agreed))
      << host.Log() << "\n----\n" << first.Log() << "\n----\n" << second.Log();
  const int oldHost = LastNodeReport(host.Log()).host;
  const int firstId = LastNodeReport(first.Log()).local;
  const int secondId = LastNodeReport(second.Log()).local;
  EXPECT_TRUE(Has(first.Log(), "Game: mesh joined 127.0.0.1:" + port + " as node " + std::to_string(firstId)))
      << first.Log();
  EXPECT_TRUE(Has(second.Log(), "Game: mesh joined 127.0.0.1:" + port + " as node " + std::to_string(secondId)))
      << second.Log();

  // The host stops without telling anyone; the others wait out the connection timeout, vote and
  // migrate.
  EXPECT_EQ(host.Quit(std::chrono::seconds(60)), 0) << host.Log();
  EXPECT_TRUE(Has(host.Log(), "Game: mesh host stops")) << host.Log();
  const auto migrated = [&] {
    const int a = LastHostChange(first.Log());
    const int b = LastHostChange(second.Log());
    const NodeReport ra = LastNodeReport(first.Log());
    const NodeReport rb = LastNodeReport(second.Log());
    return a >= 0 && a == b && ra.host == a && rb.host == a && ra.nodes.size() == 2 && rb.nodes.size() == 2;
  };
  ASSERT_TRUE(WaitUntil(std::chrono::seconds(120), migrated)) << first.Log() << "\n----\n" << second.Log();
  const int newHost = LastHostChange(first.Log());
  EXPECT_NE(newHost, oldHost);
  EXPECT_TRUE(newHost == firstId || newHost == secondId) << newHost;
  for (MeshProcess* survivor : {&first, &second}) {
    const std::string log = survivor->Log();
    EXPECT_TRUE(Has(log, "Game: mesh node " + std::to_string(oldHost) + " gone (")) << log;
    EXPECT_TRUE(Has(log, "Game: mesh host lost, voting for a new host")) << log;
    EXPECT_FALSE(Has(log, "Game: mesh ended")) << "the mesh migrated instead of resetting\n" << log;
  }

  // The node that is not the new host leaves when it quits; the new host is left alone.
  MeshProcess& stayer = newHost == firstId ? first : second;
  MeshProcess& leaver = newHost == firstId ? second : first;
  const int leaverId = newHost == firstId ? secondId : firstId;
  EXPECT_EQ(leaver.Quit(std::chrono::seconds(60)), 0) << leaver.Log();
  EXPECT_TRUE(Has(leaver.Log(), "Game: mesh left")) << leaver.Log();
  const auto alone = [&] {
    const NodeReport r = LastNodeReport(stayer.Log());
    return r.nodes == std::vector<int>{newHost} && r.host == newHost;
  };
  EXPECT_TRUE(WaitUntil(std::chrono::seconds(60), alone)) << stayer.Log();
  EXPECT_TRUE(Has(stayer.Log(), "Game: mesh node " + std::to_string(leaverId) + " gone (end type " +
                                    std::to_string(kEndLeft)))
      << stayer.Log();
  EXPECT_EQ(stayer.Quit(std::chrono::seconds(60)), 0) << stayer.Log();
  // The game module and the engine call each other's mesh objects through the faces alone.
  for (MeshProcess* p : all) EXPECT_FALSE(Has(p->Log(), "runtime error:")) << p->Log();
  fs::remove_all(folder);
}

}  // namespace
