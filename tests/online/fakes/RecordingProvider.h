// RecordingProvider: a test provider that records the name (and, for the core's and the voice
// registries' own calls, the argument words) of every operation called on it and answers as a
// provider without the service: false, 0, null, nothing written. The sign-in state, the talking
// states and the id comparison are scripted; tests override any other operation they need.
//
// Threads: every operation may be called from any thread; the record is guarded by a mutex and
// the scripted values are atomics or set before the calls they affect.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/online/OnlineProvider.h"

namespace qv::test {

// The account number of a platform-kind identity (the low half of the stored id).
inline uint32_t AccountOf(const OnlinePlayerId& player) { return player.GetStoredUser().low; }

// The inverse of AccountOf: the account goes into the low 32 bits and a fixed value into the high
// 32, so account 5 becomes 0x0110000100000005 and AccountOf gives 5 back. The uint64_t operand
// matters, because shifting a 32-bit value left by 32 is undefined.
inline OnlinePlayerId PlayerWithAccount(uint32_t account) {
  return OnlinePlayerId::ForPlatformUser(OnlineId::FromU64((uint64_t{0x01100001} << 32) | account));
}

// An operation that records does so through Record before it answers, so a call is in the list
// even when the answer is false. Update, ArePlayerIdsEqual and the sink getters stay out of the
// list. Record is protected so that a subclass overriding an operation can still log the call
// itself.
class RecordingProvider : public IOnlineProvider {
 public:
  // One recorded operation. Words that the operation did not pass stay 0, so a recorded 0 can mean
  // either an argument of 0 or no argument at all.
  struct Call {
    std::string name;
    // Filled in the order of the arguments given to Record, with narrower values widened.
    // IsRemoteTalking for account 7 and user 2 leaves {7, 2, 0, 0}.
    uint64_t words[4] = {};
  };

  // Keeps only a reference, so the sink must outlive the provider.
  explicit RecordingProvider(IOnlineEventSink& sink) : sink_(sink) {}

  // The same object that GetEventSink hands out, as a reference, for subclasses and tests that
  // want to raise events themselves.
  IOnlineEventSink& Sink() { return sink_; }

  // Returns a copy made under the lock. A reference would leave the lock's protection while other
  // threads go on appending to the vector.
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Compares the characters of the whole name, not the pointer, so any equal string matches and a
  // prefix does not. Names that are not recorded, such as "Update", always count 0; read `updates`
  // for those.
  size_t CountCalls(const char* name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const Call& call : calls_) count += call.name == name ? 1 : 0;
    return count;
  }
  // Empties the call list only. The `updates` counter, the set of update threads and the scripted
  // answers keep their values, so a test that wants a fresh count of updates has to compare
  // against an earlier reading.
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  // The threads that ran Update.
  std::set<std::thread::id> UpdateThreads() const {
    // The returned set is built before the lock is released, so a concurrent Update cannot change
    // it halfway through the copy.
    std::lock_guard<std::mutex> lock(mutex_);
    return updateThreads_;
  }

  // ---- Scripted answers ----
  std::atomic<uint32_t> signInState{2};
  // What Shutdown answers. It starts as true, so a test that wants a failing or unfinished
  // shutdown has to set it to false first.
  std::atomic<bool> shutdownResult{true};
  // One value for every local user: IsLocalTalking records which user was asked about but does not
  // choose the answer by it.
  std::atomic<bool> localTalking{false};
  // Changed by tests alone. EnableVoicePackets records its call and leaves this as it is, so a
  // test that expects the enabled state to follow must set it itself.
  std::atomic<bool> voicePacketsEnabled{false};
  // Counts Update calls on all threads together. It is atomic, so a test can poll it without
  // touching the mutex.
  std::atomic<uint32_t> updates{0};
  // Remote talkers (by account number) that talk.
  std::set<uint32_t> talkingAccounts;

