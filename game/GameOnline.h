// The sample game's use of the online service ("INetOnlineService.Default"): at start-up it starts
// the service with the port the game hosts on and its service listener, and asks for its
// player's name, identity, information and friends; every client frame it delivers the service's
// events for the client's side (the server shell delivers the server's side); at exit it stops
// the service. One report line tells what the machine answered, and the state of the engine's
// request object (IEngineCommon slot 13), which the service would answer on a platform with a
// status service:
//   "Game: online service started (running no, sign-in state 0), player name none, player id
//   none, friends request refused by the user gate; requests queued 1, events delivered 1; request
//   object state 0"
// ("not started" when Start answered false; a name in quotes, an id in hex; "no request object"
// when the engine has none; "Game: online service missing" without a registered service).
// "requests queued" counts the game's requests the service took, "events delivered" the results
// that reached the game's listeners.
//
// Threads: main thread (the shells'); the service calls the listeners back inside Update only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/online/NetOnlineService.h"
#include "engine/online/requestobject/ClientRequestObject.h"

namespace game {

// The registered online service, or null.
qv::INetOnlineService* OnlineService();

class CGameOnline {
 public:
  CGameOnline() = default;
  CGameOnline(const CGameOnline&) = delete;
  CGameOnline& operator=(const CGameOnline&) = delete;
  // Stop, when Start ran and Stop did not.
  ~CGameOnline() { Stop(); }

  // Null service: nothing is started or asked; the report says the service is missing. The
  // request object (may be null) is the engine's, which outlives the game's shells.
  void Start(qv::INetOnlineService* service, uint16_t gamePort, qv::CClientRequestObject* requestObject);
  // Update(0): the results due to the client's side.
  void Frame();
  // Stops the service; results still due to the game's listeners are dropped.
  void Stop();

  struct Stats {
    bool haveService = false;
    bool started = false;
    bool running = false;
    uint32_t signInState = 0;
    std::string playerName;  // UTF-8; empty: none
    bool havePlayerId = false;
    uint64_t playerId = 0;
    bool friendsQueued = false;
    uint32_t friendsListed = 0;
    uint32_t requestsQueued = 0;
    uint32_t eventsDelivered = 0;
    uint32_t playerInfoAnswers = 0;
    uint32_t stateChanges = 0;
  };
  const Stats& GetStats() const { return stats_; }
  std::string ReportLine() const;

 private:
  // Told when the service's online state changes (the worker's direct form is not used: it runs on
  // the service's own thread).
  class ServiceListener final : public qv::IOnlineServiceListener {
   public:
    explicit ServiceListener(Stats& stats) : stats_(stats) {}
    uint32_t GetSide() const override { return 0; }
    void OnOnlineStateChanged(bool notLoggedOn) override;

   private:
    Stats& stats_;
  };

  class FriendsListener final : public qv::IFriendsListener {
   public:
    explicit FriendsListener(Stats& stats) : stats_(stats) {}
    uint32_t GetSide() const override { return 0; }
    void OnFriendsList(const qv::FriendRecord* records, uint32_t count) override;
    void OnPlayerInfo(bool found, const qv::FriendRecord& record) override;

   private:
    Stats& stats_;
  };

  qv::INetOnlineService* service_ = nullptr;
  qv::CClientRequestObject* requestObject_ = nullptr;
  Stats stats_;
  ServiceListener serviceListener_{stats_};
  FriendsListener friendsListener_{stats_};
};

}  // namespace game
