// The session address that travels in net messages: the lobby's platform id, then the game
// server's platform id, 64 bits each (low half in the low bits). The provider writes it for
// INetOnlineService::EncodeSessionAddress / WriteSessionAddress and reads it back when a session
// source asks for the details of a session (INetOnlineService::QuerySessionDetails).
//
// Contract
// - ReadSessionAddress answers false, reads nothing and leaves both outputs as they were when the
//   message holds fewer than 128 bits from its position; the bits come from outside, so either id
//   may be anything (callers check OnlineId::IsValid / IsLobby before they use one).
// - Null outputs are allowed: the id is read and dropped.
//
// Threads: whichever thread owns the message (messages are used by one thread at a time).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"

namespace qv {

class CNetMessageRead;
class CNetMessageWrite;

inline constexpr uint32_t kSessionAddressBits = 128;

bool ReadSessionAddress(CNetMessageRead& message, OnlineId* lobby, OnlineId* server);
void WriteSessionAddress(CNetMessageWrite& message, const OnlineId& lobby, const OnlineId& server);

}  // namespace qv
