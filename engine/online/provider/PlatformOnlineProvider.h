// CPlatformOnlineProvider: the online provider, IOnlineProvider over the engine's online platform
// (OnlinePlatform). The online core creates it, calls its direct operations on game threads and
// its queued operations and Update on the worker "OnlineService".
//
// Contract
// - Initialize builds the platform services (CPlatformServices) over the platform given at
//   construction and starts them; a failed start shuts them down again and answers false. Every
//   operation that needs the services answers as without them until then and after Shutdown:
//   false or 0, queued ones finished at once, no event.
// - Update and Shutdown take the provider's lock around the services. The services' lifetime is
//   guarded by a reader lock: a direct operation on a game thread holds it while it uses them,
//   and Shutdown waits for such readers before it tears the services down.
// - Each queued operation finishes the request in flight exactly once; the fixed answers that
//   used to leave their request to the watchdog (13, 17, 19, 20, 33, 79, 80, 123, 184, 187)
//   finish it at once with the same answer and no event.
// - Fixed-answer requests that post an event (74, 75, 88, 89, 90, 92, 180, 182) post it only to a
//   listener that exists.
// - Wired to the platform: service state, login ticket, content notifier, sign-in state, the
//   local player's id, names (UTF-8 to UTF-16, cut to 30 characters without splitting a surrogate
//   pair; the narrow name a bounded copy of at most 39 bytes cut at a UTF-8 boundary), account
//   type, privileges, chat restriction (0 none; 1 voice or group chat barred; 2 all chat barred,
//   or any other restriction: a ban on all chat outweighs the narrower bits), IsFriend, overlay
//   ("profile", "Achievements"), NAT state,
//   and the engine's peer-to-peer operations (the platform's networking interface and the
//   services' session acceptance while an acceptor is held).
// - The rows of friends, leaderboards, matchmaking, session search, chat, the session listener and
//   voice answer as without services for now. Session-record getters read the record itself.
// - Answers where the platform leaves the case open: GetNatState 3 without a user interface;
//   GetSessionPing 0; the reachable address is the public one; FormatAccountNumber writes the
//   account number unsigned ("%u"); GetLocalAccountType and IsLoggedOn leave their outputs without
//   services; a failed ticket call answers false and tells the requester at once.
// - GetBackendLoginTicket hands out a copy the provider keeps for its own lifetime (a ticket
//   never changes once valid).
//
// Tests derive scripted providers from it over the absent platform and override what they need.
//
// Threads: as IOnlineProvider.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/platform/OnlinePlatform.h"
#include "engine/online/provider/ServicesGuard.h"
#include "engine/online/services/PlatformServices.h"

namespace qv {

class CPlatformOnlineProvider : public IOnlineProvider {
 public:
  // `platform` is borrowed and outlives the provider.
  CPlatformOnlineProvider(IOnlineEventSink& sink, OnlinePlatform& platform,
                          const PlatformServicesSettings& settings = {});
  ~CPlatformOnlineProvider() override;

  // Where Initialize reads the services' settings from (the process's configuration); null keeps
  // the settings given to the constructor. Set before Initialize.
  using SettingsSource = PlatformServicesSettings (*)();
  void SetSettingsSource(SettingsSource source) { settingsSource_ = source; }

