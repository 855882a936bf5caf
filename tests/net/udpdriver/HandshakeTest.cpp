/*
 * Runs the connect handshake over real loopback sockets and checks the result code, the
 * connections left on each side and what the owners were told. Connect blocks the test thread and
 * calls the owner's pump hook while it waits; the hook moves the virtual clock, so resends and
 * timeouts come quickly while replies still travel in real time through the receive threads. A
 * table covers the outcomes of one attempt, and separate tests cover timing, stray replies, full
 * servers, the owner's answers and default ports. The hosting side reports its connection to its
 * owner only once Update runs.
 */
#include <gtest/gtest.h>

#include "tests/net/udpdriver/DriverFixture.h"

namespace qv {
namespace {

using test::UdpDriverFixture;

// Makes socket creation fail on demand by returning null, which Connect has to report as
// kConnectNoSocket.
class NoSockets final : public IDatagramSocketFactory {
 public:
  std::unique_ptr<IDatagramSocket> CreateSocket() override { return nullptr; }
};

// With kNone nothing is bound to the port, with kSilent a bound socket never answers, and kFull is
// a host whose maximum is zero connections.
enum class Server { kNone, kSilent, kSameProtocol, kOtherProtocol, kFull };
enum class Client { kPlain, kProgressCancels, kQuitRequested, kNoSocket };

struct HandshakeCase {
  const char* name;
  const char* address;  // "{}" becomes the server's port
  Server server;
  Client client;
  int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }

class HandshakeOutcome : public UdpDriverFixture, public ::testing::WithParamInterface<HandshakeCase> {};

// Returning false from a progress callback ends the handshake with kConnectCancelled.
bool CancelAtOnce(void*) { return false; }

// Sets up the server side a case asks for, picks the driver and hooks for the client side, then
// makes one blocking Connect call and compares its code. Only a successful case may leave a
// connection behind, and it must carry the value 77 to both ends.
TEST_P(HandshakeOutcome, ResultCode) {
  const HandshakeCase& c = GetParam();
  // Declared before the override, so the table is destroyed after it and outlives its use.
  test::StubResolver names({{"gameserver", test::kLoopback}});
  ScopedHostResolverOverride resolver(names);

  uint16_t port = test::FreePort();
  // Lives outside the switch so that the socket stays bound until Connect has returned.
  std::unique_ptr<test::RawPeer> silent;
  switch (c.server) {
    case Server::kNone:
      break;
    case Server::kSilent:
      silent = std::make_unique<test::RawPeer>();
      port = silent->Port();
      break;
    case Server::kSameProtocol:
      port = HostServer(4);
      break;
    case Server::kOtherProtocol:
      // Replaces the settings the fixture gave the server, and does so before hosting, so that the
      // first request already meets the other protocol.
      server->SetDriverSettings(test::OtherSettings());
      port = HostServer(4);
      break;
    case Server::kFull:
      port = HostServer(0);
      break;
  }

  NoSockets noSockets;
  // The owner comes before its driver because the driver, destroyed first, may still call it while
  // closing.
  test::FakeOwner failingOwner(&clock, &noSockets);
  CUDPDriver failing(&failingOwner);
  CUDPDriver* driver = c.client == Client::kNoSocket ? &failing : client.get();
  ConnectProgressCallback progress = c.client == Client::kProgressCancels ? &CancelAtOnce : nullptr;
  if (c.client == Client::kQuitRequested) clientOwner.hooks.quitRequested = [] { return true; };

  std::string address = c.address;
  // With port 4000, "gameserver:{}" becomes "gameserver:4000". Texts without the marker pass
  // unchanged, which lets the malformed addresses reach Connect exactly as written.
  if (auto at = address.find("{}"); at != std::string::npos) address.replace(at, 2, std::to_string(port));
  EXPECT_EQ(driver->Connect(address.c_str(), progress, 77, nullptr), c.expected);

  if (c.expected == kConnectOk) {
    EXPECT_EQ(client->GetConnectionCount(), 1u);
    ASSERT_EQ(clientOwner.added.size(), 1u);
    EXPECT_EQ(test::AsUdp(clientOwner.added[0])->GetPeer(), (Ipv4Endpoint{test::kLoopback, port}));
    EXPECT_EQ(test::AsUdp(clientOwner.added[0])->GetConnectionValue(), 77u);
    // The server hands its side to its net manager on its next main-thread step.
    server->Update();
    ASSERT_EQ(serverOwner.added.size(), 1u);
    EXPECT_EQ(test::AsUdp(serverOwner.added[0])->GetConnectionValue(), 77u);
  } else {
    EXPECT_EQ(client->GetConnectionCount(), 0u);
    EXPECT_TRUE(clientOwner.added.empty());
  }
}

// Silence gives the same code whether a socket is bound to the port or not. The port cases sit at
// the edges of the 16-bit range: 0 is refused, and so is 65536, one above the largest port. Names
// must be unique and alphanumeric, since they become test names.
const HandshakeCase kCases[] = {
    {"Connected", "127.0.0.1:{}", Server::kSameProtocol, Client::kPlain, kConnectOk},
    {"ConnectedByName", "gameserver:{}", Server::kSameProtocol, Client::kPlain, kConnectOk},
    {"CancelledByProgress", "127.0.0.1:{}", Server::kSilent, Client::kProgressCancels, kConnectCancelled},
    {"CancelledByQuit", "127.0.0.1:{}", Server::kSilent, Client::kQuitRequested, kConnectCancelled},
    {"ProtocolDiffers", "127.0.0.1:{}", Server::kOtherProtocol, Client::kPlain, kConnectProtocolDiffers},
    {"MaximumZeroIsFull", "127.0.0.1:{}", Server::kFull, Client::kPlain, kConnectServerFull},
    {"NoServer", "127.0.0.1:{}", Server::kSilent, Client::kPlain, kConnectNoReply},
    {"NobodyListening", "127.0.0.1:{}", Server::kNone, Client::kPlain, kConnectNoReply},
    {"NotAnAddress", "no such host!", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"UnresolvableName", "nowhere.invalid:4000", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"EmptyText", "", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"PortZero", "127.0.0.1:0", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"PortMissingAfterColon", "127.0.0.1:", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"PortTooLarge", "127.0.0.1:65536", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"PortNotANumber", "127.0.0.1:http", Server::kNone, Client::kPlain, kConnectBadAddress},
    {"NoSocket", "127.0.0.1:{}", Server::kNone, Client::kNoSocket, kConnectNoSocket},
};

// Names each run after its case, as in Table/HandshakeOutcome.ResultCode/Connected, instead of by
// its index.
INSTANTIATE_TEST_SUITE_P(Table, HandshakeOutcome, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpDriverFixture, ConnectWithNullTextIsBadAddress) {
  EXPECT_EQ(client->Connect(nullptr, nullptr, 1, nullptr), kConnectBadAddress);
}

struct ProgressCount {
  int calls = 0;
};

bool CountProgress(void* user) {
  ++static_cast<ProgressCount*>(user)->calls;
  return true;
}

// The whole wait passes on the virtual clock in steps of 50 ms. It starts 4096 ms before the
// 32-bit wrap, so resends and the final deadline must be computed with wrapping differences.
TEST_F(UdpDriverFixture, NoReplyResendsEvery300MsAndGivesUpAfter10s) {
  test::RawPeer silent;
  ProgressCount progress;
  EXPECT_EQ(client->Connect(At(silent.Port()).c_str(), &CountProgress, 5, &progress), kConnectNoReply);
  // Requests at 0, 300, ..., 9900 ms; progress at 50, 100, ..., 9950 ms.
  const auto requests = silent.Drain();
  // 9900 / 300 = 33 intervals, plus the request sent at once, makes 34. They waited unread in the
  // peer's socket until now.
  EXPECT_EQ(requests.size(), 34u);
  for (const auto& bytes : requests) {
    ConnectRequest request;
    ASSERT_TRUE(DecodeConnectRequest(bytes.data(), bytes.size(), &request));
    EXPECT_EQ(request.protocol, test::TestProtocol());
    EXPECT_EQ(request.rate, kDefaultRequestRate);
    EXPECT_EQ(request.connectionValue, 5u);
  }
  // 9950 / 50 = 199 calls. The 200th pump brings the clock to 10000 ms, where the timeout is taken
  // before progress is reported again.
  EXPECT_EQ(progress.calls, 199);
  EXPECT_EQ(pumps, 200);
  // The socket stays open and its thread runs on after a failed handshake.
  EXPECT_TRUE(client->IsReceiveThreadRunning());
}

TEST_F(UdpDriverFixture, RepliesFromAnyOtherAddressAreIgnored) {
  test::RawPeer realServer;
  test::RawPeer rogue;
  int step = 0;
  clientOwner.hooks.pumpAndDispatch = [&] {
    clock.Advance(test::kPumpStepMs);
    Ipv4Endpoint local;
    // The client's port is known only once Connect has opened the socket, so it is read inside the
    // hook. A failed ASSERT here leaves just the lambda, not the test.
    ASSERT_TRUE(client->GetLocalEndpoint(&local));
    if (++step == 1) {
      // A stranger races the server with a refusal and an acceptance.
      rogue.Send(EncodeConnectReply(ConnectReply{false, true}), local.port);
      rogue.Send(EncodeConnectReply(ConnectReply{true, false}), local.port);
    } else if (step == 4) {
      // By the fourth step, at 200 ms, the stray replies were sent well ahead of the real one.
      realServer.Send(EncodeConnectReply(ConnectReply{true, false}), local.port);
    }
  };
  EXPECT_EQ(client->Connect(At(realServer.Port()).c_str(), nullptr, 9, nullptr), kConnectOk);
  ASSERT_EQ(clientOwner.added.size(), 1u);
  EXPECT_EQ(test::AsUdp(clientOwner.added[0])->GetPeer(), realServer.Endpoint());
}

TEST_F(UdpDriverFixture, FullServerRefusesTheNextClient) {
  const uint16_t port = HostServer(1);
  EXPECT_EQ(client->Connect(At(port).c_str(), nullptr, 1, nullptr), kConnectOk);
  test::FakeOwner secondOwner(&clock);
  // The copied hook still captures the fixture, so the second driver's wait advances the same
  // clock that the server uses.
  secondOwner.hooks = clientOwner.hooks;
  CUDPDriver second(&secondOwner);
  second.Init();
  second.SetDriverSettings(test::TestSettings());
  EXPECT_EQ(second.Connect(At(port).c_str(), nullptr, 2, nullptr), kConnectServerFull);
  // A refused client's socket is closed.
  EXPECT_FALSE(second.IsReceiveThreadRunning());
  // The refusal must leave the first client's connection in place.
  EXPECT_EQ(server->GetConnectionCount(), 1u);
}

TEST_F(UdpDriverFixture, HostingAPortInUseFails) {
  const uint16_t port = HostServer(4);
  test::FakeOwner otherOwner(&clock);
  CUDPDriver other(&otherOwner);
  other.Init();
  EXPECT_EQ(other.Host(port, "127.0.0.1", 4), kHostBindFailed);
  EXPECT_EQ(other.Host(port, "", 4), kHostBindFailed);
  EXPECT_EQ(other.Host(port, "not an address", 4), kHostBindFailed);
}

// A refusal by the client's own owner does not end the handshake. The driver drops the connection,
// keeps resending and offers a new one on the next accepted reply, until the 10 s run out.
TEST_F(UdpDriverFixture, RefusedByTheNetManagerKeepsWaitingThenTimesOut) {
  const uint16_t port = HostServer(4);
  clientOwner.addResult = AddConnectionResult::kRefused;
  // The server, meanwhile, answers the repeated requests from its one existing connection, which
  // is why its count stays at 1. The number of offers depends on real thread timing, so the test
  // sets only a lower bound.
  EXPECT_EQ(client->Connect(At(port).c_str(), nullptr, 3, nullptr), kConnectNoReply);
  // Every resent request got the accepted reply again, and every offer was refused.
  EXPECT_GE(clientOwner.added.size(), 2u);
  EXPECT_EQ(client->GetConnectionCount(), 0u);
  EXPECT_EQ(server->GetConnectionCount(), 1u);
}

// A queued connection counts as success for Connect, and the driver goes on holding it. The owner
// therefore has a pointer that dies with the driver and must hear of the removal once, with the
// closing reason.
TEST_F(UdpDriverFixture, QueuedByTheNetManagerStaysWithTheDriver) {
  const uint16_t port = HostServer(4);
  clientOwner.addResult = AddConnectionResult::kQueued;
  EXPECT_EQ(client->Connect(At(port).c_str(), nullptr, 3, nullptr), kConnectOk);
  EXPECT_EQ(client->GetConnectionCount(), 1u);
  ASSERT_EQ(clientOwner.added.size(), 1u);
  // When the driver goes, the net manager is told, so its queue never holds a dead connection.
  client->Shutdown();
  ASSERT_EQ(clientOwner.removed.size(), 1u);
  EXPECT_EQ(clientOwner.removed[0].first, clientOwner.added[0]);
  EXPECT_EQ(clientOwner.removed[0].second, kCloseReasonDriverClosing);
}

// Fixed ports: these run in the private network namespace only.
TEST_F(UdpDriverFixture, DefaultPortAndNamedHosts) {
  QV_REQUIRE_PRIVATE_NETWORK();
  test::StubResolver names({{"gameserver", test::kLoopback}, {"9lives", test::kLoopback}});
  ScopedHostResolverOverride resolver(names);

  // Port 0 selects the default port when hosting, whereas ":0" in a connect address is refused. An
  // address with no colon also gets the default port, so the two sides meet.
  ASSERT_EQ(server->Host(0, "", 4), 0);
  Ipv4Endpoint local;
  ASSERT_TRUE(server->GetLocalEndpoint(&local));
  EXPECT_EQ(local.port, kDefaultUdpPort);
  EXPECT_EQ(client->Connect("127.0.0.1", nullptr, 1, nullptr), kConnectOk);
  EXPECT_EQ(test::AsUdp(clientOwner.added.back())->GetPeer().port, kDefaultUdpPort);

  // Hosting again moves the same driver to another port without a Shutdown in between.
  ASSERT_EQ(server->Host(4000, "127.0.0.1", 4), 0);
  EXPECT_EQ(client->Connect("gameserver:4000", nullptr, 2, nullptr), kConnectOk);
  // The owner's list grows with each connect, so the newest connection is at the back.
  EXPECT_EQ(test::AsUdp(clientOwner.added.back())->GetPeer(), (Ipv4Endpoint{test::kLoopback, 4000}));
  // A name that begins with a digit is still a name.
  EXPECT_EQ(client->Connect("9lives:4000", nullptr, 3, nullptr), kConnectOk);
  EXPECT_EQ(test::AsUdp(clientOwner.added.back())->GetPeer(), (Ipv4Endpoint{test::kLoopback, 4000}));
}

}  // namespace
}  // namespace qv
