/*
 * Drains the net manager's messages and routes each by its leading id to a handler in the side's
 * table. The handler goes on with the same reader, just past the id. Too short or unhandled
 * messages are skipped, while a non-zero answer ends the loop before another message is fetched.
 */
#include "engine/net/driver/NetDriver.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/mgr/NetMgr.h"

namespace qv {

bool ServerMessageSource::IsLocal() const { return connection != nullptr && connection->IsLocal(); }

int32_t DispatchServerMessages(NetMgr& netMgr, const ClientMessageTable& table) {
  CMessageReader message;
  CNetDriverConnection* connection = nullptr;
  while (netMgr.ReceiveMessage(&message, &connection)) {
    if (message.GetLength() < kEngineMessageIdBits) continue;
    // The 4-bit id is at most 15, so it cannot index outside the 256 entries.
    const ClientMessageHandler handler = table.handlers[message.ReadBits(kEngineMessageIdBits)];
    if (handler == nullptr) continue;
    if (const int32_t result = handler(table.owner, message); result != 0) return result;
  }
  return 0;
}

int32_t DispatchClientMessages(NetMgr& netMgr, const ServerMessageTable& table) {
  CMessageReader message;
  CNetDriverConnection* connection = nullptr;
  while (netMgr.ReceiveMessage(&message, &connection)) {
    if (message.GetLength() < kEngineMessageIdBits) continue;
    const ServerMessageHandler handler = table.handlers[message.ReadBits(kEngineMessageIdBits)];
    if (handler == nullptr) continue;
    ServerMessageSource source;
    source.connection = connection;
    // Looked up for each message, since an earlier handler may have changed the client records.
    source.client = table.findClient != nullptr ? table.findClient(table.lookupOwner, connection) : nullptr;
    if (const int32_t result = handler(table.owner, source, message); result != 0) return result;
  }
  return 0;
}

}  // namespace qv
