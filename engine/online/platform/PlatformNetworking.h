// Peer-to-peer packets between platform users.
// Contract
// - SendP2PPacket opens the session with the peer when there is none; a packet to one's own id
//   loops back and is read on this machine.
// - ReadP2PPacket takes the oldest packet of the channel. A packet larger than `capacity` is taken
//   off the channel and dropped (counted by GetOversizePacketsDropped): the answer is true with
//   its full size (above `capacity`) in `size` and nothing stored, so a reader that stops at the
//   first false goes on with the packets after it. False when none waits.
// - GetP2PSessionState is false when there is no session with the peer (the state is left).
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/NetOnlineService.h"
#include "engine/net/online/OnlineRecords.h"

namespace qv {

class PlatformNetworking {
 public:
  virtual ~PlatformNetworking() = default;
  virtual bool SendP2PPacket(OnlineId peer, const void* data, uint32_t size, P2PSendType type,
                             int32_t channel) = 0;
  virtual bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender,
                             int32_t channel) = 0;
  virtual bool AcceptP2PSessionWithUser(OnlineId peer) = 0;
  virtual bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) = 0;
  virtual bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) = 0;
  virtual uint64_t GetOversizePacketsDropped() = 0;
};

}  // namespace qv