  // ---- What the core and the registries call ----
  bool Initialize(uint16_t gamePort, IOnlineServiceListener* listener) override {
    // The port is kept as the first word. The listener is neither stored nor called, so no service
    // notification ever comes from this class.
    Record("Initialize", gamePort);
    // A test that needs the provider to start has to override Initialize; no scripted value
    // changes this answer.
    return false;
  }
  // Has no effect on later calls: the provider goes on recording and answering in the same way
  // after a shutdown, so calls that arrive too late show up in the list.
  bool Shutdown() override {
    Record("Shutdown");
    return shutdownResult.load();
  }
  bool IsServiceRunning() override {
    Record("IsServiceRunning");
    return false;
  }
  // Leaves a thread id and a count instead of an entry in the call list, so repeated updates do
  // not bury the calls a test looks for.
  bool Update() override {
    {
      // The id goes in before the counter rises. A test that has seen `updates` reach 1 will
      // therefore find at least one thread in UpdateThreads; with the steps swapped it could find
      // the set empty.
      std::lock_guard<std::mutex> lock(mutex_);
      // A set keeps one entry per thread, so a hundred updates from one thread still give a size
      // of 1, which is how a test can check that a single thread does the updating.
      updateThreads_.insert(std::this_thread::get_id());
    }
    updates.fetch_add(1);
    return true;
  }
  // The user index is recorded but does not affect the answer. `state` is written unconditionally
  // and must not be null.
  void GetSignInState(uint8_t user, uint32_t* state) override {
    Record("GetSignInState", user);
    *state = signInState.load();
  }
  // The return value says that the comparison was made; the verdict is in `same`. Both the kind
  // and the stored bytes must match, so accounts 5 and 6 of one kind give a return of true with
  // *same false. The call is not recorded.
  bool ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) override {
    *same = a.kind == b.kind && std::memcmp(a.data, b.data, sizeof(a.data)) == 0;
    return true;
  }
  // Writes the scripted value through `talking`, which must not be null.
  void IsLocalTalking(uint8_t user, bool* talking) override {
    Record("IsLocalTalking", user);
    *talking = localTalking.load();
  }
  // Only the account number decides; `user` is just recorded. With talkingAccounts holding 7,
  // PlayerWithAccount(7) talks and PlayerWithAccount(8) does not. The set is read without the
  // mutex, so it must not be changed while another thread may be in here.
  void IsRemoteTalking(OnlinePlayerId player, uint32_t user, bool* talking) override {
    Record("IsRemoteTalking", AccountOf(player), user);
    *talking = talkingAccounts.count(AccountOf(player)) != 0;
  }
  // Uses all four words, in the order local user, account, remote user, value. The account is the
  // second word here, while the other talker operations that take a player record it first.
  void SetTalkerEnabled(uint8_t user, OnlinePlayerId player, uint32_t remoteUser, uint32_t value) override {
    Record("SetTalkerEnabled", user, AccountOf(player), remoteUser, value);
  }
  // Answers true, unlike most of the bool operations here, so the caller goes on as if the talker
  // were registered. Nothing is remembered: registering does not make IsRemoteTalking answer true,
  // and a repeated registration succeeds again.
  bool RegisterTalker(OnlinePlayerId player, uint32_t user, uint32_t word, uint32_t channel) override {
    Record("RegisterTalker", AccountOf(player), user, word, channel);
    return true;
  }
  void UnregisterTalker(uint8_t user) override { Record("UnregisterTalker", user); }
  // Records the same words in the same order as RegisterTalker, so a test can match a removal to
  // its registration by comparing all four.
  void UnregisterTalkerForUser(OnlinePlayerId player, uint32_t user, uint32_t word,
                               uint32_t channel) override {
    Record("UnregisterTalkerForUser", AccountOf(player), user, word, channel);
  }
  // Only leaves a record; IsVoicePacketsEnabled goes on answering the scripted flag.
  void EnableVoicePackets(uint8_t user) override { Record("EnableVoicePackets", user); }
  void IsVoicePacketsEnabled(uint8_t user, bool* enabled) override {
    Record("IsVoicePacketsEnabled", user);
    *enabled = voicePacketsEnabled.load();
  }
  void SetActiveVoiceUser(uint32_t user, uint32_t channel) override {
    Record("SetActiveVoiceUser", user, channel);
  }
  // Records the byte count but not the voice data, and never reads through `data`. A test that
  // checks the contents has to override this and copy them during the call.
  void SubmitRemoteVoice(OnlinePlayerId player, uint32_t user, const void* data, uint32_t bytes) override {
    Record("SubmitRemoteVoice", AccountOf(player), user, bytes);
  }
  // The session is recorded as its address and is never dereferenced. A test compares words[0]
  // with the cast address of its own record, which also works after that record has been changed.
  bool LeaveSession(SessionRecord* session) override {
    Record("LeaveSession", reinterpret_cast<uintptr_t>(session));
    return false;
  }
  // Both getters give the address of the constructor's sink, never null, and leave no record.
  IOnlineEventSink* GetEventSink() override { return &sink_; }
  IOnlineEventSink* GetEventSinkAgain() override { return &sink_; }

  // ---- Everything else: the answers of a platform without the service ----
  bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) override {
    // From here on the entries carry a name only and their words are all 0. The pointer arguments
    // of these operations are not read either, so a test may pass null for them.
    Record("SendDatagram");
    return false;
  }
  bool UnsupportedOp13(const OfferQueryRecord* query) override {
    Record("UnsupportedOp13");
    return false;
  }
  // `limit` keeps whatever the caller put there, so code under test that ignores the false result
  // works with its own initial value.
  bool UnsupportedOp14(uint32_t* limit) override {
    Record("UnsupportedOp14");
    return false;
  }
  bool ShowOfferInStore(const OfferPurchaseRecord* purchase) override {
    Record("ShowOfferInStore");
    return false;
  }
  bool UnsupportedOp16(uint8_t user, uint64_t offerId, uint32_t* status) override {
    Record("UnsupportedOp16");
    return false;
  }
  bool UnsupportedOp17(const OfferQueryRecord* query) override {
    Record("UnsupportedOp17");
    return false;
  }
  bool UnsupportedOp18(bool* needed) override {
    Record("UnsupportedOp18");
    return false;
  }
  bool UnsupportedOp19(const InstalledContentRecord* record) override {
    Record("UnsupportedOp19");
    return false;
  }
  bool UnsupportedOp20(const ContentValueRecord* record) override {
    Record("UnsupportedOp20");
    return false;
  }
  bool ReservedFalse(uint32_t a) override {
    Record("ReservedFalse");
    return false;
  }
  // The sink hears nothing of this call. A test that wants the event to arrive has to raise it
  // through Sink() or override the operation.
  bool RaiseContentChanged() override {
    Record("RaiseContentChanged");
    return false;
  }
  bool UnsupportedOp23(bool* flag) override {
    Record("UnsupportedOp23");
    return false;
  }
  bool UnsupportedOp24(bool flag) override {
    Record("UnsupportedOp24");
    return false;
  }
  bool UnsupportedOp25(bool* flag) override {
    Record("UnsupportedOp25");
    return false;
  }
  bool UnsupportedOp26(bool* flag) override {
    Record("UnsupportedOp26");
    return false;
  }
  bool UnsupportedOp27(bool* flag) override {
    Record("UnsupportedOp27");
    return false;
  }
  bool UnsupportedOp28(bool* flag) override {
    Record("UnsupportedOp28");
    return false;
  }
  // The false result is the whole answer: the listener is not kept and gets no completion, now or
  // later. The same holds for the other operations here that take a listener, so a test that waits
  // for a callback must override the operation and call the listener itself.
  bool StartHosting(SessionSettings* settings, ISessionListener* listener) override {
    Record("StartHosting");
    return false;
  }
  bool JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) override {
    Record("JoinSession");
    return false;
  }
  bool CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit, ISessionListener* listener) override {
    Record("CreateLocalSessionInfo");
    return false;
  }
  bool SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b,
                            ISessionListener* listener) override {
    Record("SetSessionMaxPlayers");
    return false;
  }
  bool UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                       ISessionListener* listener) override {
    Record("UnsupportedOp33");
    return false;
  }
  bool CreateSession(SessionSettings* settings, ISessionListener* listener) override {
    Record("CreateSession");
    return false;
  }
  bool JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) override {
    Record("JoinSearchResult");
    return false;
  }
  bool ResetSessionSearch(uint32_t a, ISessionListener* listener) override {
    Record("ResetSessionSearch");
    return false;
  }
  // Reports no sessions and no end of the search; the caller has only the return value to go by.
  bool SearchLanSessions(ISessionListener* listener) override {
    Record("SearchLanSessions");
    return false;
  }
  bool SearchSessions(SessionSearchFilters* filters, ISessionListener* listener) override {
    Record("SearchSessions");
    return false;
  }
  bool UnsupportedOp39(bool* flag) override {
    Record("UnsupportedOp39");
    return false;
  }
  bool SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t resultLimit,
                            ISessionListener* listener) override {
    Record("SearchSessionsByName");
    return false;
  }
  bool RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) override {
    Record("RefreshSessionInfo");
    return false;
  }
  // Not even a terminator is written to `text`, so the buffer must not be read as a string after
  // the false result unless the caller cleared it beforehand.
  bool GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) override {
    Record("GetSessionName");
    return false;
  }
  bool GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) override {
    Record("GetSessionVersion");
    return false;
  }
  bool GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) override {
    Record("GetSessionMaxPlayers");
    return false;
  }
  bool GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) override {
    Record("GetSessionPlayerCount");
    return false;
  }
  bool GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) override {
    Record("GetSessionPing");
    return false;
  }
  bool GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) override {
    Record("GetSessionQueryPing");
    return false;
  }
  bool IsSessionPasswordProtected(const SessionRecord* session, bool* flag) override {
    Record("IsSessionPasswordProtected");
    return false;
  }
  bool GetSessionPrivateAddress(const SessionRecord* session, char* text, uint32_t capacity) override {
    Record("GetSessionPrivateAddress");
    return false;
  }
  bool GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) override {
    Record("GetSessionPublicAddress");
    return false;
  }
  bool GetSessionReachableAddress(const SessionRecord* session, char* text, uint32_t capacity) override {
    Record("GetSessionReachableAddress");
    return false;
  }
  // Frees nothing. A record that a test allocated still belongs to the test after this call.
  bool ReleaseSessionInfo(SessionRecord* session) override {
    Record("ReleaseSessionInfo");
    return false;
  }
  // The value is neither stored nor recorded, so GetProviderContext still answers false after a
  // set and leaves its output alone.
  bool SetProviderContext(uint32_t value) override {
    Record("SetProviderContext");
    return false;
  }
  bool GetProviderContext(uint32_t* value) override {
    Record("GetProviderContext");
    return false;
  }
  bool GetSessionId(const SessionRecord* session, OnlineId* id) override {
    Record("GetSessionId");
    return false;
  }
  bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) override {
    Record("GetSessionIdChecked");
    return false;
  }
  // Adds nothing to the message, so its length before and after the call is the same.
  bool EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override {
    Record("EncodeSessionAddress");
    return false;
  }
  bool WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override {
    Record("WriteSessionAddress");
    return false;
  }
  // Takes nothing from the message: the read position stays where the caller left it, and whatever
  // follows in the message is read from there.
  bool QuerySessionDetails(CNetMessageRead* message, ISessionListener* listener) override {
    Record("QuerySessionDetails");
    return false;
  }
  // The property is dropped, so reading it back with either getter still answers false.
  bool SetSessionProperty(SessionRecord* session, const SessionProperty& property) override {
    Record("SetSessionProperty");
    return false;
  }
  bool GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) override {
    Record("GetSessionPropertyDirect");
    return false;
  }
  bool GetSessionProperty(const SessionRecord* session, SessionProperty* property) override {
    Record("GetSessionProperty");
    return false;
  }
  bool SendSessionChat(SessionRecord* session, const char16_t* text, const char16_t* channel) override {
    Record("SendSessionChat");
    return false;
  }
  // The listener is not kept, so it may be destroyed right after the call without being cleared
  // here first.
  bool SetChatListener(ISessionListener* listener) override {
    Record("SetChatListener");
    return false;
  }
  bool SetAvatarListener(IFriendsListener* listener) override {
    Record("SetAvatarListener");
    return false;
  }
  bool UnsupportedOp63(uint32_t a) override {
    Record("UnsupportedOp63");
    return false;
  }
  bool UnsupportedOp64(uint32_t a, uint32_t b) override {
    Record("UnsupportedOp64");
    return false;
  }
  bool UnsupportedOp65(uint32_t a, uint32_t b) override {
    Record("UnsupportedOp65");
    return false;
  }
  bool RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t value,
                         ISessionListener* listener) override {
    Record("RequestAuthTicket");
    return false;
  }
  bool SetPlayedWith(SessionRecord* session, OnlinePlayerId player, uint32_t value, uint32_t tag,
                     ISessionListener* listener) override {
    Record("SetPlayedWith");
    return false;
  }
  bool EndPlayerAuth(SessionRecord* session, uint32_t tag, ISessionListener* listener) override {
    Record("EndPlayerAuth");
    return false;
  }
  bool RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player,
                          ISessionListener* listener) override {
    Record("RemoveRemotePlayer");
    return false;
  }
  bool UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) override {
    Record("UnsupportedOp73");
    return false;
  }
  bool QueueProviderRequest74(uint32_t a, ISessionListener* listener) override {
    Record("QueueProviderRequest74");
    return false;
  }
  bool QueueProviderRequest75(uint32_t a, ISessionListener* listener) override {
    Record("QueueProviderRequest75");
    return false;
  }
  // Unlike LeaveSession, this does not record the session address. A test can count the calls but
  // cannot tell from the list which session was ended.
  bool EndSession(SessionRecord* session, ISessionListener* listener) override {
    Record("EndSession");
    return false;
  }
  bool UnsupportedOp78(bool* flag) override {
    Record("UnsupportedOp78");
    return false;
  }
  bool UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) override {
    Record("UnsupportedOp79");
    return false;
  }
  bool UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                       ISessionListener* listener) override {
    Record("UnsupportedOp80");
    return false;
  }
  // With no return value and `flag` unwritten, the caller cannot see that nothing was answered. It
  // has to initialise the flag before the call. The same goes for the other void operations below
  // that have an output pointer.
  void UnsupportedOp81(bool* flag) override { Record("UnsupportedOp81"); }
  void UnsupportedOp82(OnlinePlayerId player, uint32_t a) override { Record("UnsupportedOp82"); }
  void UnsupportedOp83(bool* flag) override { Record("UnsupportedOp83"); }
  void ShowPlayerProfile(uint8_t user, OnlinePlayerId player) override { Record("ShowPlayerProfile"); }
  void UnsupportedOp85(bool* flag) override { Record("UnsupportedOp85"); }
  void ShowAchievements(uint8_t user) override { Record("ShowAchievements"); }
  bool UnsupportedOp87(bool* flag) override {
    Record("UnsupportedOp87");
    return false;
  }
  // Nothing is queued, and neither the strings nor the listener are kept, so the strings need not
  // outlive the call.
  bool QueueProviderRequest88(const char16_t* a, const char16_t* b, ITicketListener* listener) override {
    Record("QueueProviderRequest88");
    return false;
  }
  bool QueueProviderRequest89(const char16_t* a, ITicketListener* listener) override {
    Record("QueueProviderRequest89");
    return false;
  }
  bool QueueProviderRequest90(const char16_t* a, const char16_t* b, ITicketListener* listener) override {
    Record("QueueProviderRequest90");
    return false;
  }
  void UnsupportedOp91(bool* flag) override { Record("UnsupportedOp91"); }
  bool QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                              ITicketListener* listener) override {
    Record("QueueProviderRequest92");
    return false;
  }
  void UnsupportedOp93(bool* flag) override { Record("UnsupportedOp93"); }
  bool UnsupportedOp94(uint32_t a, uint32_t b) override {
    Record("UnsupportedOp94");
    return false;
  }
  void UnsupportedOp95(bool* flag) override { Record("UnsupportedOp95"); }
  bool RequestBackendLoginTicket(ITicketListener* requester) override {
    Record("RequestBackendLoginTicket");
    return false;
  }
  // Leaves both the data pointer and the size as they were. A caller that did not clear them must
  // not use them after the false result.
  bool GetBackendLoginTicket(const uint8_t** data, uint32_t* size) override {
    Record("GetBackendLoginTicket");
    return false;
  }
  bool ReservedZero(uint32_t a, uint32_t b, uint32_t* value) override {
    Record("ReservedZero");
    return false;
  }
  // The id is left unwritten, so a caller that goes on regardless still holds the id it passed in.
  // Tests that need a local player override this, for instance with PlayerWithAccount.
  bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) override {
    Record("GetLocalPlayerId");
    return false;
  }
  bool GetPlayerName(uint32_t user, const OnlinePlayerId* player, char16_t* name) override {
    Record("GetPlayerName");
    return false;
  }
  bool GetLocalPlayerName(uint8_t user, char16_t* name) override {
    Record("GetLocalPlayerName");
    return false;
  }
  bool RequestPlayerName(uint8_t tag, const OnlinePlayerId* player, IFriendsListener* listener) override {
    Record("RequestPlayerName");
    return false;
  }
  void GetLocalAccountType(uint8_t user, uint32_t* type) override { Record("GetLocalAccountType"); }
  // Neither flag is written. If the caller starts with both false, the user ends up neither
  // allowed nor barred.
  void GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) override {
    Record("GetOnlinePrivileges");
  }
  void IsOnlinePlayAllowed(uint8_t user, bool* allowed) override { Record("IsOnlinePlayAllowed"); }
  void GetChatRestriction(uint8_t user, uint32_t* restriction) override { Record("GetChatRestriction"); }
  // Answers only by leaving `isFriend` alone: a caller that starts from false sees a stranger, one
  // that starts from true sees a friend.
  void IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) override { Record("IsFriend"); }
  bool FormatAccountNumber(const OnlinePlayerId* player, char* text) override {
    Record("FormatAccountNumber");
    return false;
  }
  bool GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) override {
    Record("GetPlayerNameNarrow");
    return false;
  }
  bool RequestFriendsList(uint8_t user, IFriendsListener* listener) override {
    Record("RequestFriendsList");
    return false;
  }
  // Keeps no pointer to the array, so the caller may free or reuse it as soon as this returns.
  // ReleaseWatchedPlayers accordingly has nothing to let go of.
  bool SetWatchedPlayers(uint8_t user, FriendRecord* players, uint32_t count,
                         IFriendsListener* listener) override {
    Record("SetWatchedPlayers");
    return false;
  }
  bool ReleaseWatchedPlayers(uint8_t user) override {
    Record("ReleaseWatchedPlayers");
    return false;
  }
  // False for every size class, so code that tries one size after another runs out of sizes here.
  bool IsAvatarSizeSupported(uint32_t sizeClass) override {
    Record("IsAvatarSizeSupported");
    return false;
  }
  bool RequestAvatarImage(uint32_t tag, const OnlinePlayerId* player, uint32_t b, uint32_t c,
                          uint32_t sizeClass, IFriendsListener* listener) override {
    Record("RequestAvatarImage");
    return false;
  }
  bool RequestAvatarImages(uint32_t tag, const OnlinePlayerId* players, uint32_t count, uint32_t sizeClass,
                           IFriendsListener* listener) override {
    Record("RequestAvatarImages");
    return false;
  }
  bool RequestPlayerInfo(const OnlinePlayerId* player, IFriendsListener* listener) override {
    Record("RequestPlayerInfo");
    return false;
  }
  bool InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId* second,
                       const char16_t* a, const char16_t* b, ISessionListener* listener) override {
    Record("InviteToSession");
    return false;
  }
  // The text source is not asked for its text, so this call cannot be used to check what the
  // presence would show.
  bool SetPresenceStatus(uint8_t user, IPresenceTextSource* text) override {
    Record("SetPresenceStatus");
    return false;
  }
  bool ProviderUserOp122(uint8_t user, uint32_t a) override {
    Record("ProviderUserOp122");
    return false;
  }
  bool UnsupportedOp123(uint8_t user) override {
    Record("UnsupportedOp123");
    return false;
  }
  bool UnsupportedOp124(bool* flag) override {
    Record("UnsupportedOp124");
    return false;
  }
  bool UnsupportedOp125(uint32_t a) override {
    Record("UnsupportedOp125");
    return false;
  }
  bool UnsupportedOp126(uint32_t a) override {
    Record("UnsupportedOp126");
    return false;
  }
  bool UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    Record("UnsupportedOp127");
    return false;
  }
  bool UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    Record("UnsupportedOp128");
    return false;
  }
  // Neither the details nor the values are read, so a column count that does not match the arrays
  // goes unnoticed here. A test that checks the written scores has to override this.
  bool WriteLeaderboard(uint8_t user, const char* board, OnlinePlayerId player, uint32_t value,
                        uint32_t columnCount, const LeaderboardDetail* details,
                        const OnlineTypedValue* values, ILeaderboardListener* listener) override {
    Record("WriteLeaderboard");
    return false;
  }
  void UnsupportedOp143(bool* flag) override { Record("UnsupportedOp143"); }
  bool GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) override {
    Record("GetLeaderboardEntryCount");
    return false;
  }
  bool ReadLeaderboard(const char* board, uint32_t firstRank, uint32_t rows, uint32_t columnCount,
                       const StatsColumn* const* columns, ILeaderboardListener* listener) override {
    Record("ReadLeaderboard");
    return false;
  }
  bool ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows,
                                 uint32_t columnCount, const StatsColumn* const* columns,
                                 ILeaderboardListener* listener) override {
    Record("ReadLeaderboardAroundUser");
    return false;
  }
  bool ReadLeaderboardForUsers(const char* board, uint32_t playerCount, const OnlinePlayerId* players,
                               uint32_t columnCount, const StatsColumn* const* columns,
                               ILeaderboardListener* listener) override {
    Record("ReadLeaderboardForUsers");
    return false;
  }
  void UnsupportedOp148(bool* flag) override { Record("UnsupportedOp148"); }
  // The false result and the permission are separate: `allowed` stays as the caller set it.
  bool IsVoiceChatAllowed(uint8_t user, bool* allowed) override {
    Record("IsVoiceChatAllowed");
    return false;
  }
  void StartVoiceRecording(uint8_t user) override { Record("StartVoiceRecording"); }
  void StopVoiceRecording(uint8_t user) override { Record("StopVoiceRecording"); }
  // `bytes` is not written, so a caller that starts it at 0 sees no recorded voice, while an
  // uninitialised one would carry garbage into the following GetVoice.
  void GetAvailableVoice(uint8_t user, uint32_t* bytes) override { Record("GetAvailableVoice"); }
  void GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) override { Record("GetVoice"); }
  void UnsupportedOp165(bool* flag) override { Record("UnsupportedOp165"); }
  void ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) override {
    Record("ProviderUserOp166");
  }
  void UnsupportedOp171(bool* flag) override { Record("UnsupportedOp171"); }
  bool EnableLocalVoiceUser(uint32_t a, uint32_t b, uint32_t channel) override {
    Record("EnableLocalVoiceUser");
    return false;
  }
  void DisableLocalVoiceUser(uint32_t channel) override { Record("DisableLocalVoiceUser"); }
  void UnsupportedOp174(uint32_t a) override { Record("UnsupportedOp174"); }
  void UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) override { Record("UnsupportedOp175"); }
  // Records neither the size nor the channel. A test that checks where a packet went has to
  // override this and can call Record with those values.
  void SendVoicePacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) override {
    Record("SendVoicePacket");
  }
  void UnsupportedOp177(bool* flag) override { Record("UnsupportedOp177"); }
  void IsLoggedOn(bool* loggedOn) override { Record("IsLoggedOn"); }
  // Returns 0 and leaves `state` alone, so the two must not be taken for the same value.
  uint32_t GetNatState(uint32_t* state) override {
    Record("GetNatState");
    return 0;
  }
  bool QueueProviderRequest180(IProviderRequestListener* listener) override {
    Record("QueueProviderRequest180");
    return false;
  }
  bool UnsupportedOp181(bool* flag) override {
    Record("UnsupportedOp181");
    return false;
  }
  uint32_t QueueProviderRequest182(const void* data, uint32_t size,
                                   IProviderRequestListener* listener) override {
    Record("QueueProviderRequest182");
    return 0;
  }
  void UnsupportedOp183(uint32_t a, uint32_t b) override { Record("UnsupportedOp183"); }
  bool UnsupportedOp184(uint8_t a, uint32_t b) override {
    Record("UnsupportedOp184");
    return false;
  }
  bool UnsupportedOp185(bool* flag) override {
    Record("UnsupportedOp185");
    return false;
  }
  bool UnsupportedOp186(uint32_t* value) override {
    Record("UnsupportedOp186");
    return false;
  }
  bool UnsupportedOp187(uint8_t a, uint32_t b) override {
    Record("UnsupportedOp187");
    return false;
  }
  bool UnsupportedOp188(bool* flag) override {
    Record("UnsupportedOp188");
    return false;
  }
  void ProviderUserOp189(uint8_t user) override { Record("ProviderUserOp189"); }
  bool UnsupportedOp190(bool* flag) override {
    Record("UnsupportedOp190");
    return false;
  }
  void ProviderUserOp191(uint8_t user) override { Record("ProviderUserOp191"); }
  bool UnsupportedOp192(bool* flag) override {
    Record("UnsupportedOp192");
    return false;
  }
  void ProviderUserOp193(uint8_t user) override { Record("ProviderUserOp193"); }
  bool UnsupportedOp194(bool* flag) override {
    Record("UnsupportedOp194");
    return false;
  }
  void ProviderUserOp195(uint8_t user) override { Record("ProviderUserOp195"); }
  // Returns 0 whatever the player, even for one made by PlayerWithAccount(5). Tests that need the
  // real number use AccountOf.
  uint32_t GetAccountNumber(const OnlinePlayerId* player) override {
    Record("GetAccountNumber");
    return 0;
  }
  bool IsP2PAvailable() override {
    Record("IsP2PAvailable");
    return false;
  }
  // Returns a value-initialised id, the same on each call, not a scripted user.
  OnlineId GetLocalUserId() override {
    Record("GetLocalUserId");
    return OnlineId{};
  }
  bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                           int32_t channel) override {
    Record("SendP2PPacketToUser");
    return false;
  }
  // False here means that no packet was delivered; buffer, size and sender are untouched. A loop
  // that reads until false ends at its first call.
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override {
    Record("ReadP2PPacket");
    return false;
  }
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override {
    Record("GetP2PSessionState");
    return false;
  }
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override {
    Record("CloseP2PChannelWithUser");
    return false;
  }
  // Adding and releasing are recorded separately and not checked against each other. A test that
  // wants them balanced compares the two CountCalls results.
  void AddP2PSessionAcceptor() override { Record("AddP2PSessionAcceptor"); }
  void ReleaseP2PSessionAcceptor() override { Record("ReleaseP2PSessionAcceptor"); }

 protected:
  // Takes the mutex itself, so it must not be called from a block that already holds it:
  // std::mutex is not recursive. The order of the list is the order in which threads got the lock.
  void Record(const char* name, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The name is copied into a std::string, so it must not be null but need not outlive the call.
    calls_.push_back(Call{name, {a, b, c, d}});
  }

 private:
  IOnlineEventSink& sink_;
  // Mutable so that the const readers can lock it. It guards calls_ and updateThreads_.
  mutable std::mutex mutex_;
  // Grows with every recorded call until ClearCalls.
  std::vector<Call> calls_;
  std::set<std::thread::id> updateThreads_;
};

}  // namespace qv::test
