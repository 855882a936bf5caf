/*
 * Checks the console variables and commands that act on a running net manager. Each test that
 * needs one builds a Side, which joins a manager, a fake driver, a listener and one remote
 * connection, then runs a command by name through the global console repository and looks at the
 * connection's custom windows or at the captured text. Commands find their manager through
 * process-wide state, so a Side has to be alive while a command runs. Console variables are just
 * as global, so a test that changes one sets it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/net/mgr/NetMgrConsole.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "modules/console/ConsoleVar.h"
#include "tests/net/mgr/NetMgrFakes.h"

namespace qv::test {
namespace {

// One manager of a role with one remote connection made by a fake driver.
struct Side {
  // The order of the steps matters. The factory goes in before a driver is asked for, so that type
  // 1 is a fake and not the engine's own kind, and the listener goes in before the offer, so that
  // the connection is accepted at once and not queued.
  explicit Side(NetMgrRole role) : manager(role, NoEnvironment()) {
    manager.SetDriverFactory([](uint32_t type, INetDriverOwner* owner) -> std::unique_ptr<CNetDriver> {
      return std::make_unique<FakeDriver>(type, owner);
    });
    manager.SetListener(&listener);
    driver = static_cast<FakeDriver*>(manager.FindOrCreateDriver(1));
    connection = driver->Offer().first;
  }
  // The listener is declared before the manager and so destroyed after it, which lets the manager
  // report removals right up to its end.
  ~Side() { manager.Shutdown(); }
  FakeListener listener;
  NetMgr manager;
  FakeDriver* driver = nullptr;
  FakeConnection* connection = nullptr;
};

// The arguments leave out the command name, so an empty list runs the command with a count of 0.
bool RunCommand(const char* name, std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  return GetConsoleRepository().Execute(name, static_cast<int>(argv.size()), argv.data());
}

std::string Joined(const std::vector<CConsoleOutputCapture::Line>& lines) {
  std::string text;
  for (const auto& line : lines) text += line.text + "\n";
  return text;
}

// Returns 0 when the connection has no custom windows; otherwise the capacity of the first window
// stands for them all.
uint32_t CustomCapacity(CNetDriverConnection* connection) {
  return connection->CustomWindows() == nullptr ? 0 : (*connection->CustomWindows())[0].GetCapacity();
}

TEST(NetMgrConsole, VariablesHaveTheirNamesDefaultsAndHelp) {
  struct Case {
    CConsoleVar* var;
    const char* name;
    const char* type;
    const char* help;
  };
  const Case cases[] = {
      {&g_netShowOnlineServiceAccess, "Net.ShowOnlineServiceAccess", "Bool",
       "Prints when the online provider is used"},
      {&g_netShowStats, "Net.ShowStats", "Bool", "When set, will call NetMgr::DisplayNetStats"},
      {&g_netShowConnStatsCustom, "NetworkStats.ShowConnStatsCustom", "Program",
       "Dump connection stats to console: ShowConnStatsCustom <history size>"},
      {&g_netBandMonTraceFreq, "Net.BandMon.Trace.Freq", "UInt",
       "Frequency in minutes that BandMon will dump summaries"},
      {&g_netBandMonActive, "Net.BandMon.Active", "Bool", "Activate/Deactivate Bandmon at runtime"},
      {&g_netBandMonFileIO, "Net.BandMon.FileIO", "Bool", "Activate/Deactivate Bandmon file writes"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.var->GetName(), c.name);
    EXPECT_STREQ(c.var->GetTypeName(), c.type) << c.name;
    EXPECT_STREQ(c.var->GetHelp(), c.help) << c.name;
  }
  // These defaults hold only while no earlier test in the same process has left a variable
  // changed.
  EXPECT_FALSE(g_netShowOnlineServiceAccess.Get());
  EXPECT_FALSE(g_netShowStats.Get());
  EXPECT_EQ(g_netBandMonTraceFreq.Get(), 0u);
  EXPECT_TRUE(g_netBandMonActive.Get());
  EXPECT_FALSE(g_netBandMonFileIO.Get());
}

TEST(NetMgrConsole, ShowConnStatsCustomClampsItsArgument) {
  Side client(NetMgrRole::kClient);
  struct Case {
    const char* argument;
    uint32_t capacity;  // 0: no custom windows
  };
  // Numbers are read as decimal up to the first other character: "12abc" gives 12, "010" gives 10
  // and not 8, and "0x20" stops at the x and gives 0. Results over 4096 become 4096, and zero or
  // less means no windows.
  const Case cases[] = {{"10", 10},          {"4096", 4096}, {"4097", 4096}, {"99999999999", 4096},
                        {"-5", 0},           {"0", 0},       {"12abc", 12},  {"abc", 0},
                        {"-99999999999", 0}, {" 7", 7},      {"0x20", 0},    {"010", 10}};
  for (const Case& c : cases) {
    // Starting from 3 entries makes a result of 0 meaningful: the command has to remove windows
    // that were there.
    client.connection->SetCustomHistory(3);
    EXPECT_TRUE(RunCommand("NetworkStats.ShowConnStatsCustom", {c.argument}));
    EXPECT_EQ(CustomCapacity(client.connection), c.capacity) << c.argument;
  }
}

TEST(NetMgrConsole, ShowConnStatsCustomWithoutArgumentPrintsTheUsage) {
  Side client(NetMgrRole::kClient);
  CConsoleOutputCapture capture;
  EXPECT_TRUE(RunCommand("NetworkStats.ShowConnStatsCustom", {}));  // the command was found
  const auto lines = capture.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Usage: ShowConnStatsCustom <history size>");
  EXPECT_EQ(CustomCapacity(client.connection), 0u);
}

// While both roles are live only the server's connection changes. When the inner scope ends the
// server is no longer found, and the same command reaches the client.
TEST(NetMgrConsole, ShowConnStatsCustomPrefersTheServer) {
  Side client(NetMgrRole::kClient);
  {
    Side server(NetMgrRole::kServer);
    EXPECT_EQ(NetMgr::GetLive(NetMgrRole::kServer), &server.manager);
    RunCommand("NetworkStats.ShowConnStatsCustom", {"33"});
    EXPECT_EQ(CustomCapacity(server.connection), 33u);
    EXPECT_EQ(CustomCapacity(client.connection), 0u);
  }
  EXPECT_EQ(NetMgr::GetLive(NetMgrRole::kServer), nullptr);
  RunCommand("NetworkStats.ShowConnStatsCustom", {"34"});
  EXPECT_EQ(CustomCapacity(client.connection), 34u);
}

TEST(NetMgrConsole, ShowStatsDisplaysEachRemoteConnectionWhenSet) {
  Side side(NetMgrRole::kServer);
  // Connections are numbered in the order of their offers: the Side's own is 0, this local one is
  // 1 and the slow one is 2. The expected lines below rely on those numbers.
  FakeConnection* local = side.driver->Offer(true).first;
  FakeConnection* slow = side.driver->Offer().first;
  side.connection->rtt = 1.0e9f;  // clamped to 9999
  side.connection->loss = 0.25f;  // shown as 25 (%)
  side.connection->sendRate = 800;
  slow->rtt = -3.0f;
  // A ratio that is not a number is printed as 0, as is the negative round trip time above.
  slow->loss = std::numeric_limits<float>::quiet_NaN();
  local->sendRate = 100;

  CConsoleOutputCapture capture;
  side.manager.Update();
  EXPECT_TRUE(capture.Take().empty());  // "Net.ShowStats" is off

  ASSERT_TRUE(RunCommand("Net.ShowStats", {"1"}));
  side.manager.Update();
  ASSERT_TRUE(RunCommand("Net.ShowStats", {"0"}));
  const std::string text = Joined(capture.Take());
  EXPECT_NE(text.find("     0  rtt 9999 loss 25 "), std::string::npos) << text;
  EXPECT_NE(text.find("     2  rtt 0 loss 0 "), std::string::npos) << text;
  EXPECT_EQ(text.find("     1  "), std::string::npos) << text;  // local connections have no line
  EXPECT_NE(text.find("local  1  "), std::string::npos) << text;
  EXPECT_NE(text.find("remote 2  "), std::string::npos) << text;
  EXPECT_NE(text.find("all    3  "), std::string::npos) << text;
  // The total takes in local traffic too: 800 + 100 + 0 = 900.
  EXPECT_NE(text.find("send 900"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::test
