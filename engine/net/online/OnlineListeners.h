// The callback interfaces of the online service. A caller passes a listener with a queued
// operation; the result comes back as an event that INetOnlineService::Update fires on the
// thread that calls it, and only for the listener's side (GetSide; 2 means any side). Each family
// of results has its own listener interface; every callback does nothing unless overridden. The
// comments give each callback's place in its listener (the destructor is the 1st, GetSide the
// 2nd); places a family leaves to results this engine never raises are skipped.
//
// A listener that goes away while results may still be due to it first calls
// INetOnlineService::ForgetListener, which drops its undelivered events.
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"

namespace qv {

class IOnlineListener {
 public:
  virtual ~IOnlineListener() = default;                          // 1st
  virtual uint32_t GetSide() const { return kAnySide; }          // 2nd
  static constexpr uint32_t kAnySide = 2;
};

// The service listener given to INetOnlineService::Start.
class IOnlineServiceListener : public IOnlineListener {
 public:
  // The record passes to the listener.
  virtual void OnLobbyJoinRequested(SessionRecord* /*record*/, bool /*a*/, bool /*b*/) {}  // 3rd
  virtual void OnFriendsChanged(uint32_t /*value*/) {}                                     // 5th
  virtual void OnFriendRemoved(uint32_t /*value*/) {}                                      // 6th
  // Called on the worker thread, at once, when the online state changes.
  virtual void OnOnlineStateDirect(bool /*notLoggedOn*/) {}    // 9th
  virtual void OnOnlineStateChanged(bool /*notLoggedOn*/) {}   // 10th
  virtual void OnContentChanged() {}                            // 14th
};

// Sessions, lobbies, search, chat, invitations (results of categories 0 and 1). Records handed
// to the listener pass to it (release them with INetOnlineService::ReleaseSessionInfo).
class ISessionListener : public IOnlineListener {
 public:
  virtual void OnHostingStarted(SessionRecord* /*record*/, uint32_t, uint32_t) {}        // 3rd
  virtual void OnSessionJoined(SessionRecord* /*record*/) {}                             // 4th
  virtual void OnLocalSessionInfo(SessionRecord* /*record*/) {}                          // 5th
  virtual void OnLobbySessionCreated(SessionRecord* /*record*/, uint32_t, uint32_t) {}   // 6th
  virtual void OnSearchResultJoined(SessionRecord* /*record*/) {}                        // 7th
  virtual void OnMaxPlayersSet(SessionRecord* /*record*/, uint32_t /*result*/) {}        // 8th
  virtual void OnSessionFound(SessionRecord* /*record*/) {}                              // 9th
  virtual void OnSearchDone() {}                                                         // 10th
  virtual void OnInviteSent(uint8_t /*localUser*/, const OnlinePlayerId& /*player*/, bool /*ok*/) {}  // 11th
  // 11th place of the latency table's listener: the peer's id halves and its average.
  virtual void OnServerLatency(uint32_t /*low*/, uint32_t /*high*/, uint32_t /*milliseconds*/) {}
  virtual void OnSessionEnded() {}                                                       // 12th
  virtual void OnSessionRefreshed() {}                                                   // 13th
  virtual void OnLocalPlayerRegistered(uint32_t /*tag*/, bool /*ok*/) {}                 // 14th
  virtual void OnRemotePlayerAdded(const OnlinePlayerId& /*player*/, uint32_t /*tag*/, bool) {}  // 15th
  virtual void OnLocalPlayerUnregistered(uint32_t /*tag*/) {}                            // 16th
  virtual void OnRemotePlayerRemoved(const OnlinePlayerId& /*player*/) {}                // 17th
  virtual void OnRequest74Done(bool /*ok*/) {}                                           // 19th
  virtual void OnRequest75Done() {}                                                      // 20th
  // The text and channel buffers pass to the listener (delete[]).
  virtual void OnChatReceived(const OnlinePlayerId& /*sender*/, char16_t* /*text*/, uint32_t /*characters*/,
                              char16_t* /*channel*/) {}                                  // 23rd
  virtual void OnChatSent(const char16_t* /*text*/, uint32_t /*bytes*/, const char16_t* /*channel*/) {}  // 24th
  virtual void OnSessionDetails(SessionRecord* /*record*/, bool /*found*/) {}            // 25th
};

// Text requests and the back end's login ticket (category 2).
class ITicketListener : public IOnlineListener {
 public:
  virtual void OnRequest88Done(uint32_t, uint32_t) {}            // 3rd
  virtual void OnRequest89Done(uint32_t, uint32_t) {}            // 4th
  virtual void OnRequest90Done(uint32_t, uint32_t, uint32_t) {}  // 5th
  virtual void OnRequest92Done(uint32_t, uint32_t) {}            // 6th
  virtual void OnLoginTicket(bool /*ok*/) {}                      // 7th
};

// The two fixed-answer requests of category 13.
class IProviderRequestListener : public IOnlineListener {
 public:
  virtual void OnRequest180Done(uint32_t, uint32_t, uint32_t) {}  // 3rd
  // `data` (a copy, `size` bytes) and the 8-byte identifier live until the call returns.
  virtual void OnRequest182Done(const uint8_t* /*data*/, uint32_t /*size*/, const uint8_t* /*identifier*/,
                                uint32_t) {}  // 4th
};

// Friends, players, presence and avatars (category 7).
class IFriendsListener : public IOnlineListener {
 public:
  // The records live until the call returns.
  virtual void OnFriendsList(const FriendRecord* /*records*/, uint32_t /*count*/) {}         // 3rd
  virtual void OnWatchedPlayersSet(bool /*ok*/) {}                                          // 4th
  virtual void OnPlayerInfo(bool /*found*/, const FriendRecord& /*record*/) {}              // 5th
  virtual void OnPlayerStateChanged(const OnlinePlayerId& /*player*/, uint32_t /*online*/) {}  // 6th
  virtual void OnPresenceChanged(const OnlinePlayerId& /*player*/, const char16_t* /*text*/) {}  // 7th
  virtual void OnPlayerGameChanged(const OnlinePlayerId& /*player*/, bool /*playing*/) {}   // 8th
  // `pixels` (RGBA, or null) live until the call returns.
  virtual void OnAvatar(uint32_t /*tag*/, const OnlinePlayerId& /*player*/, const uint8_t* /*pixels*/,
                        uint32_t /*width*/, uint32_t /*height*/) {}                         // 9th
  virtual void OnAvatarsDone(uint8_t /*tag*/, const OnlinePlayerId* /*players*/, uint32_t /*count*/,
                             bool /*ok*/) {}                                                // 10th
  virtual void OnPlayerName(uint8_t /*tag*/, const OnlinePlayerId& /*player*/, const char16_t* /*name*/,
                            bool /*ok*/) {}                                                 // 12th
};

// Leaderboards (category 4). Row values live until the call returns.
class ILeaderboardListener : public IOnlineListener {
 public:
  virtual void OnLeaderboardWritten(bool /*ok*/) {}                                   // 3rd
  virtual void OnLeaderboardEntryCount(bool /*found*/, uint32_t /*count*/) {}         // 4th
  virtual void OnLeaderboardRow(const OnlinePlayerId&, uint32_t /*columns*/, const StatsColumn* const* /*descriptors*/,
                                const OnlineTypedValue* /*values*/) {}                // 5th
  virtual void OnLeaderboardReadDone(bool /*ok*/) {}                                  // 6th
  virtual void OnLeaderboardAroundRow(const OnlinePlayerId&, uint32_t, const StatsColumn* const*,
                                      const OnlineTypedValue*) {}                     // 7th
  virtual void OnLeaderboardAroundDone(bool /*ok*/) {}                                // 8th
  virtual void OnLeaderboardUsersRow(const OnlinePlayerId&, uint32_t, const StatsColumn* const*,
                                     const OnlineTypedValue*) {}                      // 9th
  virtual void OnLeaderboardUsersDone() {}                                            // 10th
};

// Content offers (category 8).
class IOfferListener : public IOnlineListener {
 public:
  // `query` is a copy that lives until the call returns.
  virtual void OnOfferShown(const OfferPurchaseRecord& /*query*/, uint32_t /*result*/, bool) {}  // 5th
};

// The status listener of INetOnlineService::RefreshUserStatus.
class IStatusListener : public IOnlineListener {
 public:
  virtual void OnStatus(uint32_t /*value*/) {}  // 8th
};

// Voice: told by the core's voice step when talkers start and stop speaking. Not an event
// listener: called directly inside Update.
class IOnlineVoiceListener {
 public:
  virtual ~IOnlineVoiceListener() = default;
  virtual void OnLocalTalkingStarted() {}
  virtual void OnLocalTalkingStopped() {}
  virtual void OnRemoteTalkingStarted(OnlinePlayerId /*player*/) {}
  virtual void OnRemoteTalkingStopped(OnlinePlayerId /*player*/) {}
};

// ---- Sources the core asks while it builds a request ----

// Fills the settings of a session being hosted, created or joined (a settings source, or a search
// result that knows its session).
class ISessionSettingsSource {
 public:
  virtual ~ISessionSettingsSource() = default;
  virtual void FillSettings(SessionSettings& settings) = 0;
};

// Fills the filter list of a session search.
class ISessionFilterSource {
 public:
  virtual ~ISessionFilterSource() = default;
  virtual void FillFilters(SessionSearchFilters& filters) = 0;
};

// A counted session object whose address a details query reads (the lobby id, then the server id,
// 64 bits each).
class ISessionSource {
 public:
  virtual ~ISessionSource() = default;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // The message the session's address is read from; null when there is none.
  virtual class CNetMessageRead* GetAddressMessage() = 0;
};

// Writes the player's presence text (UTF-8, at most `capacity` bytes with the terminator).
class IPresenceTextSource {
 public:
  virtual ~IPresenceTextSource() = default;
  virtual bool WriteText(char* text, uint32_t capacity) = 0;
};

// A pending status request (INetOnlineService::RefreshUserStatus): its listener is told the answer.
struct StatusRequest {
  uint32_t state = 0;
  const uint32_t* ids = nullptr;
  uint32_t idCount = 0;
  IStatusListener* listener = nullptr;
  uint32_t value = 0;
};

}  // namespace qv
