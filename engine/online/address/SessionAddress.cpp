// Session addresses in net messages (SessionAddress.h).
#include "engine/online/address/SessionAddress.h"

#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"

namespace qv {

bool ReadSessionAddress(CNetMessageRead& message, OnlineId* lobby, OnlineId* server) {
  // Checked before reading: a short message would otherwise give zero-filled ids that look read.
  if (message.BitsLeft() < kSessionAddressBits) return false;
  const OnlineId lobbyId = OnlineId::FromU64(message.ReadBits64(64));
  const OnlineId serverId = OnlineId::FromU64(message.ReadBits64(64));
  if (lobby != nullptr) *lobby = lobbyId;
  if (server != nullptr) *server = serverId;
  return true;
}

void WriteSessionAddress(CNetMessageWrite& message, const OnlineId& lobby, const OnlineId& server) {
  message.WriteBits64(lobby.low, lobby.high, 64);
  message.WriteBits64(server.low, server.high, 64);
}

}  // namespace qv
