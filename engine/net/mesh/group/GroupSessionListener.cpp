/*
 * Stands between the online service and a target that may go away while answers are still due.
 * With a target set, callbacks are forwarded unchanged. After Retire clears it, records arriving
 * in callbacks are left and released here, and each callback also tries to drop the retired
 * session, which waits until the service has no pending requests or events. Listeners that cannot
 * go yet are kept in a static list until a SweepRetired call finds the service quiet.
 */
#include "engine/net/mesh/group/GroupSessionListener.h"

#include <vector>

namespace qv {

namespace {

// Owns the retired listeners so that late callbacks still find a live object. No lock guards the
// list, so callers must not retire and sweep concurrently.
std::vector<std::unique_ptr<CGroupSessionListener>>& Retired() {
  static std::vector<std::unique_ptr<CGroupSessionListener>> retired;
  return retired;
}

bool HasNothingOutstanding(INetOnlineService* online) {
  uint32_t requests = 0;
  uint32_t events = 0;
  online->GetPendingRequestCount(&requests, true);
  online->GetEventCount(&events);
  return requests == 0 && events == 0;
}

}  // namespace

void CGroupSessionListener::Retire(std::unique_ptr<CGroupSessionListener> listener, INetOnlineService* online,
                                   SessionRecord* session) {
  if (listener == nullptr) return;
  listener->target_ = nullptr;
  // Without a service the listener is destroyed on return and the session is not left.
  if (online == nullptr) return;
  listener->online_ = online;
  listener->session_ = session;
  // Not forgotten: answers still due to it may carry session records, which it leaves and releases
  // (a forgotten listener's events are destroyed unfired, and their records with them unreleased).
  listener->DropSessionWhenQuiet();
  // The counts are taken again after the drop, so anything the drop itself starts also keeps the
  // listener alive. If all is quiet, the listener is destroyed on return.
  if (!HasNothingOutstanding(online)) Retired().push_back(std::move(listener));
}

void CGroupSessionListener::SweepRetired(INetOnlineService* online) {
  if (online == nullptr || Retired().empty() || !HasNothingOutstanding(online)) return;
  std::erase_if(Retired(), [online](const std::unique_ptr<CGroupSessionListener>& listener) {
    // The quiet check covered only this service, so listeners of another one stay.
    if (listener->online_ != online) return false;
    listener->DropSessionWhenQuiet();
    return true;
  });
}

void CGroupSessionListener::DropSessionWhenQuiet() {
  if (session_ == nullptr || !HasNothingOutstanding(online_)) return;
  SessionRecord* session = session_;
  // Cleared before Drop, so a callback arriving during the drop cannot release the session twice.
  session_ = nullptr;
  Drop(session);
}

void CGroupSessionListener::Drop(SessionRecord* record) {
  if (record == nullptr || online_ == nullptr) return;
  online_->LeaveSession(record);
  online_->ReleaseSessionInfo(record);
}

void CGroupSessionListener::OnLobbySessionCreated(SessionRecord* record, uint32_t a, uint32_t b) {
  if (target_ == nullptr) {
    // A late record is dropped at once, even with requests outstanding; only the listener's own
    // session waits for quiet.
    Drop(record);
    return DropSessionWhenQuiet();
  }
  target_->OnLobbySessionCreated(record, a, b);
}

void CGroupSessionListener::OnSearchResultJoined(SessionRecord* record) {
  if (target_ == nullptr) {
    Drop(record);
    return DropSessionWhenQuiet();
  }
  target_->OnSearchResultJoined(record);
}

void CGroupSessionListener::OnSessionEnded() {
  if (target_ == nullptr) return DropSessionWhenQuiet();
  target_->OnSessionEnded();
}

void CGroupSessionListener::OnLocalPlayerRegistered(uint32_t tag, bool ok) {
  if (target_ == nullptr) return DropSessionWhenQuiet();
  target_->OnLocalPlayerRegistered(tag, ok);
}

void CGroupSessionListener::OnLocalPlayerUnregistered(uint32_t tag) {
  if (target_ == nullptr) return DropSessionWhenQuiet();
  target_->OnLocalPlayerUnregistered(tag);
}

void CGroupSessionListener::OnRemotePlayerRemoved(const OnlinePlayerId& player) {
  if (target_ == nullptr) return DropSessionWhenQuiet();
  target_->OnRemotePlayerRemoved(player);
}

void CGroupSessionListener::OnInviteSent(uint8_t localUser, const OnlinePlayerId& player, bool ok) {
  if (target_ == nullptr) return DropSessionWhenQuiet();
  target_->OnInviteSent(localUser, player, ok);
}

}  // namespace qv
