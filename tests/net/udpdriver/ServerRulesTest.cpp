// The hosting side against hand-made peers: what a request, a repeat, a replacement, a stray
// datagram or a silent peer does to the server's connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/net/udpdriver/DriverFixture.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

class ServerRules : public test::UdpDriverFixture {
 protected:
  void SetUp() override { port = HostServer(8); }

  // A request from `peer` and the server's answer.
  ConnectReply Request(const test::RawPeer& peer, uint32_t value,
                       const Guid& protocol = test::TestProtocol()) {
    peer.SendRequest(port, protocol, value);
    ConnectReply reply;
    EXPECT_TRUE(peer.ReceiveReply(&reply, 2000));
    return reply;
  }

  // Waits until the receive thread has handled everything sent so far: a request from a fresh
  // peer is answered only after the datagrams queued before it.
  void Fence() {
    test::RawPeer fence;
    fence.SendRequest(port, test::OtherProtocolGuid(), 0);
    ConnectReply reply;
    ASSERT_TRUE(fence.ReceiveReply(&reply, 2000));
  }

  CUDPConnection* OnlyConnection() {
    server->Update();
    EXPECT_EQ(serverOwner.added.size(), 1u);
    return serverOwner.added.empty() ? nullptr : test::AsUdp(serverOwner.added.back());
  }

  static size_t Count(const std::vector<Bytes>& datagrams, const Bytes& wanted) {
    return static_cast<size_t>(std::count(datagrams.begin(), datagrams.end(), wanted));
  }

  uint16_t port = 0;
};

TEST_F(ServerRules, RepeatedRequestMakesNoSecondConnectionAndRepeatsTheReply) {
  test::RawPeer peer;
  EXPECT_TRUE(Request(peer, 41).accepted);
  // The first reply counts as lost: the client asks again and is told again.
  const ConnectReply again = Request(peer, 41);
  EXPECT_TRUE(again.accepted);
  EXPECT_EQ(server->GetConnectionCount(), 1u);
  server->Update();
  EXPECT_EQ(serverOwner.added.size(), 1u);
}

TEST_F(ServerRules, AnotherValueReplacesOnlyAConnectionSilentForMoreThan9999Ms) {
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 1).accepted);
  CUDPConnection* first = OnlyConnection();
  ASSERT_NE(first, nullptr);

  // Silent for exactly 9999 ms: the old connection holds, the request goes unanswered.
  clock.Advance(9999);
  peer.SendRequest(port, test::TestProtocol(), 2);
  Fence();
  server->Update();
  EXPECT_TRUE(serverOwner.removed.empty());

  clock.Advance(1);
  peer.SendRequest(port, test::TestProtocol(), 2);
  Fence();
  server->Update();
  ASSERT_EQ(serverOwner.removed.size(), 1u);
  EXPECT_EQ(serverOwner.removed[0].first, first);
  EXPECT_EQ(serverOwner.removed[0].second, kCloseReasonTimedOut);
  EXPECT_EQ(server->GetConnectionCount(), 0u);

  // The next request makes the new connection.
  EXPECT_TRUE(Request(peer, 2).accepted);
  server->Update();
  ASSERT_EQ(serverOwner.added.size(), 2u);
  EXPECT_EQ(test::AsUdp(serverOwner.added[1])->GetConnectionValue(), 2u);
}

TEST_F(ServerRules, RequestsMustBeWholeAndTheRateIsClampedUp) {
  test::RawPeer peer;
  // The bare magic, and a request one byte short: not requests, no answer, no slot.
  peer.Send({0x10, 0x7f, 0x33, 0x01}, port);
  Bytes cut = EncodeConnectRequest(ConnectRequest{test::TestProtocol(), 256000, 1});
  cut.pop_back();
  peer.Send(cut, port);
  Fence();
  EXPECT_EQ(server->GetConnectionCount(), 0u);
  EXPECT_TRUE(peer.Drain().empty());

  // Rate 0 is raised to the floor instead of pinning a connection that can never send.
  peer.SendRequest(port, test::TestProtocol(), 1, 0);
  ConnectReply reply;
  ASSERT_TRUE(peer.ReceiveReply(&reply, 2000));
  CUDPConnection* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetMaxRate(), kMinPeerRate);
}

