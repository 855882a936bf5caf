// CNetOnlineService: the facade registered as "INetOnlineService.Default". One statically
// constructed instance over the process's core (COnlineService::GetInstance, reached on the
// first operation, so nothing of the core is built before program entry); tests build their own
// over a core of theirs. Apart from GetClassName, SetServiceFlag and the destructor, each
// operation runs the core's handling of its row: at once from the core, direct to the provider
// (after the user gate where the row is gated), through the core's voice-talker registries, or
// queued as the row's request (engine/online/requests) on list 0, or on list 1 when an offer or
// content record's list flag is set. A refused gate calls and queues nothing. SetServiceFlag
// broadcasts a change (old, new) to the facade's listener ring; the destructor resets every
// reference to the facade (CRefTarget) still held.
//
// Threads: as INetOnlineService.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/ref/ObjectRef.h"
#include "engine/net/online/NetOnlineService.h"
#include "engine/online/core/OnlineRequest.h"

namespace qv {

// Gives callers a single object whose virtual operations are carried out elsewhere. The stats and
// voice rows show the pattern: Core() yields the core, Provider() the platform side, PassesGate is
// asked first where a row needs it, and QueueRequest takes over work that is to run later. An
// answer therefore comes back either at once, through the return value and output pointers, or
// later, with the listener handed to the queued request. The facade itself holds only a core
// pointer and a listener ring, so nearly all state that a call changes lies behind it.
class COnlineService;
// Forward declarations are enough for both classes, since they appear below only as references and
// pointers. Including their headers here would tie every user of the facade to the core's
// internals.
class IOnlineProvider;

// The operations are declared in the order of their row numbers, counting GetClassName as 1 and
// Start as 2. The number in a name such as UnsupportedOp25 or QueueProviderRequest74 is that
// position, so the row of an unnumbered operation can be counted from the nearest numbered one.
// Keep the order when editing, or the names no longer match their places.
class CNetOnlineService : public INetOnlineService, public CRefTarget {
 public:
  // Takes a reference, so a facade built this way has a core from the start and does not fall back
  // to the process's one. The caller keeps the core and must let it outlive the facade. Being
  // explicit, it stops a core from turning into a facade by implicit conversion.
  explicit CNetOnlineService(COnlineService& core);
  ~CNetOnlineService() override;

  // The process's facade (registered as "INetOnlineService.Default").
  static CNetOnlineService& GetDefault();

  // Names the interface, not this class and not the registered name with its ".Default" ending. It
  // returns a literal and does not touch the core, so asking for it builds nothing.
  const char* GetClassName() const override { return "INetOnlineService"; }

