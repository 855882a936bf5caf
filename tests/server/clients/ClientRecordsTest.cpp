/*
 * Covers the records kept for clients and their players: who is accepted, which replication row,
 * client bit and player id each one gets, and what is released on removal. AddClient takes the
 * lowest free row of 16, sizes the entries to the server's capacity and sends the version message;
 * AddPlayer takes the lowest free id and sends it to the client. Removing a client drops its
 * players and frees its row for the next one. The fake server records the messages, callbacks and
 * row mask that the tests compare.
 */
#include <gtest/gtest.h>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/server/clients/ServerClients.h"
#include "tests/server/clients/FakeServer.h"

namespace qv {
namespace {

using test::FakeConnection;
using test::FakeServer;

TEST(ClientRecords, NewClientGetsVersionRowEntriesAndShellCall) {
  FakeServer server;
  server.capacity = 240;
  CServerClients clients(server);
  FakeConnection connection;
  // Set before the client joins, because the version message carries this rate as serverRate.
  clients.SetTotalRate(300000);
  ASSERT_TRUE(clients.AddClient(&connection, false));

  CClientLink* client = clients.FindClient(&connection);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->replicationRow, 0);
  EXPECT_EQ(client->clientBit, 1u);
  EXPECT_EQ(client->entries.size(), 240u);
  EXPECT_EQ(client->phase, kPhaseOutside);
  EXPECT_EQ(server.maskCalls, 1);
  ASSERT_EQ(server.added.size(), 1u);
  EXPECT_EQ(server.added[0], client);
  // A joining client changes how the total rate is shared, so adding one schedules a reallocation.
  EXPECT_TRUE(clients.IsRateReallocationScheduled());

  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_TRUE(server.sent[0].guaranteed);
  CMessageReader reader(server.sent[0].message);
  EXPECT_EQ(reader.ReadBits(kEngineMessageIdBits), kServerMsgNetVersion);
  NetVersionBody body;
  ASSERT_TRUE(ReadNetVersion(reader, &body));
  EXPECT_EQ(body.version, 7u);
  EXPECT_EQ(body.serverRate, 300000u);