TEST_F(ServerRules, MagicDatagramFromAPeerIsConnectionless) {
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 5).accepted);
  CUDPConnection* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  clock.Advance(500);
  // Begins with the magic: a connectionless packet, never given to the connection.
  peer.Send({0x10, 0x7f, 0x33, 0x01, 0x99, 0x42}, port);
  Fence();
  EXPECT_GE(connection->GetTimeSinceReceive(), 500u);
  EXPECT_EQ(server->GetUnconnectedPacketCount(), 0u);
  // Anything else from the peer reaches its connection (even with a bad checksum).
  peer.Send({0x00, 0x01, 0x02}, port);
  EXPECT_TRUE(test::WaitUntil([&] { return connection->GetTimeSinceReceive() == 0; }));
}

TEST_F(ServerRules, TimesOutAfter12sWithoutPongs) {
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 6).accepted);
  CUDPConnection* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  clock.Advance(11000);
  server->Update();
  server->Update();
  EXPECT_TRUE(serverOwner.removed.empty());
  clock.Advance(1001);
  server->Update();  // marks it timed out
  server->Update();  // closes it
  ASSERT_EQ(serverOwner.removed.size(), 1u);
  EXPECT_EQ(serverOwner.removed[0].first, connection);
  EXPECT_EQ(serverOwner.removed[0].second, kCloseReasonTimedOut);
  EXPECT_EQ(server->GetConnectionCount(), 0u);
}

TEST_F(ServerRules, FullServerAndWrongProtocolAreRefused) {
  server->Host(port, "127.0.0.1", 1);
  test::RawPeer first;
  test::RawPeer second;
  const ConnectReply other = Request(first, 1, test::OtherProtocolGuid());
  EXPECT_FALSE(other.accepted);
  EXPECT_FALSE(other.serverFull);
  EXPECT_TRUE(Request(first, 1).accepted);
  const ConnectReply full = Request(second, 2);
  EXPECT_FALSE(full.accepted);
  EXPECT_TRUE(full.serverFull);
  EXPECT_EQ(server->GetConnectionCount(), 1u);
}

TEST_F(ServerRules, NewConnectionsAreRateLimitedWithoutChangingAnswers) {
  UdpDriverLimits limits;
  limits.requests.perSourceBurst = 2;
  limits.requests.perSourceRefillMs = 1000;
  limits.requests.globalBurst = 100;
  server->SetLimits(limits);
  ASSERT_EQ(server->Host(port, "127.0.0.1", 8), 0);
  test::RawPeer a;
  test::RawPeer b;
  test::RawPeer c;
  EXPECT_TRUE(Request(a, 1).accepted);
  EXPECT_TRUE(Request(b, 1).accepted);
  // A third new connection from 127.0.0.1 within the second goes unanswered...
  c.SendRequest(port, test::TestProtocol(), 1);
  Fence();
  EXPECT_TRUE(c.Drain().empty());
  EXPECT_EQ(server->GetConnectionCount(), 2u);
  // ...and is accepted once a token is back, as a resend would be.
  clock.Advance(1000);
  EXPECT_TRUE(Request(c, 1).accepted);
}

TEST_F(ServerRules, UnconnectedPacketsAreCappedAndForwarded) {
  UdpDriverLimits limits;
  limits.unconnectedMaxPackets = 4;
  limits.unconnectedMaxBytes = 1000;
  server->SetLimits(limits);
  test::RawPeer stranger;
  for (uint8_t i = 0; i < 10; ++i) stranger.Send({i, 0xee}, port);
  Fence();
  EXPECT_EQ(server->GetUnconnectedPacketCount(), 4u);
  server->Update();
  ASSERT_EQ(serverOwner.online.packets.size(), 4u);
  for (uint8_t i = 0; i < 4; ++i) {
    const auto& packet = serverOwner.online.packets[i];
    EXPECT_EQ(packet.bytes, (Bytes{i, 0xee}));
    // 127.0.0.1, least significant byte first; the port in host order.
    EXPECT_EQ(Bytes(packet.address, packet.address + 4), (Bytes{1, 0, 0, 127}));
    EXPECT_EQ(packet.port, stranger.Port());
  }

  // The byte cap: two 400-byte packets fit, the third does not.
  for (int i = 0; i < 3; ++i) stranger.Send(Bytes(400, 0x55), port);
  Fence();
  EXPECT_EQ(server->GetUnconnectedPacketCount(), 2u);

  // Without a listener the queue is emptied, not forwarded.
  serverOwner.hasListener = false;
  server->Update();
  EXPECT_EQ(server->GetUnconnectedPacketCount(), 0u);
  EXPECT_EQ(serverOwner.online.packets.size(), 4u);
}

