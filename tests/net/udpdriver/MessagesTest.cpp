/*
 * Runs a client and a server driver against each other to check message delivery and closing. Each
 * test hosts, connects the client, and takes the two ends' connection pointers from what the
 * owners recorded in added. PumpUntil repeats a condition until it holds, because the server's
 * side shows up later than the client's Connect returns. MakeMessage and IsMessage form a pair, so
 * a message's content can be checked from its tag and word count alone.
 */
#include <gtest/gtest.h>

#include "engine/net/message/Message.h"
#include "tests/net/udpdriver/DriverFixture.h"

namespace qv {
namespace {

// Writes the tag and then `words` more words of tag ^ i, so a lost, swapped or shifted word shows.
// MakeMessage(102, 700) is 701 words, or 2804 bytes.
CMessageReader MakeMessage(uint32_t tag, uint32_t words) {
  CMessageWriter writer;
  writer.WriteBits(tag, 32);
  for (uint32_t i = 0; i < words; ++i) writer.WriteBits(tag ^ i, 32);
  return CMessageReader(writer);
}

// The message is taken by value, so reading uses up the copy and the caller can test the same
// element again. The length is compared first, so the reads stay within the message.
bool IsMessage(CMessageReader message, uint32_t tag, uint32_t words) {
  if (message.GetLength() != 32 * (words + 1) || message.ReadBits(32) != tag) return false;
  for (uint32_t i = 0; i < words; ++i) {
    if (message.ReadBits(32) != (tag ^ i)) return false;
  }
  return true;
}

class Messages : public test::UdpDriverFixture {};

TEST_F(Messages, BothWaysReliableAndUnreliable) {
  const uint16_t port = HostServer(4);
  ASSERT_EQ(client->Connect(At(port).c_str(), nullptr, 12, nullptr), kConnectOk);
  CNetDriverConnection* toServer = clientOwner.added.at(0);
  ASSERT_TRUE(PumpUntil([&] { return !serverOwner.added.empty(); }));
  CNetDriverConnection* toClient = serverOwner.added.at(0);

  // Reliable messages arrive whole and in order, also one that needs several datagrams.
  const uint32_t sizes[] = {0, 3, 700, 5};
  for (uint32_t i = 0; i < 4; ++i)
    ASSERT_TRUE(client->SendMessage(MakeMessage(100 + i, sizes[i]), toServer, true));
  ASSERT_TRUE(server->SendMessage(MakeMessage(200, 10), toClient, true));
  ASSERT_TRUE(server->SendMessage(MakeMessage(300, 1), toClient, false));

  std::vector<CMessageReader> atServer;
  std::vector<CMessageReader> atClient;
  ASSERT_TRUE(PumpUntil([&] {
    CMessageReader message;
    CNetDriverConnection* from = nullptr;
    while (server->ReceiveMessage(&message, &from)) {
      EXPECT_EQ(from, toClient);
      atServer.push_back(message);
    }
    while (client->ReceiveMessage(&message, &from)) {
      EXPECT_EQ(from, toServer);
      atClient.push_back(message);
    }
    // The pump may stop as soon as enough has arrived; the exact size checks below then catch a
    // surplus message.
    return atServer.size() >= 4 && atClient.size() >= 2;
  }));
  ASSERT_EQ(atServer.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(IsMessage(atServer[i], 100 + i, sizes[i])) << i;
  ASSERT_EQ(atClient.size(), 2u);
  // The unreliable one may overtake the reliable one; both arrive once.
  const bool inOrder = IsMessage(atClient[0], 200, 10);
  // If message 200 is not first, it must be second and 300 first, so each index is checked once in
  // either order.
  EXPECT_TRUE(IsMessage(atClient[inOrder ? 0 : 1], 200, 10));
  EXPECT_TRUE(IsMessage(atClient[inOrder ? 1 : 0], 300, 1));
}

TEST_F(Messages, SendingNeedsALiveConnectionOfThisDriver) {
  const uint16_t port = HostServer(4);
  ASSERT_EQ(client->Connect(At(port).c_str(), nullptr, 12, nullptr), kConnectOk);
  CNetDriverConnection* connection = clientOwner.added.at(0);
  EXPECT_FALSE(client->SendMessage(MakeMessage(1, 0), nullptr, true));
  // This connection belongs to the client driver, so the server must refuse it.
  EXPECT_FALSE(server->SendMessage(MakeMessage(1, 0), connection, true));
  client->CloseConnection(connection, 5);
  EXPECT_FALSE(client->SendMessage(MakeMessage(1, 0), connection, true));
  // A second close of the same connection is ignored.
  client->CloseConnection(connection, 5);
  EXPECT_EQ(clientOwner.removed.size(), 1u);
}

TEST_F(Messages, PeersDisconnectNoticeClosesTheServersSide) {
  const uint16_t port = HostServer(4);
  ASSERT_EQ(client->Connect(At(port).c_str(), nullptr, 12, nullptr), kConnectOk);
  ASSERT_TRUE(PumpUntil([&] { return !serverOwner.added.empty(); }));
  client->CloseConnection(clientOwner.added.at(0), 42);
  ASSERT_TRUE(PumpUntil([&] { return !serverOwner.removed.empty(); }));
  EXPECT_EQ(serverOwner.removed[0].first, serverOwner.added[0]);
  EXPECT_EQ(serverOwner.removed[0].second, 42u);
}

}  // namespace
}  // namespace qv
