// A peer that floods its connection through the real receive thread with datagrams full of tiny
// messages: what the connection holds for them stays within its cap, counted independently of the
// connection's own figures, and the connection closes.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/reliable/Reliable.h"
#include "engine/net/udpdriver/ConnectionlessPackets.h"
#include "tests/net/udpdriver/SimulatedNetworkSetup.h"

namespace qv {
namespace {

constexpr Ipv4Endpoint kServerEnd{0x7f000001, 27888};
constexpr Ipv4Endpoint kPeerEnd{0x7f000001, 5000};
constexpr uint64_t kCapBytes = 4u * 1024 * 1024;
constexpr int kFloodDatagrams = 40;

// A datagram as long as the receive buffer: one unreliable section of 1-bit messages.
std::vector<uint8_t> FloodDatagram() {
  CMessageWriter w;
  w.WriteBits(0, 4);  // no ack, ping, pong or reliable section
  w.WriteBits(1, 1);
  while (w.GetBitCount() + 9 <= (kUdpReceiveBufferSize - 1) * 8) {
    WriteLengthCode(1, w);
    w.WriteBits(1, 1);
  }
  return EncodeDatagram(w);
}

// Message memory in use anywhere: chunks and their blocks.
size_t MessageMemory() {
  return MessageChunk::BlocksInUse() * sizeof(MessageBlock) +
         (MessageChunk::ChunksCreated() - MessageChunk::ChunksOnFreeList()) * sizeof(MessageChunk);
}

TEST(UdpReceivedQueue, FloodOfTinyMessagesStaysWithinTheCap) {
  test::SimulatedNetworkSetup setup(43);
  test::FakeOwner owner(&setup.clock, &setup.network);
  auto server = std::make_unique<CUDPDriver>(&owner);
  ASSERT_TRUE(server->Init());
  server->SetDriverSettings(test::TestSettings());
  UdpDriverLimits limits;
  limits.connection.maxReceivedBytes = kCapBytes;
  server->SetLimits(limits);
  ASSERT_EQ(server->Host(kServerEnd.port, "127.0.0.1", 4), 0);

  std::unique_ptr<IDatagramSocket> peer = setup.network.CreateSocket();
  ASSERT_TRUE(peer->OpenAndBind(kPeerEnd));
  ConnectRequest request;
  request.protocol = test::TestProtocol();
  request.rate = 256000;
  request.connectionValue = 9;
  const std::vector<uint8_t> requestBytes = EncodeConnectRequest(request);
  peer->SendTo(requestBytes.data(), requestBytes.size(), kServerEnd);
  ASSERT_TRUE(setup.Settle({{kPeerEnd, kServerEnd}}, 1));
  server->Update();
  ASSERT_EQ(owner.added.size(), 1u);
  CUDPConnection* connection = test::AsUdp(owner.added[0]);

  const std::vector<uint8_t> flood = FloodDatagram();
  ASSERT_EQ(flood.size(), kUdpReceiveBufferSize);
  const size_t memoryBefore = MessageMemory();
  for (int i = 0; i < kFloodDatagrams; ++i) peer->SendTo(flood.data(), flood.size(), kServerEnd);
  ASSERT_TRUE(setup.Settle({{kPeerEnd, kServerEnd}}, 1));

  // Held for the queued messages: their readers and every buffer they keep alive.
  const size_t held = (MessageMemory() - memoryBefore) + connection->GetReceivedCount() * sizeof(CMessageReader);
  EXPECT_LE(held, kCapBytes);
  EXPECT_LE(connection->GetReceivedCost(), kCapBytes);
  EXPECT_GE(connection->GetReceivedCost(), held);  // the charge covers what is really held
  bool closing = false;
  uint32_t reason = 0;
  connection->GetCloseState(&closing, &reason);
  EXPECT_TRUE(closing);
  EXPECT_EQ(reason, kCloseReasonTooMuchData);

  server->Update();
  ASSERT_EQ(owner.removed.size(), 1u);
  EXPECT_EQ(owner.removed[0].second, kCloseReasonTooMuchData);
  EXPECT_EQ(server->GetConnectionCount(), 0u);
  EXPECT_LE(MessageMemory(), memoryBefore);  // all of it given back
  server.reset();
}

}  // namespace
}  // namespace qv
