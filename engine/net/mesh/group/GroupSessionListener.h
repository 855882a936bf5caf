// CGroupSessionListener: the listener a net group hands to the online service with its session
// requests. While the group lives it passes every answer on to the group. A group that goes away
// retires it: it stays alive, passing nothing on, until its service has no request waiting or in
// flight and no event left, so that the answer to a request the group made before it went (posted
// already or still to come) finds a live listener. It is not forgotten by the service: a
// forgotten listener's answers are destroyed unfired, with the records they carry unreleased. A session
// record such an answer carries is left and released, as the group would have done; so is the
// group's own session record when requests of the group still referred to it, once the service
// has nothing outstanding.
//
// Who calls it: CNetGroup only. Threads: main thread, like the group.
#pragma once

#include <memory>

#include "engine/net/online/NetOnlineService.h"

namespace qv {

class CGroupSessionListener final : public ISessionListener {
 public:
  explicit CGroupSessionListener(ISessionListener* target) : target_(target) {}

  // Detaches `listener` from its target and keeps it until `online` can no longer answer it;
  // `session` (may be null) is left and released then.
  static void Retire(std::unique_ptr<CGroupSessionListener> listener, INetOnlineService* online,
                     SessionRecord* session);
  // Frees the listeners retired from `online` once it has nothing outstanding. Only a caller that
  // holds `online` (so knows it alive) sweeps its listeners; those of a service gone with its
  // events are never called again and stay until exit.
  static void SweepRetired(INetOnlineService* online);

  void OnLobbySessionCreated(SessionRecord* record, uint32_t a, uint32_t b) override;
  void OnSearchResultJoined(SessionRecord* record) override;
  void OnSessionEnded() override;
  void OnLocalPlayerRegistered(uint32_t tag, bool ok) override;
  void OnLocalPlayerUnregistered(uint32_t tag) override;
  void OnRemotePlayerRemoved(const OnlinePlayerId& player) override;
  void OnInviteSent(uint8_t localUser, const OnlinePlayerId& player, bool ok) override;

 private:
  // A record answered to a retired listener: nobody keeps it.
  void Drop(SessionRecord* record);
  // Retired: drops the session it was given once the service has nothing outstanding.
  void DropSessionWhenQuiet();

  ISessionListener* target_;
  INetOnlineService* online_ = nullptr;  // set when retired
  SessionRecord* session_ = nullptr;     // the group's session, given when retired
};

}  // namespace qv
