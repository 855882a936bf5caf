/*
 * Keeps the server's client and player records from the arrival of a connection to its removal.
 * Both lists own their records through unique_ptr, so raw pointers handed out survive growth of
 * the lists and go stale only when the record is erased. IsClient and IsPlayer detect that by
 * comparing addresses, without touching the record. Clients are found by connection, players by
 * client plus index. Adding or removing a client also sets the flag that makes ReallocateRates
 * share the sending rate again.
 */
#include <algorithm>
#include <bitset>

#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/message/Message.h"
#include "engine/server/clients/ServerClients.h"

namespace qv {

CServerClients::CServerClients(IServerForClients& server) : server_(server) {}

CServerClients::~CServerClients() = default;

bool CServerClients::Send(CClientLink& client, CMessageWriter& writer, bool guaranteed) {
  if (client.connection == nullptr) return false;
  CMessageReader message(writer);
  return server_.SendToClient(client.connection, message, guaranteed);
}

// A null or already recorded connection is refused, so FindClient has at most one match and each
// record starts with a connection.
bool CServerClients::AddClient(CNetDriverConnection* connection, bool local) {
  if (connection == nullptr || FindClient(connection) != nullptr) return false;
  auto client = std::make_unique<CClientLink>(connection, local);
  // The row comes first, so a refused connection is sent nothing.
  const int32_t row = server_.ReplAddClient(*client);
  if (row < 0) return false;
  if (row >= kMaxClientRows) {
    server_.ReplRemoveClient(row);
    return false;
  }
  // Zero stamps count as sent long ago: once the clock is past 500 ms, every object is due for a
  // complete update to the new client.
  client->entries.assign(server_.GetClientCapacity(), ClientObjectEntry{});

  CMessageWriter version;
  WriteNetVersion(version, kEngineNetVersion, totalRate_);
  Send(*client, version, true);

  client->replicationRow = row;
  // The row is below 16 here, so the bit stays within the masks; row 3 gives 0x8.
  client->clientBit = uint32_t{1} << row;
  server_.MaskObjectClientBits();
  // The move below empties the unique_ptr but leaves the record at its address, so this reference
  // stays good for the callback.
  CClientLink& added = *client;
  clients_.push_back(std::move(client));
  reallocate_ = true;
  server_.OnClientAdded(added);
  return true;
}

void CServerClients::RemoveClient(CNetDriverConnection* connection) {
  CClientLink* client = FindClient(connection);
  if (client == nullptr) return;
  // The shell is told first, while the record, its row and its players still exist.
  server_.OnClientRemoved(*client);
  if (client->replicationRow >= 0) server_.ReplRemoveClient(client->replicationRow);
  client->replicationRow = -1;
  client->clientBit = 0;
  server_.MaskObjectClientBits();
  // Players the shell left behind would point at the freed record.
  std::erase_if(players_,
                [client](const std::unique_ptr<PlayerEntry>& player) { return player->client == client; });
  std::erase_if(clients_,
                [client](const std::unique_ptr<CClientLink>& entry) { return entry.get() == client; });
  reallocate_ = true;
}

// Ends because every pass erases the last record: its connection is not null and belongs to no
// other record.
void CServerClients::RemoveAllClients() {
  while (!clients_.empty()) RemoveClient(clients_.back()->connection);
}

CClientLink* CServerClients::FindClient(const CNetDriverConnection* connection) const {
  if (connection == nullptr) return nullptr;
  for (const auto& client : clients_) {
    if (client->connection == connection) return client.get();
  }
  return nullptr;
}

bool CServerClients::IsClient(const CClientLink* client) const {
  if (client == nullptr) return false;
  for (const auto& record : clients_)
    if (record.get() == client) return true;
  return false;
}

bool CServerClients::IsPlayer(const PlayerEntry* player) const {
  if (player == nullptr) return false;
  for (const auto& entry : players_)
    if (entry.get() == player) return true;
  return false;
}

PlayerEntry* CServerClients::AddPlayer(CClientLink* client, uint8_t index) {
  if (client == nullptr || FindPlayer(client, index) != nullptr) return nullptr;
  // One flag for each uint8_t value, so set cannot go out of range. With ids 0, 1 and 3 in use the
  // search below stops at 2.
  std::bitset<256> used;
  for (const auto& player : players_) used.set(player->id);
  uint32_t id = 0;
  while (id < kNoPlayerId && used.test(id)) ++id;
  // 255 tells the client "no id": refuse the player instead of handing it out.
  if (id >= kNoPlayerId) return nullptr;

  auto player = std::make_unique<PlayerEntry>();
  player->id = static_cast<uint8_t>(id);
  player->index = index;
  player->client = client;
  // Stays valid after the move, until RemovePlayer or RemoveClient erases the entry.
  PlayerEntry* added = player.get();
  players_.push_back(std::move(player));
  ++client->playerCount;

  CMessageWriter message;
  WriteClientId(message, added->id, client->local);
  Send(*client, message, true);
  return added;
}

void CServerClients::RemovePlayer(CClientLink* client, uint8_t index) {
  PlayerEntry* player = FindPlayer(client, index);
  if (player == nullptr) return;
  // playerCount has to match the client's entries in players_, because the rate shares are
  // weighted by it.
  --client->playerCount;
  std::erase_if(players_,
                [player](const std::unique_ptr<PlayerEntry>& entry) { return entry.get() == player; });
}

PlayerEntry* CServerClients::FindPlayer(const CClientLink* client, uint8_t index) const {
  for (const auto& player : players_) {
    if (player->client == client && player->index == index) return player.get();
  }
  return nullptr;
}

// Entries only grow, and resize keeps the stamps already recorded.
void CServerClients::GrowEntries() {
  const uint32_t capacity = server_.GetClientCapacity();
  for (const auto& client : clients_) {
    if (client->entries.size() < capacity) client->entries.resize(capacity, ClientObjectEntry{});
  }
}

}  // namespace qv
