// IOnlineProvider: the door from the online core to an online platform. The core creates one
// provider with itself as the event sink, calls the provider's operations at once on the caller's
// thread (direct operations) or from queued requests on the worker thread "OnlineService", and
// calls Update once per worker pass. Results that arrive later reach game code only as
// OnlineEvent objects posted to the sink and fired by INetOnlineService::Update.
//
// Contract
// - The operations keep the order below (the destructor first).
// - A provider operation reached through a queued request finishes it exactly once, before it
//   returns or later: sink.FinishRequest with the token of the request (sink.GetCurrentRequest()
//   on the worker while the operation runs). An operation that returns without finishing leaves
//   its list busy until the core's 60 s watchdog ends the request; a finish with a stale token
//   (the watchdog already ended that request) finishes nothing.
// - Events are posted only for a non-null target; the core owns a posted event until it fires.
//
// Threads: Initialize before the worker starts, Shutdown after it ends; Update and queued
// operations on the worker; direct operations on game threads.
#pragma once

#include <cstdint>

#include "engine/core/ref/ObjectRef.h"
#include "engine/net/online/NetOnlineService.h"

namespace qv {

class IOnlineProvider;

// A result for one listener: created by the provider, owned by the core until Update fires it on
// the listener's side (Fire calls one operation of the target), then destroyed.
class OnlineEvent {
 public:
  OnlineEvent(uint32_t category, IOnlineListener* target) : category_(category), target_(target) {}
  virtual ~OnlineEvent() = default;
  OnlineEvent(const OnlineEvent&) = delete;
  OnlineEvent& operator=(const OnlineEvent&) = delete;

  virtual bool Fire() = 0;

  uint32_t GetCategory() const { return category_; }
  // The listener whose side decides where the event is delivered (the target itself).
  IOnlineListener* GetListener() const { return target_; }

  RefRingLink link;  // membership in the core's event ring

 private:
  uint32_t category_;
  IOnlineListener* target_;
};

// Identifies one queued request: its list and its sequence number (0: none).
struct OnlineRequestToken {
  uint8_t list = 0;
  uint32_t sequence = 0;
};

// What the provider sees of the core.
class IOnlineEventSink {
 public:
  // Takes ownership; any thread.
  virtual void PostEvent(OnlineEvent* event) = 0;
  // The request whose Execute runs on this thread right now; {0, 0} elsewhere.
  virtual OnlineRequestToken GetCurrentRequest() const = 0;
  // Ends the in-flight request named by the token; nothing when it is no longer in flight.
  virtual void FinishRequest(OnlineRequestToken token) = 0;

