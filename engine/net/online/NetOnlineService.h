// INetOnlineService: the engine's one online interface, registered as "INetOnlineService.Default"
// and reached through interface holders by the engine (net groups and the session mesh, the UDP
// driver, the content-offer manager, the client's request object) and by the game module.
//
// Contract
// - The operations keep their positions: the game module compiles against this header and calls
//   them in declaration order. Position 0 is the destructor and 1 GetClassName (IBaseInterface);
//   each operation's comment starts with its position. Operations after 195 are the engine's own
//   and are not part of the game module's positions.
// - Each operation is answered in one of three ways: by the online core at once; by the provider
//   at once on the caller's thread ("direct"); or queued as a request that the worker thread
//   "OnlineService" runs ("queued", answering true once queued). "Gated" operations first ask the
//   provider for the local user's sign-in state; state 0 refuses (false, or the output cleared or
//   left) and nothing is called or queued.
// - Results of queued operations arrive as events that Update(side) fires on the calling thread,
//   for listeners of that side (or of any side). A listener that goes away with results still due
//   calls ForgetListener first.
// - Before Start, queued operations wait and direct ones reach an uninitialised provider, which
//   answers false or its neutral value. Operations answered with a fixed value by every provider
//   this engine has (the UnsupportedOp, QueueProviderRequest and ProviderUserOp names) mean the
//   platform does not offer the service; only their positions, arguments and queueing are fixed.
// - Argument words: `user` is a local user index (this engine has one local user, 0); ids are
//   OnlinePlayerId by value unless a pointer; texts are UTF-16 (char16_t) unless char.
//
// Threads: any thread may call; the core's locks guard its queues. Update, the voice-talker
// operations (149-170) and ForgetListener belong to the thread that handles the online events.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/online/OnlineListeners.h"
#include "engine/net/online/OnlineRecords.h"

namespace qv {

class CNetMessageRead;
class CNetMessageWrite;

inline constexpr const char* kNetOnlineServiceName = "INetOnlineService.Default";

// The state of the peer-to-peer session with one peer. Error codes: 0 none, 1 the peer does not
// run the program, 2 the peer may not be reached, 3 the peer is not connected, 4 the session
// timed out.
struct P2PSessionState {
  bool active = false;
  bool connecting = false;
  uint8_t error = 0;
};

enum class P2PSendType : uint32_t {
  kUnreliable = 0,
  kUnreliableNoDelay = 1,
  kReliable = 2,
  kReliableWithBuffering = 3,
};

class INetOnlineService : public IBaseInterface {
 public:
  // 0 is the destructor, 1 GetClassName ("INetOnlineService").

  // ---- Service, events and queues ----
  virtual bool Start(uint16_t gamePort, IOnlineServiceListener* listener) = 0;  // 2
  virtual bool Stop() = 0;                                                      // 3
  virtual bool IsServiceRunning() = 0;                                          // 4 direct
  // 5: the game's stats definitions (borrowed); false for null, which keeps the table held.
  virtual bool SetStatsDefinitions(const StatsDefinitionTable* table) = 0;
  // 6: fires, oldest first, the events whose listener lives on `side` or on any side (2); the first
  // event for another side holds back the later ones. Then the voice step. Always true.
  virtual bool Update(uint32_t side) = 0;
  // 7 direct: a datagram from an address without a connection (IPv4 address as 4 bytes, least
  // significant first; port in host order); true when the service took it.
  virtual bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) = 0;
  virtual void GetPendingRequestCount(uint32_t* count, bool includeBackground) = 0;  // 8
  virtual void GetEventCount(uint32_t* count) = 0;                                   // 9
  virtual const char* GetActiveRequestName() = 0;                                    // 10
  virtual void GetBusyState(bool* busy, bool* secondListBusy) = 0;                   // 11
  virtual void AdjustBusyCount(bool up) = 0;                                         // 12