  bool Initialize(uint16_t gamePort, IOnlineServiceListener* listener) override;
  bool Shutdown() override;
  bool IsServiceRunning() override;
  bool Update() override;
  bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) override;
  bool UnsupportedOp13(const OfferQueryRecord* query) override;
  bool UnsupportedOp14(uint32_t* limit) override;
  bool ShowOfferInStore(const OfferPurchaseRecord* purchase) override;
  bool UnsupportedOp16(uint8_t user, uint64_t offerId, uint32_t* status) override;
  bool UnsupportedOp17(const OfferQueryRecord* query) override;
  bool UnsupportedOp18(bool* needed) override;
  bool UnsupportedOp19(const InstalledContentRecord* record) override;
  bool UnsupportedOp20(const ContentValueRecord* record) override;
  bool ReservedFalse(uint32_t a) override;
  bool RaiseContentChanged() override;
  bool UnsupportedOp23(bool* flag) override;
  bool UnsupportedOp24(bool flag) override;
  bool UnsupportedOp25(bool* flag) override;
  bool UnsupportedOp26(bool* flag) override;
  bool UnsupportedOp27(bool* flag) override;
  bool UnsupportedOp28(bool* flag) override;
  bool StartHosting(SessionSettings* settings, ISessionListener* listener) override;
  bool JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) override;
  bool CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit, ISessionListener* listener) override;
  bool SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b,
                            ISessionListener* listener) override;
  bool UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                       ISessionListener* listener) override;
  bool CreateSession(SessionSettings* settings, ISessionListener* listener) override;
  bool JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) override;
  bool ResetSessionSearch(uint32_t a, ISessionListener* listener) override;
  bool SearchLanSessions(ISessionListener* listener) override;
  bool SearchSessions(SessionSearchFilters* filters, ISessionListener* listener) override;
  bool UnsupportedOp39(bool* flag) override;
  bool SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t resultLimit,
                            ISessionListener* listener) override;
  bool RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) override;
  bool GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) override;
  bool GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) override;
  bool GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) override;
  bool GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) override;
  bool GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) override;
  bool GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) override;
  bool IsSessionPasswordProtected(const SessionRecord* session, bool* flag) override;
  bool GetSessionPrivateAddress(const SessionRecord* session, char* text, uint32_t capacity) override;
  bool GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) override;
  bool GetSessionReachableAddress(const SessionRecord* session, char* text, uint32_t capacity) override;
  bool ReleaseSessionInfo(SessionRecord* session) override;
  bool SetProviderContext(uint32_t value) override;
  bool GetProviderContext(uint32_t* value) override;
  bool GetSessionId(const SessionRecord* session, OnlineId* id) override;
  bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) override;
  bool EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override;
  bool WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override;
  bool QuerySessionDetails(CNetMessageRead* message, ISessionListener* listener) override;
  bool SetSessionProperty(SessionRecord* session, const SessionProperty& property) override;
  bool GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) override;
  bool GetSessionProperty(const SessionRecord* session, SessionProperty* property) override;
  bool SendSessionChat(SessionRecord* session, const char16_t* text, const char16_t* channel) override;
  bool SetChatListener(ISessionListener* listener) override;
  bool SetAvatarListener(IFriendsListener* listener) override;
  bool UnsupportedOp63(uint32_t a) override;
  bool UnsupportedOp64(uint32_t a, uint32_t b) override;
  bool UnsupportedOp65(uint32_t a, uint32_t b) override;
  bool RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t value,
                         ISessionListener* listener) override;
  bool SetPlayedWith(SessionRecord* session, OnlinePlayerId player, uint32_t value, uint32_t tag,
                     ISessionListener* listener) override;
  bool EndPlayerAuth(SessionRecord* session, uint32_t tag, ISessionListener* listener) override;
  bool RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player, ISessionListener* listener) override;
  bool UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) override;
  bool QueueProviderRequest74(uint32_t a, ISessionListener* listener) override;
  bool QueueProviderRequest75(uint32_t a, ISessionListener* listener) override;
  bool LeaveSession(SessionRecord* session) override;
  bool EndSession(SessionRecord* session, ISessionListener* listener) override;
  bool UnsupportedOp78(bool* flag) override;
  bool UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) override;
  bool UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                       ISessionListener* listener) override;
  void UnsupportedOp81(bool* flag) override;
  void UnsupportedOp82(OnlinePlayerId player, uint32_t a) override;
  void UnsupportedOp83(bool* flag) override;
  void ShowPlayerProfile(uint8_t user, OnlinePlayerId player) override;
  void UnsupportedOp85(bool* flag) override;
  void ShowAchievements(uint8_t user) override;
  bool UnsupportedOp87(bool* flag) override;
  bool QueueProviderRequest88(const char16_t* a, const char16_t* b, ITicketListener* listener) override;
  bool QueueProviderRequest89(const char16_t* a, ITicketListener* listener) override;
  bool QueueProviderRequest90(const char16_t* a, const char16_t* b, ITicketListener* listener) override;
  void UnsupportedOp91(bool* flag) override;
  bool QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                              ITicketListener* listener) override;
  void UnsupportedOp93(bool* flag) override;
  bool UnsupportedOp94(uint32_t a, uint32_t b) override;
  void UnsupportedOp95(bool* flag) override;
  bool RequestBackendLoginTicket(ITicketListener* requester) override;
  bool GetBackendLoginTicket(const uint8_t** data, uint32_t* size) override;
  bool ReservedZero(uint32_t a, uint32_t b, uint32_t* value) override;
  bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) override;
  bool GetPlayerName(uint32_t user, const OnlinePlayerId* player, char16_t* name) override;
  bool GetLocalPlayerName(uint8_t user, char16_t* name) override;
  bool RequestPlayerName(uint8_t tag, const OnlinePlayerId* player, IFriendsListener* listener) override;
  void GetLocalAccountType(uint8_t user, uint32_t* type) override;
  void GetSignInState(uint8_t user, uint32_t* state) override;
  void GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) override;
  void IsOnlinePlayAllowed(uint8_t user, bool* allowed) override;
  void GetChatRestriction(uint8_t user, uint32_t* restriction) override;
  bool ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) override;
  void IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) override;
  bool FormatAccountNumber(const OnlinePlayerId* player, char* text) override;
  bool GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) override;
  bool RequestFriendsList(uint8_t user, IFriendsListener* listener) override;
  bool SetWatchedPlayers(uint8_t user, FriendRecord* players, uint32_t count,
                         IFriendsListener* listener) override;
  bool ReleaseWatchedPlayers(uint8_t user) override;
  bool IsAvatarSizeSupported(uint32_t sizeClass) override;
  bool RequestAvatarImage(uint32_t tag, const OnlinePlayerId* player, uint32_t b, uint32_t c,
                          uint32_t sizeClass, IFriendsListener* listener) override;
  bool RequestAvatarImages(uint32_t tag, const OnlinePlayerId* players, uint32_t count, uint32_t sizeClass,
                           IFriendsListener* listener) override;
  bool RequestPlayerInfo(const OnlinePlayerId* player, IFriendsListener* listener) override;
  bool InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId* second,
                       const char16_t* a, const char16_t* b, ISessionListener* listener) override;
  bool SetPresenceStatus(uint8_t user, IPresenceTextSource* text) override;
  bool ProviderUserOp122(uint8_t user, uint32_t a) override;
  bool UnsupportedOp123(uint8_t user) override;
  bool UnsupportedOp124(bool* flag) override;
  bool UnsupportedOp125(uint32_t a) override;
  bool UnsupportedOp126(uint32_t a) override;
  bool UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  bool UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  bool WriteLeaderboard(uint8_t user, const char* board, OnlinePlayerId player, uint32_t value,
                        uint32_t columnCount, const LeaderboardDetail* details,
                        const OnlineTypedValue* values, ILeaderboardListener* listener) override;
  void UnsupportedOp143(bool* flag) override;
  bool GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) override;
  bool ReadLeaderboard(const char* board, uint32_t firstRank, uint32_t rows, uint32_t columnCount,
                       const StatsColumn* const* columns, ILeaderboardListener* listener) override;
  bool ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows,
                                 uint32_t columnCount, const StatsColumn* const* columns,
                                 ILeaderboardListener* listener) override;
  bool ReadLeaderboardForUsers(const char* board, uint32_t playerCount, const OnlinePlayerId* players,
                               uint32_t columnCount, const StatsColumn* const* columns,
                               ILeaderboardListener* listener) override;
  void UnsupportedOp148(bool* flag) override;
  void EnableVoicePackets(uint8_t user) override;
  bool RegisterTalker(OnlinePlayerId player, uint32_t user, uint32_t word, uint32_t channel) override;
  void UnregisterTalker(uint8_t user) override;
  void UnregisterTalkerForUser(OnlinePlayerId player, uint32_t user, uint32_t word,
                               uint32_t channel) override;
  void IsVoicePacketsEnabled(uint8_t user, bool* enabled) override;
  void SetActiveVoiceUser(uint32_t user, uint32_t channel) override;
  bool IsVoiceChatAllowed(uint8_t user, bool* allowed) override;
  void StartVoiceRecording(uint8_t user) override;
  void StopVoiceRecording(uint8_t user) override;
  void GetAvailableVoice(uint8_t user, uint32_t* bytes) override;
  void GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) override;
  void SubmitRemoteVoice(OnlinePlayerId player, uint32_t user, const void* data, uint32_t bytes) override;
  void SetTalkerEnabled(uint8_t user, OnlinePlayerId player, uint32_t remoteUser, uint32_t value) override;
  void IsLocalTalking(uint8_t user, bool* talking) override;
  void IsRemoteTalking(OnlinePlayerId player, uint32_t user, bool* talking) override;
  void UnsupportedOp165(bool* flag) override;
  void ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) override;
  void UnsupportedOp171(bool* flag) override;
  bool EnableLocalVoiceUser(uint32_t a, uint32_t b, uint32_t channel) override;
  void DisableLocalVoiceUser(uint32_t channel) override;
  void UnsupportedOp174(uint32_t a) override;
  void UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) override;
  void SendVoicePacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) override;
  void UnsupportedOp177(bool* flag) override;
  void IsLoggedOn(bool* loggedOn) override;
  uint32_t GetNatState(uint32_t* state) override;
  bool QueueProviderRequest180(IProviderRequestListener* listener) override;
  bool UnsupportedOp181(bool* flag) override;
  uint32_t QueueProviderRequest182(const void* data, uint32_t size,
                                   IProviderRequestListener* listener) override;
  void UnsupportedOp183(uint32_t a, uint32_t b) override;
  bool UnsupportedOp184(uint8_t a, uint32_t b) override;
  bool UnsupportedOp185(bool* flag) override;
  bool UnsupportedOp186(uint32_t* value) override;
  bool UnsupportedOp187(uint8_t a, uint32_t b) override;
  bool UnsupportedOp188(bool* flag) override;
  void ProviderUserOp189(uint8_t user) override;
  bool UnsupportedOp190(bool* flag) override;
  void ProviderUserOp191(uint8_t user) override;
  bool UnsupportedOp192(bool* flag) override;
  void ProviderUserOp193(uint8_t user) override;
  bool UnsupportedOp194(bool* flag) override;
  void ProviderUserOp195(uint8_t user) override;
  IOnlineEventSink* GetEventSink() override;
  IOnlineEventSink* GetEventSinkAgain() override;
  uint32_t GetAccountNumber(const OnlinePlayerId* player) override;
  bool IsP2PAvailable() override;
  OnlineId GetLocalUserId() override;
  bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                           int32_t channel) override;
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override;
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override;
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override;
  void AddP2PSessionAcceptor() override;
  void ReleaseP2PSessionAcceptor() override;

 protected:
  // Ends the request whose Execute runs now (a no-op for direct calls).
  void FinishCurrent();
  IOnlineEventSink& Sink() { return sink_; }
  OnlinePlatform& Platform() { return platform_; }

  // The services while a direct operation uses them: null when they are not running. Shutdown
  // waits until every reader is gone. Never nest two readers on one thread.
  class ServicesReader {
   public:
    explicit ServicesReader(CPlatformOnlineProvider& provider)
        : lock_(provider.servicesGuard_), services_(provider.services_.get()) {}
    CPlatformServices* operator->() const { return services_; }
    CPlatformServices* Get() const { return services_; }
    explicit operator bool() const { return services_ != nullptr; }

   private:
    std::shared_lock<CServicesGuard> lock_;
    CPlatformServices* services_;
  };

 private:
  // The platform's interfaces while the services run (null otherwise).
  void ApplySessionAcceptance(CPlatformServices* services);
  uint32_t SignInState(CPlatformServices* services);
  bool ReadFriendName(CPlatformServices* services, const OnlinePlayerId* player, char16_t* name);

  IOnlineEventSink& sink_;
  OnlinePlatform& platform_;
  PlatformServicesSettings settings_;
  SettingsSource settingsSource_ = nullptr;
  std::mutex lock_;               // Update and Shutdown (and Initialize)
  CServicesGuard servicesGuard_;  // the services' lifetime against direct operations
  std::unique_ptr<CPlatformServices> services_;
  std::atomic<uint32_t> context_{0};
  std::mutex acceptorMutex_;  // the acceptor count and the acceptance it sets
  int32_t acceptors_ = 0;     // peer-to-peer session acceptors held
  std::mutex ticketCopyMutex_;
  std::vector<uint8_t> ticketCopy_;  // set once, kept for the provider's lifetime
  bool haveTicketCopy_ = false;
};

}  // namespace qv
