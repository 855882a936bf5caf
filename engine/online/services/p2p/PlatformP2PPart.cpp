/*
 * Switches a session-request callback on and off and accepts the requests it receives. The
 * registration itself is the on/off state, read and changed under mutex_; destruction switches it
 * off through Teardown.
 */
#include "engine/online/services/p2p/PlatformP2PPart.h"

namespace qv {

CPlatformP2P::CPlatformP2P(OnlinePlatform& platform)
    : platform_(platform), sessionRequest_(this, &CPlatformP2P::OnSessionRequest) {}

CPlatformP2P::~CPlatformP2P() { Teardown(); }

void CPlatformP2P::SetAcceptingSessions(bool accept) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Asking for the present state changes nothing, so an active callback is not registered a second
  // time.
  if (accept == sessionRequest_.IsRegistered()) return;
  if (accept) {
    sessionRequest_.Register(platform_);
  } else {
    sessionRequest_.Unregister();
  }
}

bool CPlatformP2P::IsAcceptingSessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessionRequest_.IsRegistered();
}

void CPlatformP2P::Update() {}

void CPlatformP2P::Teardown() { SetAcceptingSessions(false); }

void CPlatformP2P::OnSessionRequest(const P2PSessionRequest& request) {
  if (PlatformNetworking* networking = platform_.Networking())
    networking->AcceptP2PSessionWithUser(request.remote);
}

}  // namespace qv