  // ---- Content offers and installed content ----
  virtual bool QueryOffers(const OfferQueryRecord* query) = 0;                              // 13 queued 8
  virtual bool GetOfferQueryLimit(uint32_t* limit) = 0;                                     // 14 direct
  virtual bool ShowOfferInStore(const OfferPurchaseRecord* purchase) = 0;                   // 15 queued 8
  virtual bool GetOfferInstallStatus(uint8_t user, uint64_t offerId, uint32_t* status) = 0;  // 16 direct
  virtual bool RequestOfferRefresh(const OfferQueryRecord* query) = 0;                      // 17 queued 8
  virtual bool IsOfferRefreshNeeded(bool* needed) = 0;                                      // 18 direct
  virtual bool ReportInstalledContent(const InstalledContentRecord* record) = 0;            // 19 queued 9
  virtual bool ReportContentValues(const ContentValueRecord* record) = 0;                   // 20 queued 9
  // 21: tells the request's status listener the status 2; true.
  virtual bool RefreshUserStatus(const StatusRequest* request) = 0;
  virtual bool RaiseContentChanged() = 0;          // 22 queued 6
  virtual bool GetOfferBusyFlag(bool* flag) = 0;   // 23 direct
  virtual bool SetOfferBusyFlag(bool flag) = 0;    // 24 direct
  virtual bool UnsupportedOp25(bool* flag) = 0;    // 25 direct
  virtual bool UnsupportedOp26(bool* flag) = 0;    // 26 direct
  virtual bool UnsupportedOp27(bool* flag) = 0;    // 27 direct
  virtual bool UnsupportedOp28(bool* flag) = 0;    // 28 direct