  // The same connection is not taken twice.
  EXPECT_FALSE(clients.AddClient(&connection, false));
}

// Sixteen rows map to sixteen bits, so a seventeenth client must be turned away before it gets a
// row, a message or a callback.
TEST(ClientRecords, SeventeenthClientIsRefusedAndNeverTouchesTheMasks) {
  FakeServer server;
  CServerClients clients(server);
  std::vector<std::unique_ptr<FakeConnection>> connections;
  for (int i = 0; i < 17; ++i) connections.push_back(std::make_unique<FakeConnection>());
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(clients.AddClient(connections[i].get(), false)) << i;
  const size_t sentBefore = server.sent.size();
  const size_t addedBefore = server.added.size();

  EXPECT_FALSE(clients.AddClient(connections[16].get(), false));
  EXPECT_EQ(clients.FindClient(connections[16].get()), nullptr);
  EXPECT_EQ(clients.GetClients().size(), 16u);
  EXPECT_EQ(server.sent.size(), sentBefore);  // a refused connection hears nothing
  EXPECT_EQ(server.added.size(), addedBefore);
  uint32_t bits = 0;
  for (const auto& client : clients.GetClients()) {
    // Each bit must be new to the set gathered so far. Sixteen distinct bits from the lowest up
    // then give 0xFFFF.
    EXPECT_EQ(bits & client->clientBit, 0u);
    bits |= client->clientBit;
  }
  EXPECT_EQ(bits, 0xFFFFu);

  // A leaving client frees its row for the next one.
  clients.RemoveClient(connections[5].get());
  EXPECT_EQ(server.removed.size(), 1u);
  ASSERT_TRUE(clients.AddClient(connections[16].get(), false));
  // connections[5] joined sixth and held row 5, so the newcomer inherits bit 1 << 5.
  EXPECT_EQ(clients.FindClient(connections[16].get())->clientBit, 1u << 5);
}

TEST(ClientRecords, RemovingAClientDropsItsPlayersAndRow) {
  FakeServer server;
  CServerClients clients(server);
  FakeConnection a, b;
  clients.AddClient(&a, false);
  clients.AddClient(&b, false);
  clients.AddPlayer(clients.FindClient(&a), 0);
  clients.AddPlayer(clients.FindClient(&b), 0);
  // Deals with the reallocation scheduled by adding the clients, so that the flag checked further
  // down speaks for the removal.
  clients.ReallocateRates();

  clients.RemoveClient(&a);
  EXPECT_EQ(clients.FindClient(&a), nullptr);
  // The first client held bit 0x1 and the second holds 0x2; only the second remains.
  EXPECT_EQ(server.rowMask, 0x2u);
  ASSERT_EQ(clients.GetPlayers().size(), 1u);
  // The surviving player must belong to the second client, so removal picks players by their
  // owner.
  EXPECT_EQ(clients.GetPlayers()[0]->client, clients.FindClient(&b));
  EXPECT_TRUE(clients.IsRateReallocationScheduled());
  clients.RemoveClient(&a);  // unknown: nothing
  EXPECT_EQ(server.removed.size(), 1u);

  clients.RemoveAllClients();
  EXPECT_TRUE(clients.GetClients().empty());
  EXPECT_TRUE(clients.GetPlayers().empty());
  EXPECT_EQ(server.rowMask, 0u);
}

TEST(ClientRecords, GrowEntriesKeepsStampsAndZeroesNewEntries) {
  FakeServer server;
  CServerClients clients(server);
  FakeConnection connection;
  clients.AddClient(&connection, false);
  CClientLink* client = clients.FindClient(&connection);
  // Marks the last entry of the old range used here, so the growth to 240 has to carry its stamps
  // over.
  client->entries[199] = {5, 6};
  server.capacity = 240;
  clients.GrowEntries();
  ASSERT_EQ(client->entries.size(), 240u);
  EXPECT_EQ(client->entries[199].lastSent, 5u);
  // A zero stamp means never sent, so entries for new objects must not start with leftover values.
  EXPECT_EQ(client->entries[239].lastSent, 0u);
}

TEST(Players, IdsAreLowestFreeUniqueAndNever255) {
  FakeServer server;
  CServerClients clients(server);
  FakeConnection a, b;
  clients.AddClient(&a, true);
  clients.AddClient(&b, false);
  CClientLink* first = clients.FindClient(&a);
  CClientLink* second = clients.FindClient(&b);
  // Drops the version messages, so that sent[0] and sent[1] below are the two player messages.
  server.sent.clear();

  PlayerEntry* p0 = clients.AddPlayer(first, 0);
  ASSERT_NE(p0, nullptr);
  EXPECT_EQ(p0->id, 0);
  // An index is unique within its client, whereas ids are shared by all clients: index 0 of the
  // second client below gets id 1. The refused call sends nothing, as the count of two messages
  // shows.
  EXPECT_EQ(clients.AddPlayer(first, 0), nullptr);  // that index exists
  PlayerEntry* p1 = clients.AddPlayer(second, 0);
  EXPECT_EQ(p1->id, 1);
  EXPECT_EQ(first->playerCount, 1u);

  // Message 9: the id and the local flag, guaranteed.
  ASSERT_EQ(server.sent.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(server.sent[i].guaranteed);
    CMessageReader reader(server.sent[i].message);
    EXPECT_EQ(reader.ReadBits(kEngineMessageIdBits), kServerMsgClientId);
    ClientIdBody body;
    ASSERT_TRUE(ReadClientId(reader, &body));
    EXPECT_EQ(body.clientId, i);
    // Only the first client was added as local.
    EXPECT_EQ(body.local, i == 0);
  }

  clients.RemovePlayer(first, 0);
  EXPECT_EQ(first->playerCount, 0u);
  // Id 1 is still in use, so the search has to begin at the bottom rather than after the last id
  // given.
  EXPECT_EQ(clients.AddPlayer(first, 0)->id, 0);  // the lowest free id again

  // Fill ids 2..254; the next player is refused rather than given 255.
  for (int index = 1; index <= 253; ++index) {
    PlayerEntry* player = clients.AddPlayer(second, static_cast<uint8_t>(index));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->id, index + 1);
  }
  const size_t sentBefore = server.sent.size();
  // Index 254 is unused, so the refusal comes from the ids alone: 0 to 254 are all taken.
  EXPECT_EQ(clients.AddPlayer(second, 254), nullptr);
  EXPECT_EQ(server.sent.size(), sentBefore);
  EXPECT_EQ(second->playerCount, 254u);
  clients.RemovePlayer(second, 100);
  // Index 100 held id 101, now the only free one, so the new index 254 receives it.
  EXPECT_EQ(clients.AddPlayer(second, 254)->id, 101);
}

}  // namespace
}  // namespace qv
