#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/gamemodule/ServerShell.h"
#include "engine/world/side/SideServices.h"
#include "tests/server/StubServerShell.h"

namespace qv {
namespace {

// Every activation of either shell, in order, with the side current at that moment.
std::vector<std::string> g_activations;

class FakeClientShell final : public IClientShell {
 public:
  void OnActivated() override { g_activations.push_back("client@" + std::to_string(GetCurrentSide())); }
  void Update() override {}
  int32_t OnEngineInitialized(DriverSettings*, const DeviceSettings*) override { return 0; }
  void OnEngineTerm() override {}
  void Reserved() override {}
  IClientInputHandler* GetInputHandler() override { return nullptr; }
  void OnDisconnected(uint32_t, const char16_t*) override {}
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnObjectRemoved(CEngineObject*) override {}
  void OnObjectMessage(CEngineObject*, CNetMessageRead*) override {}
  uint32_t QueryNetState() override { return 0; }
  void GetObjectClasses(const GameObjectClassDescriptor**, uint32_t*) override {}
  void OnWorldInfo(const char*, double) override {}
  void OnServerSignal() override {}
  void OnPreTerm() override {}
  void SetServerTime(double) override {}
  bool CanQuit() override { return true; }
  void OnVideoReleased() override {}
};

class FakeServerShell final : public test::StubServerShell {
 public:
  void OnActivated() override { g_activations.push_back("server@" + std::to_string(GetCurrentSide())); }
};

class SideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentSideForTest(kSideNone);
    SetClientSideShell(&client_);
    SetServerSideShell(&server_);
    g_activations.clear();
  }
  void TearDown() override {
    SetClientSideShell(nullptr);
    SetServerSideShell(nullptr);
    SetCurrentSideForTest(kSideNone);
  }
  FakeClientShell client_;
  FakeServerShell server_;
};

TEST_F(SideTest, SelectionActivatesTheShellEveryTime) {
  EXPECT_EQ(GetCurrentSide(), kSideNone);
  SelectClientSide();
  SelectClientSide();  // already current: activated again
  SelectServerSide();
  SelectServerSide();
  SelectClientSide();
  EXPECT_EQ(GetCurrentSide(), kSideClient);
  const std::vector<std::string> expected = {"client@1", "client@1", "server@2", "server@2", "client@1"};
  EXPECT_EQ(g_activations, expected);

  // Without a registered shell the side still switches.
  SetClientSideShell(nullptr);
  SetServerSideShell(nullptr);
  g_activations.clear();
  SelectServerSide();
  EXPECT_EQ(GetCurrentSide(), kSideServer);
  SelectClientSide();
  EXPECT_EQ(GetCurrentSide(), kSideClient);
  EXPECT_TRUE(g_activations.empty());
}

// Opens the scopes in order, each nested in the previous ('C' client, 'S' server, a digit a
// CSideScope of that side), then closes them innermost first, recording the side after each exit.
std::vector<int32_t> RunNested(const std::string& scopes, size_t index = 0) {
  if (index == scopes.size()) return {};
  std::vector<int32_t> after;
  {
    std::optional<CClientSideScope> client;
    std::optional<CServerSideScope> server;
    std::optional<CSideScope> side;
    const char s = scopes[index];
    if (s == 'C') {
      client.emplace();
    } else if (s == 'S') {
      server.emplace();
    } else {
      side.emplace(s - '0');
    }
    after = RunNested(scopes, index + 1);
  }
  after.push_back(GetCurrentSide());
  return after;
}

TEST_F(SideTest, ScopesRestoreAsTheirRulesSay) {
  struct Case {
    int32_t start;
    const char* scopes;              // outermost first
    std::vector<int32_t> afterExit;  // innermost exit first
    std::vector<std::string> activations;
  } cases[] = {
      // A client scope from side 0 leaves the client current.
      {0, "C", {1}, {"client@1"}},
      {1, "C", {1}, {"client@1"}},
      {2, "C", {2}, {"client@1", "server@2"}},
      // A server scope from side 0 leaves the server current; from 1 it gives the client back.
      {0, "S", {2}, {"server@2"}},
      {1, "S", {1}, {"server@2", "client@1"}},
      {2, "S", {2}, {"server@2"}},
      // Nested server and client scopes restore the outer side on exit.
      {1, "SC", {2, 1}, {"server@2", "client@1", "server@2", "client@1"}},
      {2, "CS", {1, 2}, {"client@1", "server@2", "client@1", "server@2"}},
      {0, "CS", {1, 1}, {"client@1", "server@2", "client@1"}},
      {0, "SC", {2, 2}, {"server@2", "client@1", "server@2"}},
      // CSideScope: restores only when the remembered side differs from the requested one.
      {1, "2", {1}, {"server@2", "client@1"}},
      {2, "2", {2}, {"server@2"}},
      {0, "1", {1}, {"client@1"}},
      {2, "0", {2}, {"server@2"}},  // selects nothing, then restores the remembered server
      {0, "3", {0}, {}},            // neither side is ever selected
      {1, "12", {1, 1}, {"client@1", "server@2", "client@1"}},
      {2, "1S2", {2, 1, 2}, {"client@1", "server@2", "server@2", "client@1", "server@2"}},
      {1, "C2C", {2, 1, 1}, {"client@1", "server@2", "client@1", "server@2", "client@1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + c.scopes);
    SetCurrentSideForTest(c.start);
    g_activations.clear();
    EXPECT_EQ(RunNested(c.scopes), c.afterExit);
    EXPECT_EQ(g_activations, c.activations);
  }
}

}  // namespace
}  // namespace qv
