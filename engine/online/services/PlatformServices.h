// CPlatformServices: the platform provider's connection to the online platform while it runs. It
// holds the five parts (friends, peer-to-peer, leaderboards, matchmaking, the content notifier),
// the backend login ticket and the last seen online state.
//
// Contract
// - The provider constructs it in Initialize and calls Init(gamePort): the platform's Init when
//   this process has no client yet (false ends Init), the content notifier's callback, then the
//   matchmaking part's Init, whose answer Init answers. A failed Init is followed by Shutdown.
// - Shutdown, in order: while the client is present, the matchmaking part's Shutdown and the
//   platform's Shutdown; the ticket call result and the content callback dropped; the teardown of
//   matchmaking, leaderboards, peer-to-peer and friends. No callback or call result of the services
//   stays registered afterwards. The provider deletes the object after Shutdown.
// - Update, one pass of the online worker: the platform's RunCallbacks (every handler of the parts
//   runs here), the online state (on a change, the online-state event to the service listener AND
//   its OnOnlineStateDirect called at once on this thread; listeners must be thread-safe), then
//   friends, peer-to-peer, matchmaking and the content notifier.
// - GetOnlineState: loggedOn = a user interface that answers logged on; offline = not loggedOn,
//   or the persona state offline (when the friends interface exists).
// - RequestLoginTicket (a queued operation): a valid ticket answers true and posts ok at once; else
//   the first requester asks the platform for an encrypted ticket carrying the configured ticket
//   data (a second requester while that call is pending answers false and hears nothing). The
//   request in flight is finished at once in every case; the requester hears the outcome from the
//   login-ticket event (category 2, OnLoginTicket). A ticket stays valid until shutdown: the backend
//   must reject stale tickets itself.
// - GetLoginTicket copies the ticket out under a mutex (any thread); tickets are never logged.
// - Events are posted only to listeners that exist.
//
// Threads: Init before the online worker starts; Update, Shutdown and the queued operations on the
// worker with the provider's lock held (Shutdown may also run on the thread that stops the core);
// GetOnlineState, GetLoginTicket and the parts' own thread-safe calls on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/platform/OnlinePlatform.h"
#include "engine/online/services/content/PlatformContentNotifier.h"
#include "engine/online/services/friends/PlatformFriendsPart.h"
#include "engine/online/services/leaderboards/PlatformLeaderboardsPart.h"
#include "engine/online/services/matchmaking/PlatformMatchmakingPart.h"
#include "engine/online/services/p2p/PlatformP2PPart.h"

namespace qv {

// The services' configuration.
struct PlatformServicesSettings {
  // The fixed data sent with every encrypted-ticket request; agreed with the backend that reads
  // the ticket. It is not a secret (the backend relies on the ticket's signature). Default: 64 zero
  // bytes.
  std::array<uint8_t, 64> ticketData{};
};

class CPlatformServices {
 public:
  static constexpr uint32_t kTicketCapacity = 1024;

  // Everything is borrowed and outlives the services; `listener` may be null.
  CPlatformServices(OnlinePlatform& platform, IOnlineEventSink& sink, IOnlineServiceListener* listener,
                    const PlatformServicesSettings& settings = {});
  ~CPlatformServices();
  CPlatformServices(const CPlatformServices&) = delete;
  CPlatformServices& operator=(const CPlatformServices&) = delete;

  bool Init(uint16_t gamePort);
  void Shutdown();
  void Update();

  void GetOnlineState(bool* loggedOn, bool* offline);

  bool RequestLoginTicket(ITicketListener* requester);
  // Copies the ticket into `ticket` (kTicketCapacity bytes); false unless a ticket is valid.
  bool GetLoginTicket(uint8_t* ticket, uint32_t* size);

  OnlinePlatform& Platform() { return platform_; }
  CPlatformFriends& Friends() { return friends_; }
  CPlatformP2P& P2P() { return p2p_; }
  CPlatformLeaderboards& Leaderboards() { return leaderboards_; }
  CPlatformMatchmaking& Matchmaking() { return matchmaking_; }
  CPlatformContentNotifier& Content() { return content_; }

 private:
  void OnTicket(const EncryptedTicketResult& result, bool ioFailure);
  void PostLoginTicket(ITicketListener* requester, bool ok);

  OnlinePlatform& platform_;
  CPlatformFriends friends_;
  CPlatformP2P p2p_;
  CPlatformLeaderboards leaderboards_;
  CPlatformMatchmaking matchmaking_;
  CPlatformContentNotifier content_;
  TPlatformCallResult<CPlatformServices, EncryptedTicketResult> ticketCall_;

  std::mutex ticketMutex_;  // guards the ticket, its size and its validity
  std::array<uint8_t, kTicketCapacity> ticket_{};
  uint32_t ticketSize_ = 0;
  bool ticketValid_ = false;

  ITicketListener* ticketRequester_ = nullptr;  // worker only
  IOnlineServiceListener* listener_;
  IOnlineEventSink& sink_;
  PlatformServicesSettings settings_;
  bool loggedOn_ = false;  // worker only
  bool offline_ = false;   // worker only
};

}  // namespace qv