  // ---- Sessions ----
  // 29: the core builds a settings record (3 properties reserved), the filler fills it, then
  // queued 0; the provider takes the record over.
  virtual bool StartHosting(ISessionSettingsSource* filler, ISessionListener* listener) = 0;
  virtual bool JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) = 0;  // 30 gated, queued 0
  virtual bool CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit, ISessionListener* listener) = 0;  // 31 gated, queued 0
  // 32 queued 0: the member limit becomes a + b.
  virtual bool SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b, ISessionListener* listener) = 0;
  virtual bool UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                               ISessionListener* listener) = 0;  // 33 queued 0
  // 34: as StartHosting: creates the lobby.  → OnLobbySessionCreated
  virtual bool CreateSession(ISessionSettingsSource* filler, ISessionListener* listener) = 0;
  // 35: as CreateSession: joins the lobby of a search result.  → OnSearchResultJoined
  virtual bool JoinSearchResult(ISessionSettingsSource* filler, ISessionListener* listener) = 0;
  // 36: the core builds an empty filter list, the filler fills it, queued 1.
  virtual bool SearchSessions(ISessionFilterSource* filler, ISessionListener* listener) = 0;
  virtual bool SearchLanSessions(uint32_t a, ISessionListener* listener) = 0;  // 37 queued 1
  virtual bool ResetSessionSearch(ISessionListener* listener) = 0;             // 38 queued 1
  virtual bool UnsupportedOp39(bool* flag) = 0;                                // 39 direct
  // 40 queued 1: up to 64 characters of the name are kept.
  virtual bool SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t b, ISessionListener* listener) = 0;
  // 41, 42 direct: the record's lobby id, then its server id, 64 bits each; false for null.
  virtual bool EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) = 0;
  virtual bool WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) = 0;
  // 43 queued 0: the request holds a reference to the source until it is destroyed.
  virtual bool QuerySessionDetails(ISessionSource* source, ISessionListener* listener) = 0;
  virtual bool RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) = 0;  // 44 gated, queued 0
  virtual bool SendSessionChat(SessionRecord* session, const char16_t* text, const char16_t* channel) = 0;  // 45 direct
  virtual bool SetChatListener(ISessionListener* listener) = 0;     // 46 direct
  virtual bool SetAvatarListener(IFriendsListener* listener) = 0;   // 47 direct; false for null
  virtual bool GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) = 0;     // 48 direct
  virtual bool GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) = 0;  // 49 direct
  virtual bool GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) = 0;    // 50 direct
  virtual bool GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) = 0;   // 51 direct
  virtual bool GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) = 0;  // 52 direct
  virtual bool GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) = 0;  // 53 direct
  virtual bool IsSessionPasswordProtected(const SessionRecord* session, bool* flag) = 0;   // 54 direct
  virtual bool GetSessionPrivateAddress(const SessionRecord* session, char* text, uint32_t capacity) = 0;    // 55
  virtual bool GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) = 0;     // 56
  virtual bool GetSessionReachableAddress(const SessionRecord* session, char* text, uint32_t capacity) = 0;  // 57
  virtual bool GetSessionId(const SessionRecord* session, OnlineId* id) = 0;         // 58 direct
  // 59 direct: the session's server id (which a net group's mesh joins); false for null.
  virtual bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) = 0;
  virtual bool SetSessionProperty(SessionRecord* session, const SessionProperty& property) = 0;  // 60 queued 0
  virtual bool GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) = 0;  // 61
  virtual bool GetSessionProperty(const SessionRecord* session, SessionProperty* property) = 0;        // 62
  virtual bool UnsupportedOp63(uint32_t a) = 0;              // 63 direct
  virtual bool UnsupportedOp64(uint32_t a, uint32_t b) = 0;  // 64 direct
  virtual bool UnsupportedOp65(uint32_t a, uint32_t b) = 0;  // 65 direct
  virtual bool ReleaseSessionInfo(SessionRecord* session) = 0;  // 66 direct
  virtual bool SetProviderContext(uint32_t value) = 0;          // 67 direct
  virtual bool GetProviderContext(uint32_t* value) = 0;         // 68 direct
  // 69 talkers, gated, queued 0: registers the local user.  → OnLocalPlayerRegistered (tag, ok)
  virtual bool AddLocalUserToSession(SessionRecord* session, uint8_t user, uint32_t value,
                                     ISessionListener* listener) = 0;
  // 70 talkers, queued 0: notes that the local user plays with `player`.  → OnRemotePlayerAdded
  virtual bool AddRemotePlayerToSession(SessionRecord* session, OnlinePlayerId player, uint32_t a, uint32_t b,
                                        uint32_t c, ISessionListener* listener) = 0;
  // 71 talkers, gated, queued 0.  → OnLocalPlayerUnregistered (tag)
  virtual bool RemoveLocalUserFromSession(SessionRecord* session, uint8_t user, ISessionListener* listener) = 0;
  // 72 talkers, queued 0.  → OnRemotePlayerRemoved (player)
  virtual bool RemoveRemotePlayerFromSession(SessionRecord* session, OnlinePlayerId player,
                                             ISessionListener* listener) = 0;
  virtual bool UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) = 0;  // 73 queued 0
  virtual bool QueueProviderRequest74(uint32_t a, ISessionListener* listener) = 0;             // 74 queued 0
  virtual bool QueueProviderRequest75(uint32_t a, ISessionListener* listener) = 0;             // 75 queued 0
  virtual bool LeaveSession(SessionRecord* session) = 0;  // 76 talkers, then direct; false for null
  virtual bool EndSession(SessionRecord* session, ISessionListener* listener) = 0;  // 77 queued 0 → OnSessionEnded
  virtual void UnsupportedOp78(bool* flag) = 0;                                    // 78 direct
  virtual bool UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) = 0;  // 79 queued 0
  virtual bool UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                               ISessionListener* listener) = 0;                      // 80 queued 0
  virtual void UnsupportedOp81(bool* flag) = 0;                                      // 81 direct
  virtual bool UnsupportedOp82(uint8_t user, OnlinePlayerId player) = 0;             // 82 gated direct
  virtual void UnsupportedOp83(bool* flag) = 0;                                      // 83 direct
  virtual bool ShowPlayerProfile(uint8_t user, OnlinePlayerId player) = 0;           // 84 gated direct
  virtual void UnsupportedOp85(bool* flag) = 0;                                      // 85 direct
  virtual bool ShowAchievements(uint8_t user) = 0;                                   // 86 gated direct
  virtual void UnsupportedOp87(bool* flag) = 0;                                      // 87 direct

  // ---- Text requests and the back end's login ticket (up to 254 characters of each text) ----
  virtual bool QueueProviderRequest88(const char16_t* a, const char16_t* b, ITicketListener* listener) = 0;  // 88 queued 2
  virtual bool QueueProviderRequest89(const char16_t* a, ITicketListener* listener) = 0;                     // 89 queued 2
  virtual bool QueueProviderRequest90(const char16_t* a, const char16_t* b, ITicketListener* listener) = 0;  // 90 queued 2
  virtual void UnsupportedOp91(bool* flag) = 0;                                                            // 91 direct
  virtual bool QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                                      ITicketListener* listener) = 0;                                      // 92 queued 2
  virtual void UnsupportedOp93(bool* flag) = 0;                       // 93 direct
  virtual bool UnsupportedOp94(uint32_t a, uint32_t b) = 0;           // 94 queued 2
  virtual void UnsupportedOp95(bool* flag) = 0;                       // 95 direct
  virtual bool RequestBackendLoginTicket(ITicketListener* listener) = 0;  // 96 queued 2 → OnLoginTicket
  virtual bool GetBackendLoginTicket(const uint8_t** data, uint32_t* size) = 0;  // 97 direct

  // ---- Players ----
  virtual bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) = 0;  // 98 direct
  // 99 direct: `name` holds 31 characters with the terminator.
  virtual bool GetPlayerName(uint32_t a, const OnlinePlayerId* player, char16_t* name) = 0;
  virtual bool GetLocalPlayerName(uint8_t user, char16_t* name) = 0;  // 100 gated direct; 31 characters
  virtual bool RequestPlayerName(uint32_t a, OnlinePlayerId player, IFriendsListener* listener) = 0;  // 101 queued 7
  // 102 direct: 2 individual account, 1 console user, 0 other.
  virtual void GetLocalAccountType(uint8_t user, uint32_t* type) = 0;
  // 103 direct: 0 no online services, 1 signed in but not online, 2 online (the user gate).
  virtual void GetUserSignInState(uint8_t user, uint32_t* state) = 0;
  virtual bool GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) = 0;  // 104 gated direct
  virtual bool IsOnlinePlayAllowed(uint8_t user, bool* allowed) = 0;                // 105 gated direct
  // 106 gated direct: 0 none, 1 voice or group chat restricted, 2 other.
  virtual bool GetChatRestriction(uint8_t user, uint32_t* restriction) = 0;
  // 107 direct: whether both identities name the same platform user.
  virtual void ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) = 0;
  virtual bool IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) = 0;  // 108 gated direct
  virtual bool FormatAccountNumber(const OnlinePlayerId* player, char* text) = 0;     // 109 direct; 32 bytes
  virtual bool GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) = 0;     // 110 direct; 40 bytes
  // 111: sets the service flag; a change is broadcast (facade, old, new) to the facade's ring.
  virtual void SetServiceFlag(bool flag) = 0;
  virtual bool GetServiceFlag() = 0;  // 112
  // 113 queued 7: the records are the caller's and must outlive the request.
  virtual bool SetWatchedPlayers(uint32_t a, FriendRecord* players, uint32_t count, IFriendsListener* listener) = 0;
  virtual bool ReleaseWatchedPlayers(uint8_t user) = 0;        // 114 queued 7
  virtual bool IsAvatarSizeSupported(uint32_t sizeClass) = 0;  // 115 direct: classes 0 and 1
  virtual bool RequestAvatarImage(uint32_t a, OnlinePlayerId player, uint32_t b, uint32_t c, uint32_t sizeClass,
                                  IFriendsListener* listener) = 0;  // 116 queued 7
  virtual bool RequestAvatarImages(uint32_t a, const OnlinePlayerId* players, uint32_t count, uint32_t sizeClass,
                                   IFriendsListener* listener) = 0;  // 117 queued 7
  virtual bool RequestPlayerInfo(OnlinePlayerId player, IFriendsListener* listener) = 0;  // 118 queued 7
  virtual bool RequestFriendsList(uint8_t user, IFriendsListener* listener) = 0;        // 119 gated, queued 7
  // 120 queued 0: up to 17 and 254 characters of the texts are kept.  → OnInviteSent
  virtual bool InviteToSession(uint8_t user, OnlinePlayerId invitee, OnlinePlayerId second, const char16_t* a,
                               const char16_t* b, ISessionListener* listener) = 0;
  virtual bool SetPresenceStatus(uint8_t user, IPresenceTextSource* text) = 0;  // 121 gated direct
  virtual bool ProviderUserOp122(uint8_t user, uint32_t a) = 0;                 // 122 gated direct
  virtual bool UnsupportedOp123(uint8_t user) = 0;                              // 123 gated, queued 7
  virtual bool UnsupportedOp124(bool* flag) = 0;                                // 124 direct
  virtual bool UnsupportedOp125(uint32_t a) = 0;                                // 125 direct
  virtual bool UnsupportedOp126(uint32_t a) = 0;                                // 126 direct
  virtual bool UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;  // 127 gated, queued 3
  virtual bool UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;  // 128 gated, queued 3

  // ---- Stats definitions (the table given to SetStatsDefinitions; false while none is set) ----
  virtual bool GetStatsTableCount(uint32_t* count) = 0;                                        // 129
  virtual bool FindStatsTable(const char* name, const StatsEntry** entry) = 0;                 // 130
  virtual bool GetStatsTable(uint32_t index, const StatsEntry** entry) = 0;                    // 131
  virtual bool CopyStatsLabel(const StatsLabel* source, StatsLabel* label) = 0;                // 132
  virtual bool GetStatsTableLabel(const StatsEntry* entry, StatsLabel* label) = 0;             // 133
  virtual bool GetStatsColumnCount(const StatsEntry* entry, uint32_t* count) = 0;              // 134
  virtual bool FindStatsColumn(const StatsEntry* entry, const char* name, const StatsColumn** column) = 0;  // 135
  virtual bool GetStatsColumn(const StatsEntry* entry, uint32_t index, const StatsColumn** column) = 0;    // 136
  virtual bool GetStatsColumnValue(const StatsColumn* column, uint32_t* value) = 0;            // 137
  virtual bool CopyStatsLabel2(const StatsLabel* source, StatsLabel* label) = 0;               // 138
  virtual bool GetStatsColumnLabel(const StatsColumn* column, StatsLabel* label) = 0;          // 139
  virtual bool GetStatsColumnFlag1(const StatsColumn* column, bool* flag) = 0;                 // 140
  virtual bool GetStatsColumnFlag2(const StatsColumn* column, bool* flag) = 0;                 // 141

  // ---- Leaderboards (queued 4; arrays and texts are copied) ----
  // 142: `block` is 1280 bytes (null: zeros) starting with the board's zero-terminated name;
  // `count` values and details.
  virtual bool WriteLeaderboard(uint8_t user, OnlinePlayerId player, const uint8_t* block, uint32_t count,
                                const OnlineTypedValue* values, const LeaderboardDetail* details,
                                ILeaderboardListener* listener) = 0;
  virtual void UnsupportedOp143(bool* flag) = 0;  // 143 direct
  virtual bool GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) = 0;  // 144
  virtual bool ReadLeaderboardRange(const char* board, uint32_t firstRank, uint32_t rows, uint32_t columnCount,
                                    const StatsColumn* const* columns, ILeaderboardListener* listener) = 0;  // 145
  virtual bool ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows,
                                         uint32_t columnCount, const StatsColumn* const* columns,
                                         ILeaderboardListener* listener) = 0;  // 146
  virtual bool ReadLeaderboardForUsers(const char* board, uint32_t playerCount, const OnlinePlayerId* players,
                                       uint32_t columnCount, const StatsColumn* const* columns,
                                       ILeaderboardListener* listener) = 0;  // 147
  virtual void UnsupportedOp148(bool* flag) = 0;  // 148 direct

  // ---- Voice talkers (the core's registries; user indices other than 0 are refused) ----
  virtual void SetLocalVoiceListener(uint8_t user, uint32_t channel, IOnlineVoiceListener* listener) = 0;  // 149 gated
  virtual void RegisterRemoteTalker(OnlinePlayerId player, uint32_t word, uint32_t channel) = 0;          // 150
  virtual void ClearLocalVoiceListener(uint8_t user, uint32_t channel) = 0;                               // 151
  virtual void UnregisterRemoteTalker(OnlinePlayerId player, uint32_t word, uint32_t channel) = 0;        // 152
  virtual void HasLocalVoiceListener(uint8_t user, uint32_t channel, bool* has) = 0;                      // 153 gated
  virtual void SetVoiceChannel(uint32_t a, uint32_t channel) = 0;                                         // 154
  virtual void GetVoiceChannel(uint32_t ignored, uint32_t* channel) = 0;                                  // 155
  // 156: at most 2048 characters, valid until the next dump.
  virtual const char* DumpVoiceState() = 0;
  virtual bool IsVoiceChatAllowed(uint8_t user, bool* allowed) = 0;   // 157 gated direct
  virtual bool StartVoiceRecording(uint8_t user) = 0;                 // 158 gated direct
  virtual bool StopVoiceRecording(uint8_t user) = 0;                  // 159 gated direct
  virtual bool GetAvailableVoice(uint8_t user, uint32_t* bytes) = 0;  // 160 gated direct
  virtual bool GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) = 0;  // 161 gated direct
  virtual void SubmitRemoteVoice(OnlinePlayerId player, const void* data, uint32_t bytes) = 0;  // 162
  virtual void SetTalkerListenValue(uint8_t user, OnlinePlayerId player, uint32_t value) = 0;   // 163 gated
  virtual void SetAllTalkersListenValue(uint8_t user, uint32_t value) = 0;                      // 164
  virtual void UnsupportedOp165(bool* flag) = 0;                                                // 165 direct
  virtual bool ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) = 0;          // 166 gated direct
  virtual void SetTalkerMuteA(uint8_t user, OnlinePlayerId player, bool flag) = 0;              // 167 gated
  virtual void GetTalkerMuteA(uint8_t user, OnlinePlayerId player, bool* flag) = 0;             // 168 gated
  virtual void SetTalkerMuteB(uint8_t user, OnlinePlayerId player, bool flag) = 0;              // 169 gated
  virtual void GetTalkerMuteB(uint8_t user, OnlinePlayerId player, bool* flag) = 0;             // 170 gated
  virtual void UnsupportedOp171(bool* flag) = 0;                                                // 171 direct
  // 172 direct: the first enabled local user turns the platform's voice on (channel b).
  virtual bool EnableLocalVoiceUser(uint8_t user, uint32_t a, uint32_t b) = 0;
  virtual bool DisableLocalVoiceUser(uint8_t user) = 0;                    // 173 direct
  virtual void UnsupportedOp174(uint32_t a) = 0;                           // 174 direct
  virtual void UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) = 0;   // 175 direct
  // 176 gated direct: a voice packet to the talkers of `channel`.
  virtual bool SendP2PPacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) = 0;
  virtual void UnsupportedOp177(bool* flag) = 0;  // 177 direct
  virtual void IsLoggedOn(bool* loggedOn) = 0;    // 178 direct
  virtual void GetNatState(uint32_t* state) = 0;  // 179 direct: 2 behind a NAT, 3 not

  // ---- Fixed-answer requests ----
  virtual bool QueueProviderRequest180(IProviderRequestListener* listener) = 0;  // 180 queued 13
  virtual void UnsupportedOp181(bool* flag) = 0;                                 // 181 direct
  virtual bool QueueProviderRequest182(const void* data, uint32_t bytes, IProviderRequestListener* listener) = 0;  // 182 queued 13
  virtual void UnsupportedOp183(uint32_t a, uint32_t b) = 0;  // 183 direct
  virtual bool UnsupportedOp184(uint8_t a, uint32_t b) = 0;   // 184 queued 11
  virtual void UnsupportedOp185(bool* flag) = 0;              // 185 direct
  virtual bool UnsupportedOp186(uint32_t* value) = 0;         // 186 direct
  virtual bool UnsupportedOp187(uint8_t a, uint32_t b) = 0;   // 187 queued 0
  virtual void UnsupportedOp188(bool* flag) = 0;              // 188 direct
  virtual bool ProviderUserOp189(uint8_t user) = 0;           // 189 gated direct
  virtual void UnsupportedOp190(bool* flag) = 0;              // 190 direct
  virtual bool ProviderUserOp191(uint8_t user) = 0;           // 191 gated direct
  virtual void UnsupportedOp192(bool* flag) = 0;              // 192 direct
  virtual bool ProviderUserOp193(uint8_t user) = 0;           // 193 gated direct
  virtual void UnsupportedOp194(bool* flag) = 0;              // 194 direct
  virtual bool ProviderUserOp195(uint8_t user) = 0;           // 195 gated direct

  // ---- The engine's own (not part of the game module's positions) ----

  // Drops every undelivered event for `listener`, and the results still to come from the requests
  // outstanding now; called by a listener that goes away. Dropped events are destroyed unfired, so
  // session records they would hand over are not released: a listener that may be owed records
  // stays alive to release them instead.
  virtual void ForgetListener(IOnlineListener* listener) = 0;

  // The platform's peer-to-peer networking, which the session mesh uses as its transport.
  // False when the platform has none.
  virtual bool IsP2PAvailable() = 0;
  // The local user's platform id; invalid without a platform user.
  virtual OnlineId GetLocalUserId() = 0;
  // One packet of `size` bytes to `peer` on `channel`; opens the session when there is none.
  // False when the platform refused it at once (a later failure shows in the session state).
  virtual bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                                   int32_t channel) = 0;
  // The oldest packet waiting on `channel` from any sender. A packet larger than `capacity` is
  // taken off the channel and dropped: true, with its full size (above `capacity`) in `size` and
  // nothing stored, so that a caller goes on reading what follows it. False when none waits.
  virtual bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size, OnlineId* sender) = 0;
  // False when there is no session with `peer` (the state is then left as it was).
  virtual bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) = 0;
  virtual bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) = 0;
  // While at least one reference is held, session requests from other users are accepted.
  virtual void AddP2PSessionAcceptor() = 0;
  virtual void ReleaseP2PSessionAcceptor() = 0;
};

}  // namespace qv
