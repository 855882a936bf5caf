// The engine's peer-to-peer operations: the platform's networking interface while the services
// run, and the services' session acceptance while anybody holds an acceptor.
#include "engine/online/provider/PlatformOnlineProvider.h"

namespace qv {

namespace {

// Null stands for both stopped services and a platform without a networking interface, so callers
// need a single test. Each caller keeps its ServicesReader in scope for as long as it uses the
// pointer.
PlatformNetworking* Networking(CPlatformServices* services) {
  return services != nullptr ? services->Platform().Networking() : nullptr;
}

}  // namespace

bool CPlatformOnlineProvider::IsP2PAvailable() {
  ServicesReader services(*this);
  return Networking(services.Get()) != nullptr;
}

OnlineId CPlatformOnlineProvider::GetLocalUserId() {
  ServicesReader services(*this);
  PlatformUser* user = services ? services->Platform().User() : nullptr;
  // Without services or a user the answer is a default-constructed id, not an error.
  return user != nullptr ? user->GetUserId() : OnlineId{};
}

bool CPlatformOnlineProvider::SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size,
                                                  P2PSendType type, int32_t channel) {
  ServicesReader services(*this);
  PlatformNetworking* networking = Networking(services.Get());
  // A null pointer passes only with size 0, so an empty packet still reaches the platform, while
  // null with size 5 is refused here.
  if (networking == nullptr || (bytes == nullptr && size != 0)) return false;
  return networking->SendP2PPacket(peer, bytes, size, type, channel);
}

bool CPlatformOnlineProvider::ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                                            OnlineId* sender) {
  ServicesReader services(*this);
  PlatformNetworking* networking = Networking(services.Get());
  // Both size and sender are required even when capacity is 0; a refusal here writes to none of
  // the outputs.
  if (networking == nullptr || size == nullptr || sender == nullptr || (buffer == nullptr && capacity != 0)) {
    return false;
  }
  return networking->ReadP2PPacket(buffer, capacity, size, sender, channel);
}

bool CPlatformOnlineProvider::GetP2PSessionState(OnlineId peer, P2PSessionState* state) {
  ServicesReader services(*this);
  PlatformNetworking* networking = Networking(services.Get());
  return networking != nullptr && state != nullptr && networking->GetP2PSessionState(peer, state);
}

bool CPlatformOnlineProvider::CloseP2PChannelWithUser(OnlineId peer, int32_t channel) {
  ServicesReader services(*this);
  PlatformNetworking* networking = Networking(services.Get());
  return networking != nullptr && networking->CloseP2PChannelWithUser(peer, channel);
}

// Brings the services in line with the current count, which can have changed while there were none
// to tell.
void CPlatformOnlineProvider::ApplySessionAcceptance(CPlatformServices* services) {
  if (services == nullptr) return;
  std::lock_guard<std::mutex> lock(acceptorMutex_);
  services->P2P().SetAcceptingSessions(acceptors_ > 0);
}

void CPlatformOnlineProvider::AddP2PSessionAcceptor() {
  ServicesReader services(*this);
  std::lock_guard<std::mutex> lock(acceptorMutex_);
  // Counted even without services, so that ApplySessionAcceptance can pass the demand on later.
  ++acceptors_;
  if (services) services->P2P().SetAcceptingSessions(true);
}

void CPlatformOnlineProvider::ReleaseP2PSessionAcceptor() {
  ServicesReader services(*this);
  std::lock_guard<std::mutex> lock(acceptorMutex_);
  if (acceptors_ > 0) --acceptors_;  // an unmatched release leaves the count at 0
  // With two acceptors, the first release leaves 1 and sessions stay accepted; the second leaves 0
  // and stops them. The call stays under the lock: otherwise a late false could overwrite the true
  // of a concurrent add.
  if (services) services->P2P().SetAcceptingSessions(acceptors_ > 0);
}

}  // namespace qv
