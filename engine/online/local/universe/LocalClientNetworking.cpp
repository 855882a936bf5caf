// The client's peer-to-peer interface: every call locks the universe and works on its p2p part
// as the client's own user, so the sender of a packet is always the signed-in user.
#include <cstring>
#include <vector>

#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

namespace {

class LocalNetworking final : public PlatformNetworking {
 public:
  explicit LocalNetworking(const LocalClientLink& link) : universe_(link.universe), user_(link.user) {}

  bool SendP2PPacket(OnlineId peer, const void* data, uint32_t size, P2PSendType type,
                     int32_t channel) override {
    // The packet is built, and a read one copied out and freed, outside the universe's lock.
    if (data == nullptr || size == 0 || size > kP2PReliableMaxBytes) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> packet(bytes, bytes + size);
    return universe_.Locked([&](UniverseState& state, auto&) {
      return state.p2p.Send(user_, peer, std::move(packet), type, channel);
    });
  }
  bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender,
                     int32_t channel) override {
    if (size == nullptr) return false;
    if (buffer == nullptr) capacity = 0;
    std::vector<uint8_t> packet;
    const bool taken = universe_.Locked([&](UniverseState& state, auto&) {
      return state.p2p.Take(user_, channel, capacity, sender, &packet);
    });
    if (!taken) return false;
    *size = static_cast<uint32_t>(packet.size());
    if (packet.size() <= capacity) std::memcpy(buffer, packet.data(), packet.size());
    return true;
  }
  bool AcceptP2PSessionWithUser(OnlineId peer) override {
    return universe_.Locked([&](UniverseState& state, auto&) { return state.p2p.Accept(user_, peer); });
  }
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* sessionState) override {
    return universe_.Locked(
        [&](UniverseState& state, auto&) { return state.p2p.GetSessionState(user_, peer, sessionState); });
  }
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override {
    return universe_.Locked(
        [&](UniverseState& state, auto&) { return state.p2p.CloseChannel(user_, peer, channel); });
  }
  uint64_t GetOversizePacketsDropped() override {
    return universe_.Locked([&](UniverseState& state, auto&) { return state.p2p.OversizeDropped(user_); });
  }

 private:
  LocalUniverse& universe_;
  const OnlineId user_;
};

}  // namespace

std::unique_ptr<PlatformNetworking> MakeLocalNetworkingInterface(const LocalClientLink& link) {
  return std::make_unique<LocalNetworking>(link);
}

}  // namespace qv