  bool Start(uint16_t gamePort, IOnlineServiceListener* listener) override;
  bool Stop() override;
  bool IsServiceRunning() override;
  bool SetStatsDefinitions(const StatsDefinitionTable* table) override;
  bool Update(uint32_t side) override;
  // The array bound in the parameter is only a note to the reader: the language passes a plain
  // pointer, and the compiler does not check that four bytes are there.
  bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) override;
  void GetPendingRequestCount(uint32_t* count, bool includeBackground) override;
  void GetEventCount(uint32_t* count) override;
  const char* GetActiveRequestName() override;
  void GetBusyState(bool* busy, bool* secondListBusy) override;
  void AdjustBusyCount(bool up) override;
  // Rows that take an offer or content record can end up on either request list, because the flag
  // that picks the list is in the record. The stats and voice rows differ: they pass a fixed false
  // and so stay on list 0.
  bool QueryOffers(const OfferQueryRecord* query) override;
  bool GetOfferQueryLimit(uint32_t* limit) override;
  bool ShowOfferInStore(const OfferPurchaseRecord* purchase) override;
  bool GetOfferInstallStatus(uint8_t user, uint64_t offerId, uint32_t* status) override;
  bool RequestOfferRefresh(const OfferQueryRecord* query) override;
  bool IsOfferRefreshNeeded(bool* needed) override;
  bool ReportInstalledContent(const InstalledContentRecord* record) override;
  bool ReportContentValues(const ContentValueRecord* record) override;
  bool RefreshUserStatus(const StatusRequest* request) override;
  bool RaiseContentChanged() override;
  bool GetOfferBusyFlag(bool* flag) override;
  bool SetOfferBusyFlag(bool flag) override;
  // Rows 25 to 28 return a bool besides filling the flag, while later rows such as 39 and 63 vary
  // in shape and many from 78 on return void. The signatures come from the interface, so they
  // cannot be made alike here.
  bool UnsupportedOp25(bool* flag) override;
  bool UnsupportedOp26(bool* flag) override;
  bool UnsupportedOp27(bool* flag) override;
  bool UnsupportedOp28(bool* flag) override;
  bool StartHosting(ISessionSettingsSource* filler, ISessionListener* listener) override;
  bool JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) override;
  bool CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit, ISessionListener* listener) override;
  bool SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b,
                            ISessionListener* listener) override;
  bool UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                       ISessionListener* listener) override;
  bool CreateSession(ISessionSettingsSource* filler, ISessionListener* listener) override;
  bool JoinSearchResult(ISessionSettingsSource* filler, ISessionListener* listener) override;
  bool SearchSessions(ISessionFilterSource* filler, ISessionListener* listener) override;
  bool SearchLanSessions(uint32_t a, ISessionListener* listener) override;
  bool ResetSessionSearch(ISessionListener* listener) override;
  bool UnsupportedOp39(bool* flag) override;
  // Text is taken as char16_t here and in the chat and name rows, whereas addresses and board
  // names use char. The two do not convert to each other implicitly, so a caller needs the right
  // literal form, such as u"name".
  bool SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t b, ISessionListener* listener) override;
  bool EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override;
  bool WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override;
  bool QuerySessionDetails(ISessionSource* source, ISessionListener* listener) override;
  bool RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) override;
  bool SendSessionChat(SessionRecord* session, const char16_t* text, const char16_t* channel) override;
  bool SetChatListener(ISessionListener* listener) override;
  bool SetAvatarListener(IFriendsListener* listener) override;
  // The session text getters take a capacity next to the buffer, because a bare pointer tells the
  // callee nothing about its size. The player name getters further down have no such argument.
  bool GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) override;
  bool GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) override;
  bool GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) override;
  bool GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) override;
  // Sixteen bits hold at most 65535 milliseconds, a little over 65 seconds, so code that fills
  // this in must fit its value to that range.
  bool GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) override;
  bool GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) override;
  bool IsSessionPasswordProtected(const SessionRecord* session, bool* flag) override;
  bool GetSessionPrivateAddress(const SessionRecord* session, char* text, uint32_t capacity) override;
  bool GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) override;
  bool GetSessionReachableAddress(const SessionRecord* session, char* text, uint32_t capacity) override;
  bool GetSessionId(const SessionRecord* session, OnlineId* id) override;
  bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) override;
  // Needs a mutable record, while the two property getters below accept a const one. Code that
  // holds only a const SessionRecord can therefore read properties but not set them.
  bool SetSessionProperty(SessionRecord* session, const SessionProperty& property) override;
  bool GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) override;
  bool GetSessionProperty(const SessionRecord* session, SessionProperty* property) override;
  bool UnsupportedOp63(uint32_t a) override;
  bool UnsupportedOp64(uint32_t a, uint32_t b) override;
  bool UnsupportedOp65(uint32_t a, uint32_t b) override;
  bool ReleaseSessionInfo(SessionRecord* session) override;
  bool SetProviderContext(uint32_t value) override;
  bool GetProviderContext(uint32_t* value) override;
  bool AddLocalUserToSession(SessionRecord* session, uint8_t user, uint32_t value,
                             ISessionListener* listener) override;
  // The three words after the player share one type, so the compiler will not notice if a caller
  // passes them in the wrong order.
  bool AddRemotePlayerToSession(SessionRecord* session, OnlinePlayerId player, uint32_t a, uint32_t b,
                                uint32_t c, ISessionListener* listener) override;
  bool RemoveLocalUserFromSession(SessionRecord* session, uint8_t user, ISessionListener* listener) override;
  bool RemoveRemotePlayerFromSession(SessionRecord* session, OnlinePlayerId player,
                                     ISessionListener* listener) override;
  bool UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) override;
  bool QueueProviderRequest74(uint32_t a, ISessionListener* listener) override;
  bool QueueProviderRequest75(uint32_t a, ISessionListener* listener) override;
  bool LeaveSession(SessionRecord* session) override;
  bool EndSession(SessionRecord* session, ISessionListener* listener) override;
  void UnsupportedOp78(bool* flag) override;
  bool UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) override;
  bool UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                       ISessionListener* listener) override;
  void UnsupportedOp81(bool* flag) override;
  bool UnsupportedOp82(uint8_t user, OnlinePlayerId player) override;
  void UnsupportedOp83(bool* flag) override;
  bool ShowPlayerProfile(uint8_t user, OnlinePlayerId player) override;
  void UnsupportedOp85(bool* flag) override;
  bool ShowAchievements(uint8_t user) override;
  void UnsupportedOp87(bool* flag) override;
  // The listener type changes from here: the rows of this group take an ITicketListener, as
  // RequestBackendLoginTicket does, where the session rows take an ISessionListener.
  bool QueueProviderRequest88(const char16_t* a, const char16_t* b, ITicketListener* listener) override;
  bool QueueProviderRequest89(const char16_t* a, ITicketListener* listener) override;
  bool QueueProviderRequest90(const char16_t* a, const char16_t* b, ITicketListener* listener) override;
  void UnsupportedOp91(bool* flag) override;
  bool QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                              ITicketListener* listener) override;
  void UnsupportedOp93(bool* flag) override;
  bool UnsupportedOp94(uint32_t a, uint32_t b) override;
  void UnsupportedOp95(bool* flag) override;
  bool RequestBackendLoginTicket(ITicketListener* listener) override;
  // Gives back a pointer to bytes held elsewhere instead of filling a buffer of the caller's. The
  // bytes are const, and the caller neither writes nor frees them. RequestBackendLoginTicket is
  // the separate row that takes a listener.
  bool GetBackendLoginTicket(const uint8_t** data, uint32_t* size) override;
  bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) override;
  // No capacity is passed, so the caller must provide a buffer large enough for the longest name
  // that can be written, terminator included. The same holds for GetLocalPlayerName,
  // FormatAccountNumber and GetPlayerNameNarrow.
  bool GetPlayerName(uint32_t a, const OnlinePlayerId* player, char16_t* name) override;
  bool GetLocalPlayerName(uint8_t user, char16_t* name) override;
  bool RequestPlayerName(uint32_t a, OnlinePlayerId player, IFriendsListener* listener) override;
  void GetLocalAccountType(uint8_t user, uint32_t* type) override;
  void GetUserSignInState(uint8_t user, uint32_t* state) override;
  bool GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) override;
  bool IsOnlinePlayAllowed(uint8_t user, bool* allowed) override;
  bool GetChatRestriction(uint8_t user, uint32_t* restriction) override;
  // Returns its answer through same and not as a result, so the call cannot stand directly in a
  // condition. IsFriend also has an output flag, but there the return value is a separate bool.
  void ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) override;
  bool IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) override;
  bool FormatAccountNumber(const OnlinePlayerId* player, char* text) override;
  bool GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) override;
  // Listeners receive the earlier value with the new one, so they can tell a switch from false to
  // true from the reverse without remembering anything themselves.
  void SetServiceFlag(bool flag) override;
  bool GetServiceFlag() override;
  // The records are not const, unlike the player ids passed to RequestAvatarImages, so the callee
  // is free to write into them and shared constant data cannot be passed. ReleaseWatchedPlayers is
  // the counterpart that ends the watch.
  bool SetWatchedPlayers(uint32_t a, FriendRecord* players, uint32_t count,
                         IFriendsListener* listener) override;
  bool ReleaseWatchedPlayers(uint8_t user) override;
  bool IsAvatarSizeSupported(uint32_t sizeClass) override;
  bool RequestAvatarImage(uint32_t a, OnlinePlayerId player, uint32_t b, uint32_t c, uint32_t sizeClass,
                          IFriendsListener* listener) override;
  bool RequestAvatarImages(uint32_t a, const OnlinePlayerId* players, uint32_t count, uint32_t sizeClass,
                           IFriendsListener* listener) override;
  bool RequestPlayerInfo(OnlinePlayerId player, IFriendsListener* listener) override;
  bool RequestFriendsList(uint8_t user, IFriendsListener* listener) override;
  // Invitee and second player have the same type and stand side by side, so a swapped pair
  // compiles without complaint.
  bool InviteToSession(uint8_t user, OnlinePlayerId invitee, OnlinePlayerId second, const char16_t* a,
                       const char16_t* b, ISessionListener* listener) override;
  bool SetPresenceStatus(uint8_t user, IPresenceTextSource* text) override;
  bool ProviderUserOp122(uint8_t user, uint32_t a) override;
  bool UnsupportedOp123(uint8_t user) override;
  bool UnsupportedOp124(bool* flag) override;
  bool UnsupportedOp125(uint32_t a) override;
  bool UnsupportedOp126(uint32_t a) override;
  bool UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  bool UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  // Row 129, the first of the stats group. The lookups down to GetStatsColumnFlag2 answer within
  // the call from the core, and the const pointers they give out are what the later lookups and
  // the leaderboard reads take as input.
  bool GetStatsTableCount(uint32_t* count) override;
  bool FindStatsTable(const char* name, const StatsEntry** entry) override;
  bool GetStatsTable(uint32_t index, const StatsEntry** entry) override;
  bool CopyStatsLabel(const StatsLabel* source, StatsLabel* label) override;
  bool GetStatsTableLabel(const StatsEntry* entry, StatsLabel* label) override;
  bool GetStatsColumnCount(const StatsEntry* entry, uint32_t* count) override;
  bool FindStatsColumn(const StatsEntry* entry, const char* name, const StatsColumn** column) override;
  bool GetStatsColumn(const StatsEntry* entry, uint32_t index, const StatsColumn** column) override;
  bool GetStatsColumnValue(const StatsColumn* column, uint32_t* value) override;
  // Does the same work as CopyStatsLabel; both exist because the interface declares both.
  bool CopyStatsLabel2(const StatsLabel* source, StatsLabel* label) override;
  bool GetStatsColumnLabel(const StatsColumn* column, StatsLabel* label) override;
  bool GetStatsColumnFlag1(const StatsColumn* column, bool* flag) override;
  bool GetStatsColumnFlag2(const StatsColumn* column, bool* flag) override;
  // Queued, like the leaderboard reads below: the return value reports the queueing, and what
  // happens to the scores afterwards is a matter between the request and the listener.
  bool WriteLeaderboard(uint8_t user, OnlinePlayerId player, const uint8_t* block, uint32_t count,
                        const OnlineTypedValue* values, const LeaderboardDetail* details,
                        ILeaderboardListener* listener) override;
  void UnsupportedOp143(bool* flag) override;
  bool GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) override;
  // The columns parameter points to an array of columnCount pointers, and neither the pointers nor
  // the columns may be changed through it. To ask for two columns, a caller fetches both with
  // FindStatsColumn, puts the pointers in an array and passes 2.
  bool ReadLeaderboardRange(const char* board, uint32_t firstRank, uint32_t rows, uint32_t columnCount,
                            const StatsColumn* const* columns, ILeaderboardListener* listener) override;
  bool ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows,
                                 uint32_t columnCount, const StatsColumn* const* columns,
                                 ILeaderboardListener* listener) override;
  bool ReadLeaderboardForUsers(const char* board, uint32_t playerCount, const OnlinePlayerId* players,
                               uint32_t columnCount, const StatsColumn* const* columns,
                               ILeaderboardListener* listener) override;
  void UnsupportedOp148(bool* flag) override;
  // Row 149, the first of the voice group. A listener parameter does not by itself mark a row as
  // queued: this one reaches the talker registries within the call, provided the user's gate is
  // open.
  void SetLocalVoiceListener(uint8_t user, uint32_t channel, IOnlineVoiceListener* listener) override;
  void RegisterRemoteTalker(OnlinePlayerId player, uint32_t word, uint32_t channel) override;
  void ClearLocalVoiceListener(uint8_t user, uint32_t channel) override;
  void UnregisterRemoteTalker(OnlinePlayerId player, uint32_t word, uint32_t channel) override;
  // Being void, it reports a closed gate as "no listener"; a caller cannot tell the two cases
  // apart.
  void HasLocalVoiceListener(uint8_t user, uint32_t channel, bool* has) override;
  void SetVoiceChannel(uint32_t a, uint32_t channel) override;
  // The first argument is part of the interface's signature only and does not affect the channel
  // returned.
  void GetVoiceChannel(uint32_t ignored, uint32_t* channel) override;
  const char* DumpVoiceState() override;
  bool IsVoiceChatAllowed(uint8_t user, bool* allowed) override;
  bool StartVoiceRecording(uint8_t user) override;
  bool StopVoiceRecording(uint8_t user) override;
  bool GetAvailableVoice(uint8_t user, uint32_t* bytes) override;
  // Meant for a buffer of capacity bytes, with the count returned through bytes. False means that
  // the gate refused the user and neither output was touched.
  bool GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) override;
  void SubmitRemoteVoice(OnlinePlayerId player, const void* data, uint32_t bytes) override;
  void SetTalkerListenValue(uint8_t user, OnlinePlayerId player, uint32_t value) override;
  void SetAllTalkersListenValue(uint8_t user, uint32_t value) override;
  void UnsupportedOp165(bool* flag) override;
  bool ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) override;
  // A and B are two separate mute flags for the same user and talker. A closed gate drops a set
  // without notice, and a get then leaves the caller's flag as it was, so give the flag a value
  // before asking.
  void SetTalkerMuteA(uint8_t user, OnlinePlayerId player, bool flag) override;
  void GetTalkerMuteA(uint8_t user, OnlinePlayerId player, bool* flag) override;
  void SetTalkerMuteB(uint8_t user, OnlinePlayerId player, bool flag) override;
  void GetTalkerMuteB(uint8_t user, OnlinePlayerId player, bool* flag) override;
  void UnsupportedOp171(bool* flag) override;
  bool EnableLocalVoiceUser(uint8_t user, uint32_t a, uint32_t b) override;
  // Reports true whatever the provider does, so the result cannot be used to check that the user
  // was disabled.
  bool DisableLocalVoiceUser(uint8_t user) override;
  void UnsupportedOp174(uint32_t a) override;
  void UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) override;
  // Addresses no peer: it takes a local user's index and goes to the provider as a voice packet.
  // SendP2PPacketToUser below is the call with a receiver, and its channel is signed where this
  // one is unsigned.
  bool SendP2PPacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) override;
  void UnsupportedOp177(bool* flag) override;
  void IsLoggedOn(bool* loggedOn) override;
  void GetNatState(uint32_t* state) override;
  bool QueueProviderRequest180(IProviderRequestListener* listener) override;
  void UnsupportedOp181(bool* flag) override;
  bool QueueProviderRequest182(const void* data, uint32_t bytes, IProviderRequestListener* listener) override;
  void UnsupportedOp183(uint32_t a, uint32_t b) override;
  // This row and 187 are queued although their names match rows that call the provider directly,
  // so their effect does not happen within the call.
  bool UnsupportedOp184(uint8_t a, uint32_t b) override;
  void UnsupportedOp185(bool* flag) override;
  bool UnsupportedOp186(uint32_t* value) override;
  bool UnsupportedOp187(uint8_t a, uint32_t b) override;
  void UnsupportedOp188(bool* flag) override;
  bool ProviderUserOp189(uint8_t user) override;
  void UnsupportedOp190(bool* flag) override;
  bool ProviderUserOp191(uint8_t user) override;
  void UnsupportedOp192(bool* flag) override;
  bool ProviderUserOp193(uint8_t user) override;
  void UnsupportedOp194(bool* flag) override;
  bool ProviderUserOp195(uint8_t user) override;
  // From here on the operations lie beyond row 195 and carry no row number in their names. This
  // one takes the common IOnlineListener type, not one of the specific listener types used above.
  void ForgetListener(IOnlineListener* listener) override;
  bool IsP2PAvailable() override;
  OnlineId GetLocalUserId() override;
  bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                           int32_t channel) override;
  // The size and the sender come back through pointers, leaving the bool free to say whether the
  // read succeeded. The capacity must be the real size of the buffer, as the pointer is untyped.
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override;
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override;
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override;
  // Neither this nor the release takes an argument or returns a result, so matching each add with
  // one release is up to the callers.
  void AddP2PSessionAcceptor() override;
  void ReleaseP2PSessionAcceptor() override;

  // Opens the private accessor to outside code. On the process's facade this counts as a use of
  // the core, so calling it during static construction would build the core too early.
  COnlineService& GetCore() { return Core(); }
  // The ring SetServiceFlag broadcasts (old flag, new flag) to; owned by the thread that sets the
  // flag.
  CListenerRing& GetListenerRing() { return listeners_; }

 protected:
  // Queues a row's request on list 1 when `secondList`, else on list 0; true. Tests override it
  // to see the kind and list of each queued row.
  virtual bool QueueRequest(std::unique_ptr<OnlineRequest> request, bool secondList);

 private:
  // The process's facade: reaches the process's core on first use, not at start-up.
  CNetOnlineService();

  // Picks the core for each call: core_ when it is set, otherwise the process's core. Method
  // bodies should go through this and not read core_, which is null in the default facade. It can
  // be const and still return a mutable core because the core is not part of the facade's own
  // state.
  COnlineService& Core() const;
  // The target of rows that the core does not handle itself. It returns a reference, so the
  // callers do not test for null.
  IOnlineProvider& Provider() const;
  // Asked before any work is done for a gated row. On false the row must return without calling or
  // queueing; what it tells its caller depends on its signature, false for a bool row and nothing
  // for most void ones.
  bool PassesGate(uint8_t user) const;

  // Not owned: the destructor must not delete it.
  COnlineService* core_;  // null: the process's core
  // Held by value, so a reference from GetListenerRing is good only as long as the facade lives.
  CListenerRing listeners_;
};

}  // namespace qv