TEST_F(ServerRules, DisconnectNoticeGoesOutFourTimes100MsApart) {
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 7).accepted);
  CUDPConnection* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  peer.Drain();

  const Bytes notice = EncodeDisconnectNotice(9);
  server->CloseConnection(connection, 9);
  ASSERT_EQ(serverOwner.removed.size(), 1u);
  EXPECT_EQ(serverOwner.removed[0].second, 9u);
  EXPECT_EQ(server->GetConnectionCount(), 0u);

  std::vector<Bytes> received;
  auto copies = [&] {
    for (auto& bytes : peer.Drain()) received.push_back(bytes);
    return Count(received, notice);
  };
  EXPECT_TRUE(test::WaitUntil([&] { return copies() >= 1; }, 1000));
  EXPECT_EQ(copies(), 1u);
  const size_t expected[] = {1, 2, 2, 3, 3, 4, 4, 4};  // every 50 ms
  for (size_t step : expected) {
    clock.Advance(50);
    server->Update();
    EXPECT_TRUE(test::WaitUntil([&] { return copies() >= step; }, 1000));
    EXPECT_EQ(copies(), step);
  }
  EXPECT_EQ(server->GetPendingFarewellCount(), 0u);
}

TEST_F(ServerRules, RefusedByTheNetManagerIsClosedWithReason6) {
  serverOwner.addResult = AddConnectionResult::kRefused;
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 8).accepted);
  server->Update();
  ASSERT_EQ(serverOwner.added.size(), 1u);
  ASSERT_EQ(serverOwner.removed.size(), 1u);
  EXPECT_EQ(serverOwner.removed[0].first, serverOwner.added[0]);
  EXPECT_EQ(serverOwner.removed[0].second, kCloseReasonRefused);
  EXPECT_EQ(server->GetConnectionCount(), 0u);
  std::vector<Bytes> received;
  ASSERT_TRUE(test::WaitUntil([&] {
    for (auto& bytes : peer.Drain()) received.push_back(bytes);
    return Count(received, EncodeDisconnectNotice(kCloseReasonRefused)) == 1;
  }));
}

TEST_F(ServerRules, QueuedConnectionStaysAliveAndIsNotOfferedTwice) {
  serverOwner.addResult = AddConnectionResult::kQueued;
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 8).accepted);
  server->Update();
  server->Update();
  EXPECT_EQ(serverOwner.added.size(), 1u);
  EXPECT_TRUE(serverOwner.removed.empty());
  EXPECT_EQ(server->GetConnectionCount(), 1u);
}

TEST_F(ServerRules, OverlongDatagramsAreDropped) {
  test::RawPeer peer;
  peer.Send(Bytes(kUdpReceiveBufferSize + 1, 0x42), port);
  Fence();
  EXPECT_EQ(server->GetTruncatedDrops(), 1u);
  EXPECT_EQ(server->GetUnconnectedPacketCount(), 0u);
}

TEST_F(ServerRules, ShutdownTellsEveryPeerAndStopsTheThread) {
  test::RawPeer peer;
  ASSERT_TRUE(Request(peer, 3).accepted);
  CUDPConnection* connection = OnlyConnection();
  server->Shutdown();
  EXPECT_FALSE(server->IsReceiveThreadRunning());
  ASSERT_EQ(serverOwner.removed.size(), 1u);
  EXPECT_EQ(serverOwner.removed[0].first, connection);
  EXPECT_EQ(serverOwner.removed[0].second, kCloseReasonDriverClosing);
  // All four copies leave before the socket closes.
  std::vector<Bytes> received;
  EXPECT_TRUE(test::WaitUntil([&] {
    for (auto& bytes : peer.Drain()) received.push_back(bytes);
    return Count(received, EncodeDisconnectNotice(kCloseReasonDriverClosing)) == 4;
  }));
}

}  // namespace
}  // namespace qv
