// A small platform for the daemon's tests: a user id, and peer-to-peer packets passed through a
// switchboard the test owns. The first packet from a new sender posts a session request to the
// receiver through the universe (so it travels as an item), and the sender is the platform's own
// user, as the daemon's client stamps it. Everything else answers as a machine without services.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "engine/online/local/daemon/server/DaemonSession.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/AbsentPlatform.h"

namespace qv::test {

// Queues are keyed by the receiver's id: a send appends under the peer's id and a read looks under
// the reader's own. Both hold the mutex, so platforms on different threads can share one board.
// Platforms keep only a reference, so the board must outlive them; sessions and unread packets
// stay here when a platform shuts down.
class Switchboard {
 public:
  struct Packet {
    OnlineId sender;
    int32_t channel = 0;
    std::vector<uint8_t> bytes;
  };
  std::mutex mutex;
  std::map<uint64_t, std::deque<Packet>> queues;
  // A pair enters on the first send in its direction and stays, so each direction gets one
  // request: user 1 sending to 2 adds (2, 1), and a reply from 2 adds (1, 2) and posts its own.
  std::set<std::pair<uint64_t, uint64_t>> sessions;  // (receiver, sender)
};

// The user and networking interfaces are private bases, so outside callers reach them through
// User() and Networking(), whose pointers live exactly as long as this object.
class SwitchboardPlatform final : public AbsentPlatform, PlatformUser, PlatformNetworking {
 public:
  SwitchboardPlatform(LocalUniverse& universe, OnlineId user, Switchboard& board)
      : universe_(universe), user_(user), board_(board) {}

  bool Init() override {
    universe_.SignIn(user_);
    present_ = true;
    return true;
  }
  void Shutdown() override {
    // The flag makes a Shutdown without Init, or a second Shutdown, leave the universe untouched.
    if (present_) universe_.SignOut(user_);
    present_ = false;
  }
  bool IsClientPresent() override { return present_; }
  PlatformUser* User() override { return this; }
  PlatformNetworking* Networking() override { return this; }

  // ---- User ----
  OnlineId GetUserId() override { return user_; }
  bool IsLoggedOn() override { return true; }
  bool IsBehindNat() override { return false; }
  PlatformCallHandle RequestEncryptedAppTicket(const void*, uint32_t) override { return 0; }
  bool GetEncryptedAppTicket(void*, uint32_t, uint32_t*) override { return false; }
  uint32_t GetAuthSessionTicket(void*, uint32_t, uint32_t*) override { return 0; }
  void StartVoiceRecording() override {}
  void StopVoiceRecording() override {}
  PlatformVoiceResult GetAvailableVoice(uint32_t*) override { return PlatformVoiceResult::kNotInitialized; }
  PlatformVoiceResult GetVoice(void*, uint32_t, uint32_t*) override { return PlatformVoiceResult::kNotInitialized; }
  PlatformVoiceResult DecompressVoice(const void*, uint32_t, void*, uint32_t, uint32_t*, uint32_t) override {
    return PlatformVoiceResult::kNotInitialized;
  }
  uint32_t GetVoiceOptimalSampleRate() override { return 16000; }

  // ---- Networking ----
  bool SendP2PPacket(OnlineId peer, const void* data, uint32_t size, P2PSendType, int32_t channel) override {
    // Declared outside the block so the request is posted after the board's mutex is released; the
    // universe is never entered with that mutex held.
    bool fresh = false;
    {
      std::lock_guard<std::mutex> lock(board_.mutex);
      fresh = board_.sessions.insert({peer.ToU64(), user_.ToU64()}).second;
      const auto* bytes = static_cast<const uint8_t*>(data);
      // The bytes are copied, so the caller may reuse its buffer. Queuing comes before the session
      // request, so a receiver reacting to the request finds the packet waiting.
      board_.queues[peer.ToU64()].push_back({user_, channel, std::vector<uint8_t>(bytes, bytes + size)});
    }
    if (fresh) {
      universe_.Locked([&](UniverseState&, UniverseContext& context) {
        context.Post(peer, UniverseItem::Callback(P2PSessionRequest{user_}));
      });
    }
    return true;
  }
  bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender, int32_t channel) override {
    std::lock_guard<std::mutex> lock(board_.mutex);
    auto& queue = board_.queues[user_.ToU64()];
    // Takes the oldest packet of the asked channel and leaves others in place: with channels 1, 0,
    // 0 queued, a read of channel 0 removes the second entry.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->channel != channel) continue;
      *size = static_cast<uint32_t>(it->bytes.size());
      *sender = it->sender;
      if (it->bytes.size() <= capacity) std::copy(it->bytes.begin(), it->bytes.end(), static_cast<uint8_t*>(buffer));
      queue.erase(it);
      return true;
    }
    return false;
  }
  // Delivery does not depend on this answer: packets can be read whether or not the session was
  // accepted.
  bool AcceptP2PSessionWithUser(OnlineId) override { return true; }
  bool GetP2PSessionState(OnlineId, P2PSessionState*) override { return false; }
  bool CloseP2PChannelWithUser(OnlineId, int32_t) override { return true; }
  uint64_t GetOversizePacketsDropped() override { return 0; }

 private:
  LocalUniverse& universe_;
  OnlineId user_;
  Switchboard& board_;
  bool present_ = false;
};

// The factory captures the board by reference, so the board must outlive the factory too.
inline DaemonClientFactory SwitchboardFactory(Switchboard& board) {
  return [&board](LocalUniverse& universe, OnlineId user) -> std::unique_ptr<OnlinePlatform> {
    return std::make_unique<SwitchboardPlatform>(universe, user, board);
  };
}

}  // namespace qv::test
