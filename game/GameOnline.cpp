/*
 * Runs one online session for the game and condenses it into a line of text. Start makes its
 * one-time queries directly and queues two requests, whose results come back through the listeners
 * while Frame updates the service. The listeners write only to stats_, so ReportLine can be called
 * at any moment, also after Stop, and tells what has arrived by then. Frame and Stop act only
 * while service_ is set, that is between Start and Stop.
 */
#include "game/GameOnline.h"

#include <cinttypes>
#include <cstdio>

#include "engine/core/string/TextConvert.h"

namespace game {

namespace {

// The game's one local player.
constexpr uint8_t kLocalUser = 0;
constexpr uint32_t kClientSide = 0;
// GetLocalPlayerName's buffer: 31 characters with the terminator.
constexpr size_t kPlayerNameCharacters = 31;

qv::TInterfaceHolder<qv::INetOnlineService> g_online(qv::kNetOnlineServiceName);

}  // namespace

qv::INetOnlineService* OnlineService() { return g_online.GetInterface(); }

void CGameOnline::ServiceListener::OnOnlineStateChanged(bool) {
  ++stats_.stateChanges;
  ++stats_.eventsDelivered;
}

void CGameOnline::FriendsListener::OnFriendsList(const qv::FriendRecord*, uint32_t count) {
  // The latest list replaces the count while events add up: lists of 5 and then 3 friends leave 3
  // listed and 2 events.
  stats_.friendsListed = count;
  ++stats_.eventsDelivered;
}

void CGameOnline::FriendsListener::OnPlayerInfo(bool, const qv::FriendRecord&) {
  ++stats_.playerInfoAnswers;
  ++stats_.eventsDelivered;
}

void CGameOnline::Start(qv::INetOnlineService* service, uint16_t gamePort,
                        qv::CClientRequestObject* requestObject) {
  requestObject_ = requestObject;
  // A repeated Start while a service is held changes only the request object. After Stop a new
  // Start is accepted, and the counts go on from their old values.
  if (service_ != nullptr || service == nullptr) return;
  service_ = service;
  stats_.haveService = true;
  stats_.started = service->Start(gamePort, &serviceListener_);
  stats_.running = service->IsServiceRunning();
  service->GetUserSignInState(kLocalUser, &stats_.signInState);

  char16_t name[kPlayerNameCharacters] = {};
  if (service->GetLocalPlayerName(kLocalUser, name)) {
    name[kPlayerNameCharacters - 1] = u'\0';
    // A UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair takes four for two units),
    // so 31 characters need at most 93 bytes and a terminator: 94.
    char text[kPlayerNameCharacters * 3 + 1] = {};
    qv::Utf16ToUtf8(name, text, sizeof(text));
    stats_.playerName = text;
  }
  qv::OnlinePlayerId player;
  if (service->GetLocalPlayerId(kLocalUser, &player) && player.valid != 0 &&
      player.kind == qv::OnlinePlayerId::kKindPlatform) {
    stats_.havePlayerId = true;
    stats_.playerId = player.GetStoredUser().ToU64();
  }
  // What the service knows of the player (answered on the worker, delivered by a later Frame),
  // and the friends, which only a signed-in user may ask for.
  if (service->RequestPlayerInfo(player, &friendsListener_)) ++stats_.requestsQueued;
  stats_.friendsQueued = service->RequestFriendsList(kLocalUser, &friendsListener_);
  if (stats_.friendsQueued) ++stats_.requestsQueued;
}

void CGameOnline::Frame() {
  if (service_ != nullptr) service_->Update(kClientSide);
}

void CGameOnline::Stop() {
  if (service_ == nullptr) return;
  service_->Stop();
  // The listeners are members of this object, so the service has to let go of them before they are
  // destroyed; the destructor relies on Stop for this.
  service_->ForgetListener(&friendsListener_);
  service_->ForgetListener(&serviceListener_);
  service_ = nullptr;
}

std::string CGameOnline::ReportLine() const {
  if (!stats_.haveService) return "Game: online service missing";
  char id[32] = "none";
  if (stats_.havePlayerId) std::snprintf(id, sizeof(id), "0x%016" PRIx64, stats_.playerId);
  char friends[96];
  if (stats_.friendsQueued) {
    std::snprintf(friends, sizeof(friends), "friends request queued (%u listed)", stats_.friendsListed);
  } else {
    // Sign-in state 0 is the only refusal given a reason; with another state the text ends at
    // "refused".
    std::snprintf(friends, sizeof(friends), "friends request refused%s",
                  stats_.signInState == 0 ? " by the user gate" : "");
  }
  const std::string name = stats_.playerName.empty() ? "none" : "\"" + stats_.playerName + "\"";
  char request[48] = "no request object";
  if (requestObject_ != nullptr) {
    std::snprintf(request, sizeof(request), "request object state %u", requestObject_->GetState());
  }
  char line[512];
  std::snprintf(line, sizeof(line),
                "Game: online service %s (running %s, sign-in state %u), player name %s, player id %s, %s; "
                "requests queued %u, events delivered %u; %s",
                stats_.started ? "started" : "not started", stats_.running ? "yes" : "no", stats_.signInState,
                name.c_str(), id, friends, stats_.requestsQueued, stats_.eventsDelivered, request);
  return line;
}

}  // namespace game