 protected:
  ~IOnlineEventSink() = default;
};

class IOnlineProvider {
 public:
  virtual ~IOnlineProvider() = default;
  virtual bool Initialize(uint16_t gamePort, IOnlineServiceListener* listener) = 0;
  virtual bool Shutdown() = 0;
  virtual bool IsServiceRunning() = 0;
  virtual bool Update() = 0;
  virtual bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) = 0;
  virtual bool UnsupportedOp13(const OfferQueryRecord* query) = 0;
  virtual bool UnsupportedOp14(uint32_t* limit) = 0;
  virtual bool ShowOfferInStore(const OfferPurchaseRecord* purchase) = 0;
  virtual bool UnsupportedOp16(uint8_t user, uint64_t offerId, uint32_t* status) = 0;
  virtual bool UnsupportedOp17(const OfferQueryRecord* query) = 0;
  virtual bool UnsupportedOp18(bool* needed) = 0;
  virtual bool UnsupportedOp19(const InstalledContentRecord* record) = 0;
  virtual bool UnsupportedOp20(const ContentValueRecord* record) = 0;
  virtual bool ReservedFalse(uint32_t a) = 0;
  virtual bool RaiseContentChanged() = 0;
  virtual bool UnsupportedOp23(bool* flag) = 0;
  virtual bool UnsupportedOp24(bool flag) = 0;
  virtual bool UnsupportedOp25(bool* flag) = 0;
  virtual bool UnsupportedOp26(bool* flag) = 0;
  virtual bool UnsupportedOp27(bool* flag) = 0;
  virtual bool UnsupportedOp28(bool* flag) = 0;
  // Takes the settings over.
  virtual bool StartHosting(SessionSettings* settings, ISessionListener* listener) = 0;
  virtual bool JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) = 0;
  virtual bool CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit, ISessionListener* listener) = 0;
  virtual bool SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b, ISessionListener* listener) = 0;
  virtual bool UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                               ISessionListener* listener) = 0;
  // Takes the settings over.
  virtual bool CreateSession(SessionSettings* settings, ISessionListener* listener) = 0;
  // Takes the search result over.
  virtual bool JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) = 0;
  virtual bool ResetSessionSearch(uint32_t a, ISessionListener* listener) = 0;
  virtual bool SearchLanSessions(ISessionListener* listener) = 0;
  // Takes the filters over.
  virtual bool SearchSessions(SessionSearchFilters* filters, ISessionListener* listener) = 0;
  virtual bool UnsupportedOp39(bool* flag) = 0;
  virtual bool SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t resultLimit,
                                    ISessionListener* listener) = 0;
  virtual bool RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) = 0;
  virtual bool GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) = 0;
  virtual bool GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) = 0;
  virtual bool GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) = 0;
  virtual bool GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) = 0;
  virtual bool GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) = 0;
  virtual bool GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) = 0;
  virtual bool IsSessionPasswordProtected(const SessionRecord* session, bool* flag) = 0;
  virtual bool GetSessionPrivateAddress(const SessionRecord* session, char* text, uint32_t capacity) = 0;
  virtual bool GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) = 0;
  virtual bool GetSessionReachableAddress(const SessionRecord* session, char* text, uint32_t capacity) = 0;
  virtual bool ReleaseSessionInfo(SessionRecord* session) = 0;
  virtual bool SetProviderContext(uint32_t value) = 0;
  virtual bool GetProviderContext(uint32_t* value) = 0;
  virtual bool GetSessionId(const SessionRecord* session, OnlineId* id) = 0;
  virtual bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) = 0;
  virtual bool EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) = 0;
  virtual bool WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) = 0;
  virtual bool QuerySessionDetails(CNetMessageRead* message, ISessionListener* listener) = 0;
  virtual bool SetSessionProperty(SessionRecord* session, const SessionProperty& property) = 0;
  virtual bool GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) = 0;
  virtual bool GetSessionProperty(const SessionRecord* session, SessionProperty* property) = 0;
  virtual bool SendSessionChat(SessionRecord* session, const char16_t* text, const char16_t* channel) = 0;
  virtual bool SetChatListener(ISessionListener* listener) = 0;
  virtual bool SetAvatarListener(IFriendsListener* listener) = 0;
  virtual bool UnsupportedOp63(uint32_t a) = 0;
  virtual bool UnsupportedOp64(uint32_t a, uint32_t b) = 0;
  virtual bool UnsupportedOp65(uint32_t a, uint32_t b) = 0;
  virtual bool RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t value, ISessionListener* listener) = 0;
  virtual bool SetPlayedWith(SessionRecord* session, OnlinePlayerId player, uint32_t value, uint32_t tag,
                             ISessionListener* listener) = 0;
  virtual bool EndPlayerAuth(SessionRecord* session, uint32_t tag, ISessionListener* listener) = 0;
  virtual bool RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player, ISessionListener* listener) = 0;
  virtual bool UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) = 0;
  virtual bool QueueProviderRequest74(uint32_t a, ISessionListener* listener) = 0;
  virtual bool QueueProviderRequest75(uint32_t a, ISessionListener* listener) = 0;
  virtual bool LeaveSession(SessionRecord* session) = 0;
  virtual bool EndSession(SessionRecord* session, ISessionListener* listener) = 0;
  virtual bool UnsupportedOp78(bool* flag) = 0;
  virtual bool UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) = 0;
  virtual bool UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                               ISessionListener* listener) = 0;
  virtual void UnsupportedOp81(bool* flag) = 0;
  virtual void UnsupportedOp82(OnlinePlayerId player, uint32_t a) = 0;
  virtual void UnsupportedOp83(bool* flag) = 0;
  virtual void ShowPlayerProfile(uint8_t user, OnlinePlayerId player) = 0;
  virtual void UnsupportedOp85(bool* flag) = 0;
  virtual void ShowAchievements(uint8_t user) = 0;
  virtual bool UnsupportedOp87(bool* flag) = 0;
  virtual bool QueueProviderRequest88(const char16_t* a, const char16_t* b, ITicketListener* listener) = 0;
  virtual bool QueueProviderRequest89(const char16_t* a, ITicketListener* listener) = 0;
  virtual bool QueueProviderRequest90(const char16_t* a, const char16_t* b, ITicketListener* listener) = 0;
  virtual void UnsupportedOp91(bool* flag) = 0;
  virtual bool QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                                      ITicketListener* listener) = 0;
  virtual void UnsupportedOp93(bool* flag) = 0;
  virtual bool UnsupportedOp94(uint32_t a, uint32_t b) = 0;
  virtual void UnsupportedOp95(bool* flag) = 0;
  virtual bool RequestBackendLoginTicket(ITicketListener* requester) = 0;
  virtual bool GetBackendLoginTicket(const uint8_t** data, uint32_t* size) = 0;
  virtual bool ReservedZero(uint32_t a, uint32_t b, uint32_t* value) = 0;
  virtual bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) = 0;
  // `name` holds 31 characters with the terminator.
  virtual bool GetPlayerName(uint32_t user, const OnlinePlayerId* player, char16_t* name) = 0;
  virtual bool GetLocalPlayerName(uint8_t user, char16_t* name) = 0;
  virtual bool RequestPlayerName(uint8_t tag, const OnlinePlayerId* player, IFriendsListener* listener) = 0;
  virtual void GetLocalAccountType(uint8_t user, uint32_t* type) = 0;
  virtual void GetSignInState(uint8_t user, uint32_t* state) = 0;
  virtual void GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) = 0;
  virtual void IsOnlinePlayAllowed(uint8_t user, bool* allowed) = 0;
  virtual void GetChatRestriction(uint8_t user, uint32_t* restriction) = 0;
  virtual bool ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) = 0;
  virtual void IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) = 0;
  virtual bool FormatAccountNumber(const OnlinePlayerId* player, char* text) = 0;  // 32 bytes
  virtual bool GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) = 0;  // 40 bytes
  virtual bool RequestFriendsList(uint8_t user, IFriendsListener* listener) = 0;
  virtual bool SetWatchedPlayers(uint8_t user, FriendRecord* players, uint32_t count, IFriendsListener* listener) = 0;
  virtual bool ReleaseWatchedPlayers(uint8_t user) = 0;
  virtual bool IsAvatarSizeSupported(uint32_t sizeClass) = 0;
  virtual bool RequestAvatarImage(uint32_t tag, const OnlinePlayerId* player, uint32_t b, uint32_t c,
                                  uint32_t sizeClass, IFriendsListener* listener) = 0;
  virtual bool RequestAvatarImages(uint32_t tag, const OnlinePlayerId* players, uint32_t count, uint32_t sizeClass,
                                   IFriendsListener* listener) = 0;
  virtual bool RequestPlayerInfo(const OnlinePlayerId* player, IFriendsListener* listener) = 0;
  virtual bool InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId* second,
                               const char16_t* a, const char16_t* b, ISessionListener* listener) = 0;
  virtual bool SetPresenceStatus(uint8_t user, IPresenceTextSource* text) = 0;
  virtual bool ProviderUserOp122(uint8_t user, uint32_t a) = 0;
  virtual bool UnsupportedOp123(uint8_t user) = 0;
  virtual bool UnsupportedOp124(bool* flag) = 0;
  virtual bool UnsupportedOp125(uint32_t a) = 0;
  virtual bool UnsupportedOp126(uint32_t a) = 0;
  virtual bool UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  virtual bool UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  virtual bool WriteLeaderboard(uint8_t user, const char* board, OnlinePlayerId player, uint32_t value,
                                uint32_t columnCount, const LeaderboardDetail* details, const OnlineTypedValue* values,
                                ILeaderboardListener* listener) = 0;
  virtual void UnsupportedOp143(bool* flag) = 0;
  virtual bool GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) = 0;
  virtual bool ReadLeaderboard(const char* board, uint32_t firstRank, uint32_t rows, uint32_t columnCount,
                               const StatsColumn* const* columns, ILeaderboardListener* listener) = 0;
  virtual bool ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows, uint32_t columnCount,
                                         const StatsColumn* const* columns, ILeaderboardListener* listener) = 0;
  virtual bool ReadLeaderboardForUsers(const char* board, uint32_t playerCount, const OnlinePlayerId* players,
                                       uint32_t columnCount, const StatsColumn* const* columns,
                                       ILeaderboardListener* listener) = 0;
  virtual void UnsupportedOp148(bool* flag) = 0;
  virtual void EnableVoicePackets(uint8_t user) = 0;
  virtual bool RegisterTalker(OnlinePlayerId player, uint32_t user, uint32_t word, uint32_t channel) = 0;
  virtual void UnregisterTalker(uint8_t user) = 0;
  virtual void UnregisterTalkerForUser(OnlinePlayerId player, uint32_t user, uint32_t word, uint32_t channel) = 0;
  virtual void IsVoicePacketsEnabled(uint8_t user, bool* enabled) = 0;
  virtual void SetActiveVoiceUser(uint32_t user, uint32_t channel) = 0;
  virtual bool IsVoiceChatAllowed(uint8_t user, bool* allowed) = 0;
  virtual void StartVoiceRecording(uint8_t user) = 0;
  virtual void StopVoiceRecording(uint8_t user) = 0;
  virtual void GetAvailableVoice(uint8_t user, uint32_t* bytes) = 0;
  virtual void GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) = 0;
  virtual void SubmitRemoteVoice(OnlinePlayerId player, uint32_t user, const void* data, uint32_t bytes) = 0;
  virtual void SetTalkerEnabled(uint8_t user, OnlinePlayerId player, uint32_t remoteUser, uint32_t value) = 0;
  virtual void IsLocalTalking(uint8_t user, bool* talking) = 0;
  virtual void IsRemoteTalking(OnlinePlayerId player, uint32_t user, bool* talking) = 0;
  virtual void UnsupportedOp165(bool* flag) = 0;
  virtual void ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) = 0;
  virtual void UnsupportedOp171(bool* flag) = 0;
  virtual bool EnableLocalVoiceUser(uint32_t a, uint32_t b, uint32_t channel) = 0;
  virtual void DisableLocalVoiceUser(uint32_t channel) = 0;
  virtual void UnsupportedOp174(uint32_t a) = 0;
  virtual void UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void SendVoicePacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) = 0;
  virtual void UnsupportedOp177(bool* flag) = 0;
  virtual void IsLoggedOn(bool* loggedOn) = 0;
  virtual uint32_t GetNatState(uint32_t* state) = 0;
  virtual bool QueueProviderRequest180(IProviderRequestListener* listener) = 0;
  virtual bool UnsupportedOp181(bool* flag) = 0;
  virtual uint32_t QueueProviderRequest182(const void* data, uint32_t size, IProviderRequestListener* listener) = 0;
  virtual void UnsupportedOp183(uint32_t a, uint32_t b) = 0;
  virtual bool UnsupportedOp184(uint8_t a, uint32_t b) = 0;
  virtual bool UnsupportedOp185(bool* flag) = 0;
  virtual bool UnsupportedOp186(uint32_t* value) = 0;
  virtual bool UnsupportedOp187(uint8_t a, uint32_t b) = 0;
  virtual bool UnsupportedOp188(bool* flag) = 0;
  virtual void ProviderUserOp189(uint8_t user) = 0;
  virtual bool UnsupportedOp190(bool* flag) = 0;
  virtual void ProviderUserOp191(uint8_t user) = 0;
  virtual bool UnsupportedOp192(bool* flag) = 0;
  virtual void ProviderUserOp193(uint8_t user) = 0;
  virtual bool UnsupportedOp194(bool* flag) = 0;
  virtual void ProviderUserOp195(uint8_t user) = 0;
  virtual IOnlineEventSink* GetEventSink() = 0;
  virtual IOnlineEventSink* GetEventSinkAgain() = 0;
  virtual uint32_t GetAccountNumber(const OnlinePlayerId* player) = 0;

  // ---- The engine's own: the platform's peer-to-peer networking for the session mesh ----
  virtual bool IsP2PAvailable() = 0;
  virtual OnlineId GetLocalUserId() = 0;
  virtual bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                                   int32_t channel) = 0;
  virtual bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender) = 0;
  virtual bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) = 0;
  virtual bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) = 0;
  virtual void AddP2PSessionAcceptor() = 0;
  virtual void ReleaseP2PSessionAcceptor() = 0;
};

}  // namespace qv
