// One quorvane hosts on a UDP port of 127.0.0.1 and echoes; a second connects through the
// handshake and sends a text. Both logs must show the whole exchange, and the host must see the
// client leave when it quits. Then the sample game: one process hosts its world, a second joins
// it, and the joining process's mirror must equal the host's objects, the moving ones having
// come through the unreliable movement stream and the tumblers resting where the host's physics
// left them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/HeadlessProcess.h"
#include "tests/common/UdpTestPorts.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qv::test::FreeUdpPort;

struct Process {
  pid_t pid = -1;
  fs::path log;
};

Process Start(const fs::path& folder, const std::string& name, const std::vector<std::string>& args) {
  Process process;
  process.log = folder / (name + ".log");
  // The probe owns the client's net manager here: the sample game runs no server of its own.
  std::vector<std::string> all = {QV_QUORVANE, "-RunningUnderToolControl", "1 0", "+Game.LocalServer", "0"};
  const std::vector<std::string> cheap = qv::test::CheapPictureValues();
  all.insert(all.end(), cheap.begin(), cheap.end());
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env = qv::test::HeadlessEnvironment(folder);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, process.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  EXPECT_EQ(posix_spawn(&process.pid, QV_QUORVANE, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return process;
}

std::string ReadLog(const Process& process) {
  std::ifstream in(process.log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForText(const Process& process, const std::string& text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ReadLog(process).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int WaitExit(const Process& process, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(process.pid, &status, WNOHANG) == process.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(process.pid, SIGKILL);
  waitpid(process.pid, &status, 0);
  return -2;
}

TEST(TwoProcessUdp, HostAndClientExchangeTextsThroughTheHandshake) {
  const fs::path folder = fs::temp_directory_path() / ("qv-netprobe-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string port = std::to_string(FreeUdpPort());

  const Process host = Start(folder, "host",
                             {"+Net.Probe.Echo", "1", "+Net.Probe.Host", "127.0.0.1:" + port, "+Engine.Dev.MaxFPS",
                              "100", "+Game.Headless.QuitAfterFrames", "12000"});
  ASSERT_TRUE(WaitForText(host, "[net] hosting on port " + port, std::chrono::seconds(60))) << ReadLog(host);

  // The client sends while it starts; the host answers once its own start-up is through and its
  // frames poll the probe, which on a loaded machine may take longer than any fixed number of the
  // client's frames. So the client runs until the echo is in, then is asked to quit (as closing
  // its window would); the host sees it go. Its frame limit only ends it should the test die.
  const Process client = Start(folder, "client",
                               {"+Net.Probe.Connect", "127.0.0.1:" + port, "+Net.Probe.Send", "hello", "over",
                                "udp", "+Engine.Dev.MaxFPS", "100", "+Game.Headless.QuitAfterFrames", "12000"});
  EXPECT_TRUE(WaitForText(client, "[net] received \"echo: hello over udp\"", std::chrono::seconds(120)))
      << ReadLog(client) << ReadLog(host);
  kill(client.pid, SIGTERM);
  EXPECT_EQ(WaitExit(client, std::chrono::seconds(120)), 0);
  EXPECT_TRUE(WaitForText(host, "removed (reason 4)", std::chrono::seconds(30))) << ReadLog(host);
  kill(host.pid, SIGTERM);
  WaitExit(host, std::chrono::seconds(30));

  const std::string hostLog = ReadLog(host);
  const std::string clientLog = ReadLog(client);
  EXPECT_NE(clientLog.find("[net] connect to 127.0.0.1:" + port + ": result 0"), std::string::npos) << clientLog;
  EXPECT_NE(clientLog.find("[net] sent \"hello over udp\" to 1 connection(s)"), std::string::npos) << clientLog;
  EXPECT_NE(hostLog.find("[net] connection 127.0.0.1:"), std::string::npos) << hostLog;
  EXPECT_NE(hostLog.find("[net] received \"hello over udp\" from 127.0.0.1:"), std::string::npos) << hostLog;
  fs::remove_all(folder);
}

// The sample game hosts its server on a UDP port; a second process joins it through the
// handshake and mirrors every object of the server's world, and the arena's pillars once it has
// loaded the arena bundle the server announced (the pillars' world comes from that bundle).
// One object as a log line of the sample game gives it.
struct ObjectLine {
  float position[3] = {};
  float rotation[4] = {};
  unsigned flags = 0;
};

// The "Game: <side> object ..." lines of a log, by name; `after` limits them to the lines behind
// the last occurrence of that text (empty: the whole log).
std::map<std::string, ObjectLine> ObjectLines(const std::string& log, const std::string& side,
                                              const std::string& after) {
  std::map<std::string, ObjectLine> objects;
  size_t start = 0;
  if (!after.empty()) {
    start = log.rfind(after);
    if (start == std::string::npos) return objects;
  }
  std::istringstream lines(log.substr(start));
  const std::string prefix = "Game: " + side + " object ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    char name[64] = {};
    ObjectLine o;
    const int read = std::sscanf(line.c_str() + prefix.size(), "%63s at (%f, %f, %f) turned (%f, %f, %f, %f) flags %x",
                                 name, &o.position[0], &o.position[1], &o.position[2], &o.rotation[0],
                                 &o.rotation[1], &o.rotation[2], &o.rotation[3], &o.flags);
    if (read == 9) objects[name] = o;
  }
  return objects;
}

// The joining process's count of object updates that the movement stream applied to its mirror
// ("[net] movement stream: ..." when its mirror goes); -1 when the log has no such line.
long MovementUpdatesApplied(const std::string& log) {
  const std::string prefix = "[net] movement stream: ";
  const size_t at = log.rfind(prefix);
  if (at == std::string::npos) return -1;
  unsigned messages = 0;
  unsigned updates = 0;
  const char* counts = log.c_str() + at + prefix.size();
  if (std::sscanf(counts, "%u messages, %u object updates applied", &messages, &updates) != 2) return -1;
  return updates;
}

double DegreesBetween(const float a[4], const float b[4]) {
  double dot = 0.0;
  for (int i = 0; i < 4; ++i) dot += double(a[i]) * double(b[i]);
  return 2.0 * std::acos(std::min(1.0, std::fabs(dot))) * 180.0 / 3.14159265358979;
}

// Where game/worlds/arena.objdesc places the arena's pillars (the arena world has no placement of
// its own), facing the centre.
struct ExpectedPillar {
  const char* name;
  float position[3];
  float rotation[4];
};
constexpr std::array<ExpectedPillar, 8> kArenaPillars{{
    {"pillar_0", {260.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"pillar_1", {183.848f, 0.0f, 183.848f}, {0.0f, -0.382683f, 0.0f, 0.923880f}},
    {"pillar_2", {0.0f, 0.0f, 260.0f}, {0.0f, -0.707107f, 0.0f, 0.707107f}},
    {"pillar_3", {-183.848f, 0.0f, 183.848f}, {0.0f, -0.923880f, 0.0f, 0.382683f}},
    {"pillar_4", {-260.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}},
    {"pillar_5", {-183.848f, 0.0f, -183.848f}, {0.0f, -0.923880f, 0.0f, -0.382683f}},
    {"pillar_6", {0.0f, 0.0f, -260.0f}, {0.0f, -0.707107f, 0.0f, -0.707107f}},
    {"pillar_7", {183.848f, 0.0f, -183.848f}, {0.0f, -0.382683f, 0.0f, -0.923880f}},
}};

// The shells' "reach" lines: what each asked of the engine beyond its objects.
struct ClientReach {
  bool found = false;
  unsigned keysPolled = 0, keysDown = 0, received = 0, sent = 0, attachmentUpdates = 0, consoleGood = 0,
           consoleAsked = 0;
};
struct ServerReach {
  bool found = false;
  unsigned placed = 0, attachments = 0, sent = 0, received = 0, consoleGood = 0, consoleAsked = 0;
};

ClientReach ClientReachOf(const std::string& log) {
  ClientReach r;
  const size_t at = log.rfind("Game: client reach: ");
  if (at == std::string::npos) return r;
  r.found = std::sscanf(log.c_str() + at,
                        "Game: client reach: keys polled %u (%u down), messages %u received from the server, %u "
                        "sent to the server, attachments updated %u times, console values %u/%u",
                        &r.keysPolled, &r.keysDown, &r.received, &r.sent, &r.attachmentUpdates, &r.consoleGood,
                        &r.consoleAsked) == 7;
  return r;
}

ServerReach ServerReachOf(const std::string& log) {
  ServerReach r;
  const size_t at = log.rfind("Game: server reach: ");
  if (at == std::string::npos) return r;
  r.found = std::sscanf(log.c_str() + at,
                        "Game: server reach: players placed %u, attachments %u, messages %u sent to clients, %u "
                        "received from clients, console values %u/%u",
                        &r.placed, &r.attachments, &r.sent, &r.received, &r.consoleGood, &r.consoleAsked) == 6;
  return r;
}

// True when the game logged that the engine refused the operation (a service not built yet).
bool Refused(const std::string& log, const std::string& operation) {
  return log.find("Game: " + operation + " answered") != std::string::npos;
}

constexpr unsigned kMessagesEachWay = 12;  // game/GameReach.h

TEST(TwoProcessUdp, HostedGameIsMirroredByAJoiningProcess) {
  const fs::path folder = fs::temp_directory_path() / ("qv-netgame-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string port = std::to_string(FreeUdpPort());

  // The host's world keeps changing (moves, turns, flags, removals and new objects) for 150
  // server frames after the joining client arrived and until its tumblers have come to rest under
  // the server's physics (or, should they not settle, a grace period later with the bodies held
  // still), then stands still, lists its objects and tells its clients. The joining client lists
  // its mirror when it quits, 30 frames after that notice: the two processes' frames keep no
  // pace with each other, so neither counts on the other's frame count. The host's game time goes
  // in fixed 60 Hz steps, so a loaded machine's long frames neither stretch the physics steps
  // nor keep the tumblers from sleeping; the run is only slower there.
  const Process host = Start(folder, "host",
                             {"+Game.HostPort", port, "+Engine.Dev.MaxFPS", "100", "+Game.Headless.QuitAfterFrames",
                              "12000", "+Game.Server.FreezeAfterFrames", "150", "+Game.Server.FrameMs", "17"});
  ASSERT_TRUE(WaitForText(host, "Game: hosting on UDP port " + port, std::chrono::seconds(60))) << ReadLog(host);

  const Process client = Start(folder, "client",
                               {"+Game.ConnectTo", "127.0.0.1:" + port, "+Engine.Dev.MaxFPS", "100",
                                "+Game.Headless.QuitAfterServerFrozen", "30"});
  EXPECT_EQ(WaitExit(client, std::chrono::seconds(200)), 0);
  kill(host.pid, SIGTERM);
  WaitExit(host, std::chrono::seconds(30));

  const std::string hostLog = ReadLog(host);
  const std::string clientLog = ReadLog(client);
  EXPECT_NE(clientLog.find("Game: joining 127.0.0.1:" + port + ": connected (0)"), std::string::npos) << clientLog;
  // 69 reported objects (4 of them characters: the two players' and two walkers), 8 pillars, 4
  // rovers and the arena's door pillar (the one world model that may move, so the server sends it).
  EXPECT_NE(clientLog.find("Game: 82 of them mirrored from the server"), std::string::npos) << clientLog;
  // The characters' trackers reach the joining process (its own report has no server to compare with).
  const size_t trackers = clientLog.find("Game: trackers on the client: character_0 ");
  EXPECT_NE(trackers, std::string::npos) << clientLog;
  EXPECT_NE(clientLog.find(", character_3 ", trackers), std::string::npos) << clientLog;
  EXPECT_NE(hostLog.find("Game: server runs worlds\\arena.wld"), std::string::npos) << hostLog;
  // The rovers found the arena's ground and walls by segment casts against its world models.
  unsigned landed = 0, rovers = 0, turns = 0;
  const size_t roverLine = hostLog.rfind("Game: rovers landed ");
  ASSERT_NE(roverLine, std::string::npos) << hostLog;
  ASSERT_EQ(std::sscanf(hostLog.c_str() + roverLine, "Game: rovers landed %u/%u, wall turns %u", &landed, &rovers,
                        &turns),
            3);
  EXPECT_EQ(rovers, 4u);
  EXPECT_EQ(landed, rovers);
  EXPECT_GE(turns, 1u);
  // The orbiters' positions reach a remote client only through the unreliable movement stream:
  // each of the 16 moves every frame, so each gets updates there.
  EXPECT_GE(MovementUpdatesApplied(clientLog), 16) << clientLog;

  const auto server = ObjectLines(hostLog, "server", "Game: server world frozen");
  const auto mirror = ObjectLines(clientLog, "mirror", "");
  // 16 orbiters, 16 drifters, 3 riders, 30 tumblers and 4 characters
  ASSERT_EQ(server.size(), 69u) << hostLog;
  constexpr size_t kRovers = 4;       // mirrored, but not in the server world's list
  constexpr size_t kDoorPillar = 1;  // likewise
  ASSERT_EQ(mirror.size(), server.size() + kArenaPillars.size() + kRovers + kDoorPillar) << clientLog;
  // The door pillar stands where the arena's collision data puts it (at the centre of its box).
  const auto doorPillar = mirror.find("door_pillar");
  ASSERT_NE(doorPillar, mirror.end()) << clientLog;
  const float doorPillarCentre[3] = {100.0f, 100.0f, 600.0f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(doorPillar->second.position[i], doorPillarCentre[i], 0.01);
  for (const auto& [name, s] : server) {
    SCOPED_TRACE(name);
    const auto found = mirror.find(name);
    ASSERT_NE(found, mirror.end());
    const ObjectLine& m = found->second;
    if (name.rfind("rider_", 0) == 0) {
      // An attached rider follows its parent on each side: on the client, the mirrored parent
      // with its compressed rotation, 5 units below the rider, so 3 degrees of rotation error
      // move the rider by up to about 0.26.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.position[i], s.position[i], 0.3);
    } else {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(m.position[i], s.position[i]);
    }
    // Remote clients get compressed rotations.
    EXPECT_LT(DegreesBetween(m.rotation, s.rotation), 3.0);
    EXPECT_EQ(m.flags, s.flags);
  }
  for (const ExpectedPillar& pillar : kArenaPillars) {
    SCOPED_TRACE(pillar.name);
    const auto found = mirror.find(pillar.name);
    ASSERT_NE(found, mirror.end());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(found->second.position[i], pillar.position[i], 0.01);
    EXPECT_LT(DegreesBetween(found->second.rotation, pillar.rotation), 3.0);
    EXPECT_EQ(found->second.flags, 0x11u);  // visible, in the quadtree
  }

  // The shells' messages across the two processes: the host's server shell writes to both
  // clients (its own and the joining one) and hears from both.
  const ServerReach serverReach = ServerReachOf(hostLog);
  const ClientReach hostClient = ClientReachOf(hostLog);
  const ClientReach joined = ClientReachOf(clientLog);
  ASSERT_TRUE(serverReach.found && hostClient.found && joined.found) << hostLog << clientLog;
  EXPECT_EQ(serverReach.sent, hostClient.received + joined.received);
  EXPECT_EQ(serverReach.received, hostClient.sent + joined.sent);
  EXPECT_GT(joined.keysPolled, 0u);
  const bool messagesRun = !Refused(hostLog + clientLog, "SendToClientOf") &&
                           !Refused(hostLog + clientLog, "SendToServer") &&
                           !Refused(hostLog + clientLog, "client CreateWriteMessage") &&
                           !Refused(hostLog + clientLog, "server CreateWriteMessage");
  if (messagesRun) {
    EXPECT_EQ(joined.received, kMessagesEachWay);
    EXPECT_EQ(joined.sent, kMessagesEachWay);
    EXPECT_EQ(serverReach.sent, 2 * kMessagesEachWay);
    EXPECT_EQ(serverReach.received, 2 * kMessagesEachWay);
  }
  if (!Refused(hostLog, "AttachObject")) {
    EXPECT_EQ(serverReach.attachments, 3u);
  }
  if (!Refused(hostLog, "SetPlayerPosition") && !Refused(hostLog, "AddPlayerOp")) {
    EXPECT_GE(serverReach.placed, 2u) << "each player is placed when it enters";
  }
  fs::remove_all(folder);
}

// A client that leaves takes its player with it: the host, which places every player each second,
// never places one whose client is gone (the engine would answer 60 for the freed player).
TEST(TwoProcessUdp, TheHostForgetsThePlayerOfAClientThatLeft) {
  const fs::path folder = fs::temp_directory_path() / ("qv-netleave-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string port = std::to_string(FreeUdpPort());
  const Process host = Start(folder, "host",
                             {"+Game.HostPort", port, "+Engine.Dev.MaxFPS", "100", "+Game.Headless.QuitAfterFrames",
                              "100000"});
  ASSERT_TRUE(WaitForText(host, "Game: hosting on UDP port " + port, std::chrono::seconds(60))) << ReadLog(host);
  const std::vector<std::string> join = {"+Game.ConnectTo", "127.0.0.1:" + port, "+Engine.Dev.MaxFPS", "100",
                                         "+Game.Headless.QuitAfterServerMessages"};

  // Each client ends on the host's messages, not on a count of its own frames, which says nothing
  // of how far the host has come.
  std::vector<std::string> first = join;
  first.push_back("1");
  const Process leaving = Start(folder, "leaving", first);
  ASSERT_EQ(WaitExit(leaving, std::chrono::seconds(120)), 0);
  // A message from the host's server shell: its player was in the host's list.
  ASSERT_GE(ClientReachOf(ReadLog(leaving)).received, 1u) << ReadLog(leaving);

  // The client that left told the host as it quit, before the second one sent anything; all 12 of
  // the host's messages to the second one span more than a second of the host's frames after it.
  std::vector<std::string> second = join;
  second.push_back(std::to_string(kMessagesEachWay));
  const Process staying = Start(folder, "staying", second);
  ASSERT_EQ(WaitExit(staying, std::chrono::seconds(180)), 0);
  ASSERT_EQ(ClientReachOf(ReadLog(staying)).received, kMessagesEachWay) << ReadLog(staying);
  kill(host.pid, SIGTERM);
  WaitExit(host, std::chrono::seconds(30));

  const std::string hostLog = ReadLog(host);
  EXPECT_NE(hostLog.find("Game: server reach: "), std::string::npos) << hostLog;
  EXPECT_EQ(hostLog.find("Game: SetPlayerPosition answered"), std::string::npos) << hostLog;
  fs::remove_all(folder);
}

// A client without a window that joined a server of another process has nothing left to play when
// that server is gone (killed here, so it says nothing; the link times out): it ends with its
// report and a non-zero exit code, instead of running on until someone kills it.
TEST(TwoProcessUdp, AClientWithoutAWindowWhoseServerIsGoneEndsWithItsReport) {
  const fs::path folder = fs::temp_directory_path() / ("qv-netgone-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string port = std::to_string(FreeUdpPort());
  const Process host = Start(folder, "host", {"+Game.HostPort", port, "+Engine.Dev.MaxFPS", "100"});
  ASSERT_TRUE(WaitForText(host, "Game: hosting on UDP port " + port, std::chrono::seconds(60))) << ReadLog(host);
  const Process client = Start(folder, "client", {"+Game.ConnectTo", "127.0.0.1:" + port, "+Engine.Dev.MaxFPS", "100"});
  ASSERT_TRUE(WaitForText(client, "Game: joining 127.0.0.1:" + port + ": connected (0)", std::chrono::seconds(60)))
      << ReadLog(client);
  kill(host.pid, SIGKILL);
  WaitExit(host, std::chrono::seconds(30));

  EXPECT_EQ(WaitExit(client, std::chrono::seconds(120)), 1);
  const std::string clientLog = ReadLog(client);
  EXPECT_NE(clientLog.find("Game: the server is gone; the run ends after "), std::string::npos) << clientLog;
  EXPECT_TRUE(ClientReachOf(clientLog).found) << clientLog;
  EXPECT_NE(clientLog.find("Game: client shell ends after "), std::string::npos) << clientLog;
  EXPECT_NE(clientLog.find(": The connection to the server was lost."), std::string::npos) << clientLog;
  fs::remove_all(folder);
}

// The "+" switch of the sample game's error path: the host's server shell fails on purpose; the
// host's own client shows the server's text, drops its link and quits; the joining process, which
// has no window and would otherwise run on, loses the server and ends with exit code 1.
TEST(TwoProcessUdp, AServerFailingOnPurposeShowsItsTextAndDropsTheLink) {
  const fs::path folder = fs::temp_directory_path() / ("qv-netfail-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string port = std::to_string(FreeUdpPort());

  const Process host = Start(folder, "host",
                             {"+Game.HostPort", port, "+Engine.Dev.MaxFPS", "100", "+Game.Headless.QuitAfterFrames",
                              "12000", "+Game.FailServer", "300", "+Game.FailServer.Players", "2"});
  ASSERT_TRUE(WaitForText(host, "Game: hosting on UDP port " + port, std::chrono::seconds(60))) << ReadLog(host);
  const Process client =
      Start(folder, "client", {"+Game.ConnectTo", "127.0.0.1:" + port, "+Engine.Dev.MaxFPS", "100"});

  // 300 server frames pass in 5 s on an idle machine, but a loaded one has been seen to take over
  // two minutes for them; the server waits for the joining player before it fails, however late
  // that player comes.
  EXPECT_EQ(WaitExit(host, std::chrono::seconds(200)), 0) << "the host quits on its own once its server failed";
  EXPECT_EQ(WaitExit(client, std::chrono::seconds(120)), 1);
  const std::string hostLog = ReadLog(host);
  const std::string clientLog = ReadLog(client);
  EXPECT_NE(hostLog.find("Game: server failing on purpose at frame "), std::string::npos) << hostLog;
  EXPECT_NE(hostLog.find("Game: disconnected (code 0): The sample server stopped on purpose at frame "),
            std::string::npos)
      << hostLog;
  EXPECT_NE(hostLog.find(" (Game.FailServer)"), std::string::npos) << hostLog;
  EXPECT_NE(hostLog.find("Game: the server failed; asking the engine to quit"), std::string::npos) << hostLog;
  EXPECT_NE(clientLog.find("Game: joining 127.0.0.1:" + port + ": connected (0)"), std::string::npos) << clientLog;
  EXPECT_NE(clientLog.find("Game: the server is gone; the run ends after "), std::string::npos) << clientLog;
  fs::remove_all(folder);
}

}  // namespace
