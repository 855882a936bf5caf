/*
 * Runs the peer-to-peer link to one user over the online service. Open stores the user and sends a
 * short request on its own channel, Send and Receive then carry packets on the caller's channel,
 * and Close forgets the user. Without an online service the methods do no traffic.
 */
#include "engine/net/mesh/connection/NetConnection.h"

namespace qv {

namespace {

constexpr char kOpenRequest[] = "InitConnectRequest";
// sizeof counts the terminating 0, so 19 - 1 leaves 18 bytes.
constexpr uint32_t kOpenRequestBytes = sizeof kOpenRequest - 1;  // no terminator on the wire
static_assert(kOpenRequestBytes == 18);

}  // namespace

void CP2PPeer::Open(OnlineId peer) {
  peer_ = peer;
  if (online_ == nullptr || !peer_.IsValid()) return;
  online_->SendP2PPacketToUser(peer_, kOpenRequest, kOpenRequestBytes, P2PSendType::kUnreliableNoDelay,
                               kMeshOpenRequestChannel);
}

bool CP2PPeer::IsSessionUsable() {
  if (online_ == nullptr) return false;
  // The local user counts as usable without asking for a session state.
  if (peer_.IsValid() && peer_.Equals(online_->GetLocalUserId())) return true;
  P2PSessionState state;
  online_->GetP2PSessionState(peer_, &state);
  if (!state.active && !state.connecting) return false;
  return state.error != 1 && state.error != 2;
}

// This is not the inverse of IsSessionUsable, which looks at errors 1 and 2: an active session
// with error 3 answers true to both.
bool CP2PPeer::IsSessionFailed() {
  if (online_ == nullptr) return false;
  P2PSessionState state;
  if (!online_->GetP2PSessionState(peer_, &state)) return false;
  return state.error == 3 || state.error == 4;
}

void CP2PPeer::Close(int32_t channel) {
  if (online_ != nullptr && peer_.IsValid()) online_->CloseP2PChannelWithUser(peer_, channel);
  // Clearing the id makes a second Close do nothing.
  peer_ = OnlineId{};
}

// The result is true whatever the service answers, so it says nothing about delivery.
bool CP2PPeer::Send(const void* bytes, uint32_t size, int32_t channel) {
  if (online_ != nullptr)
    online_->SendP2PPacketToUser(peer_, bytes, size, P2PSendType::kUnreliableNoDelay, channel);
  return true;
}

bool CP2PPeer::Receive(CMessageReader* packet, OnlineId* sender, int32_t channel) {
  if (online_ == nullptr) return false;
  uint8_t buffer[kMeshReceiveBufferBytes];
  uint32_t size = 0;
  OnlineId from;
  if (!online_->ReadP2PPacket(channel, buffer, sizeof buffer, &size, &from)) return false;
  *sender = from;
  if (size > sizeof buffer) {
    // Read and dropped, as the socket kind drops a datagram longer than its buffer: an empty
    // packet the caller discards before reading on.
    packet->InitEmpty();
    return true;
  }
  packet->InitFromBytes(buffer, size);
  return true;
}

}  // namespace qv
