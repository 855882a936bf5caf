// ArgumentRecordingProvider: a test provider that records every operation called on it with all
// its arguments as text ("JoinSession(session, 0, sessionListener)"), together with the request
// whose Execute made the call (the sink's current request). Pointers print as the names the test
// gave them (Name), else as addresses; input texts, identities, properties and copied blocks
// print by content, so a request's copies compare equal to what the caller passed. Records the
// provider takes over (settings, filters) are kept for the test to look at.
//
// Answers: bool operations answer `defaultAnswer` unless SetAnswer names them; GetSignInState
// writes `signInState`; nothing else is written. Operations named with SetFinishes finish the
// current request right after they are recorded, as a provider that completes at once.
//
// Threads: any thread; the record is guarded by a mutex. Script before the calls it affects.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/net/online/OnlineProvider.h"

namespace qv::test {

// A block passed with its size: printed by content.
struct Bytes {
  // Borrowed, and needed only until Record has turned it into text, so a request may free its copy
  // right after the call.
  const void* data;
  uint32_t size;
};

// An array passed with its count: printed element by element.
template <typename T>
struct List {
  // Borrowed in the same way as the data of Bytes. The count is trusted as given, so the array
  // must really hold that many elements.
  const T* items;
  uint32_t count;
};
// Lets a call write List{players, count} without naming the element type. For an array of column
// pointers T is itself a pointer type, so each column prints by its given name.
template <typename T>
List(const T*, uint32_t) -> List<T>;

class ArgumentRecordingProvider : public IOnlineProvider {
 public:
  struct Call {
    // The operation's name and its arguments in brackets, separated by a comma and a space. Tests
    // compare the whole string, so a change to any Describe overload changes what they must
    // expect.
    std::string text;
    OnlineRequestToken request;  // {0, 0} outside a request's Execute
  };

  explicit ArgumentRecordingProvider(IOnlineEventSink& sink) : sink_(sink) {}

  // ---- Script ----
  std::atomic<uint32_t> signInState{2};
  // Atomic because Record reads it before taking the mutex. Operations without a result ignore it,
  // and ArePlayerIdsEqual returns its own comparison instead.
  std::atomic<bool> defaultAnswer{true};
  // What UnsupportedOp18 (is an offer refresh needed) writes.
  std::atomic<bool> offerRefreshNeeded{false};
  // The key is the bare operation name as the override passes it to Record, without brackets. A
  // later call for the same name replaces the answer; a misspelt name is stored and simply matches
  // nothing.
  void SetAnswer(const std::string& operation, bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[operation] = answer;
  }
  // The request is finished whatever the operation answers, so a false answer does not hold it
  // back. An entry stays in force for the provider's lifetime, and Clear does not remove it.
  void SetFinishes(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    finishes_.insert(operation);
  }
  // Keyed by address alone: naming the same address again replaces the name, and an object and its
  // first member share one. Name an object before the call that should print it, since the text is
  // fixed when the call is recorded.
  void Name(const void* pointer, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_[pointer] = name;
  }

  // ---- What was called ----
  std::vector<Call> Calls() const {
    // Returns a copy, so a test can walk the result while worker threads go on adding calls.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The texts of the calls, without the user gate's GetSignInState.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Call& call : Calls()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. The opening bracket in the pattern keeps out longer operation names that merely
      // begin the same way.
      if (call.text.rfind("GetSignInState(", 0) != 0) texts.push_back(call.text);
    }
    return texts;
  }
  // Empties the call list and nothing else: answers, finishes, names and kept records survive, so
  // a test can clear between steps without scripting again.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  // Hands out the vector itself without locking, so look at it when no worker can be calling the
  // provider. StartHosting, CreateSession and JoinSearchResult all add to it in call order, and a
  // null argument leaves a null entry.
  std::vector<std::unique_ptr<SessionSettings>>& KeptSettings() { return settings_; }
  std::vector<std::unique_ptr<SessionSearchFilters>>& KeptFilters() { return filters_; }

  // ---- IOnlineProvider ----
  bool Initialize(uint16_t gamePort, IOnlineServiceListener* listener) override {
    // The pattern of nearly every override: Record builds the text, looks up the scripted answer
    // and may finish the request. The literal has to match the name tests use in SetAnswer and
    // SetFinishes, as nothing else ties the two together.
    return Record("Initialize", gamePort, listener).answer;
  }
  bool Shutdown() override { return Record("Shutdown").answer; }
  bool IsServiceRunning() override { return Record("IsServiceRunning").answer; }
  // Recorded like any other operation and not filtered by Texts, so a test that runs whole passes
  // has to expect "Update()" among the texts.
  bool Update() override { return Record("Update").answer; }
  bool SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4], uint16_t port) override {
    // The size is printed again after the block, which shows a wrong length even where the data is
    // null. Bytes 01 and ff sent to the array named "address" at port 9 give
    // SendDatagram(bytes(01ff), 2, address, 9).
    return Record("SendDatagram", Bytes{data, bytes}, bytes, address, port).answer;
  }
  bool UnsupportedOp13(const OfferQueryRecord* query) override {
    return Record("UnsupportedOp13", query).answer;
  }
  bool UnsupportedOp14(uint32_t* limit) override { return Record("UnsupportedOp14", limit).answer; }
  bool ShowOfferInStore(const OfferPurchaseRecord* purchase) override {
    return Record("ShowOfferInStore", purchase).answer;
  }
  bool UnsupportedOp16(uint8_t user, uint64_t offerId, uint32_t* status) override {
    return Record("UnsupportedOp16", user, offerId, status).answer;
  }
  bool UnsupportedOp17(const OfferQueryRecord* query) override {
    return Record("UnsupportedOp17", query).answer;
  }
  bool UnsupportedOp18(bool* needed) override {
    const bool answer = Record("UnsupportedOp18", needed).answer;
    // Written whatever the answer is, so a test can pair a refused call with either value. The
    // null check lets the call be recorded without an output.
    if (needed != nullptr) *needed = offerRefreshNeeded.load();
    return answer;
  }
  bool UnsupportedOp19(const InstalledContentRecord* record) override {
    return Record("UnsupportedOp19", record).answer;
  }
  bool UnsupportedOp20(const ContentValueRecord* record) override {
    return Record("UnsupportedOp20", record).answer;
  }
  bool ReservedFalse(uint32_t a) override { return Record("ReservedFalse", a).answer; }
  bool RaiseContentChanged() override { return Record("RaiseContentChanged").answer; }
  bool UnsupportedOp23(bool* flag) override { return Record("UnsupportedOp23", flag).answer; }
  bool UnsupportedOp24(bool flag) override { return Record("UnsupportedOp24", flag).answer; }
  bool UnsupportedOp25(bool* flag) override { return Record("UnsupportedOp25", flag).answer; }
  bool UnsupportedOp26(bool* flag) override { return Record("UnsupportedOp26", flag).answer; }
  bool UnsupportedOp27(bool* flag) override { return Record("UnsupportedOp27", flag).answer; }
  bool UnsupportedOp28(bool* flag) override { return Record("UnsupportedOp28", flag).answer; }
  bool StartHosting(SessionSettings* settings, ISessionListener* listener) override {
    // Keep runs before Record is entered, as its result is an argument. It takes ownership and
    // releases the mutex, so Record can lock it again. The settings are taken over even when the
    // scripted answer is false, so the caller must not delete them in either case.
    return Record("StartHosting", Keep(settings), listener).answer;
  }
  bool JoinSession(SessionRecord* session, uint8_t user, ISessionListener* listener) override {
    return Record("JoinSession", session, user, listener).answer;
  }
  bool CreateLocalSessionInfo(uint8_t user, uint8_t playerLimit, ISessionListener* listener) override {
    return Record("CreateLocalSessionInfo", user, playerLimit, listener).answer;
  }
  bool SetSessionMaxPlayers(SessionRecord* session, uint8_t a, uint8_t b,
                            ISessionListener* listener) override {
    return Record("SetSessionMaxPlayers", session, a, b, listener).answer;
  }
  bool UnsupportedOp33(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                       ISessionListener* listener) override {
    return Record("UnsupportedOp33", session, a, b, data, listener).answer;
  }
  bool CreateSession(SessionSettings* settings, ISessionListener* listener) override {
    return Record("CreateSession", Keep(settings), listener).answer;
  }
  bool JoinSearchResult(SessionSettings* searchResult, ISessionListener* listener) override {
    // The search result is taken over just like hosting settings and lands in the same vector, so
    // the caller must have given up ownership before calling.
    return Record("JoinSearchResult", Keep(searchResult), listener).answer;
  }
  bool ResetSessionSearch(uint32_t a, ISessionListener* listener) override {
    return Record("ResetSessionSearch", a, listener).answer;
  }
  bool SearchLanSessions(ISessionListener* listener) override {
    return Record("SearchLanSessions", listener).answer;
  }
  bool SearchSessions(SessionSearchFilters* filters, ISessionListener* listener) override {
    // Only the number of entries is printed, for example filters(2). To check what the entries
    // hold, look at the kept object through KeptFilters.
    return Record("SearchSessions", Keep(filters), listener).answer;
  }
  bool UnsupportedOp39(bool* flag) override { return Record("UnsupportedOp39", flag).answer; }
  bool SearchSessionsByName(uint32_t a, const char16_t* name, uint8_t resultLimit,
                            ISessionListener* listener) override {
    // The name is a pointer to const and so prints as quoted content, such as u"Arena", whereas
    // the mutable buffers of the getters below print by their given names.
    return Record("SearchSessionsByName", a, name, resultLimit, listener).answer;
  }
  bool RefreshSessionInfo(uint8_t user, SessionRecord* session, ISessionListener* listener) override {
    return Record("RefreshSessionInfo", user, session, listener).answer;
  }
  bool GetSessionName(const SessionRecord* session, char16_t* text, uint32_t capacity) override {
    // A true answer comes with an untouched buffer, so a caller sees whatever the text held
    // before. Such tests check that the right buffer and capacity arrive, not what ends up in
    // them.
    return Record("GetSessionName", session, text, capacity).answer;
  }
  bool GetSessionVersion(const SessionRecord* session, char16_t* text, uint32_t capacity) override {
    return Record("GetSessionVersion", session, text, capacity).answer;
  }
  bool GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) override {
    // `count` is an output, so its pointer is what gets printed and the byte behind it is not
    // read. This allows a test to pass uninitialised storage.
    return Record("GetSessionMaxPlayers", session, count).answer;
  }
  bool GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) override {
    return Record("GetSessionPlayerCount", session, count).answer;
  }
  bool GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) override {
    return Record("GetSessionPing", session, milliseconds).answer;
  }
  bool GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) override {
    return Record("GetSessionQueryPing", session, milliseconds).answer;
  }
  bool IsSessionPasswordProtected(const SessionRecord* session, bool* flag) override {
    return Record("IsSessionPasswordProtected", session, flag).answer;
  }
  bool GetSessionPrivateAddress(const SessionRecord* session, char* text, uint32_t capacity) override {
    return Record("GetSessionPrivateAddress", session, text, capacity).answer;
  }
  bool GetSessionPublicAddress(const SessionRecord* session, char* text, uint32_t capacity) override {
    return Record("GetSessionPublicAddress", session, text, capacity).answer;
  }
  bool GetSessionReachableAddress(const SessionRecord* session, char* text, uint32_t capacity) override {
    return Record("GetSessionReachableAddress", session, text, capacity).answer;
  }
  bool ReleaseSessionInfo(SessionRecord* session) override {
    return Record("ReleaseSessionInfo", session).answer;
  }
  bool SetProviderContext(uint32_t value) override { return Record("SetProviderContext", value).answer; }
  // Does not return what SetProviderContext was given, as neither call stores anything here. A
  // test of the pair can check only the calls themselves.
  bool GetProviderContext(uint32_t* value) override { return Record("GetProviderContext", value).answer; }
  bool GetSessionId(const SessionRecord* session, OnlineId* id) override {
    return Record("GetSessionId", session, id).answer;
  }
  bool GetSessionIdChecked(const SessionRecord* session, OnlineId* id) override {
    return Record("GetSessionIdChecked", session, id).answer;
  }
  bool EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override {
    // The message is handled as a bare pointer and not dereferenced, so any distinct address will
    // do for it, which the fixture's writer relies on.
    return Record("EncodeSessionAddress", session, message).answer;
  }
  bool WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) override {
    return Record("WriteSessionAddress", session, message).answer;
  }
  bool QuerySessionDetails(CNetMessageRead* message, ISessionListener* listener) override {
    return Record("QuerySessionDetails", message, listener).answer;
  }
  bool SetSessionProperty(SessionRecord* session, const SessionProperty& property) override {
    // Taken by reference and therefore printed by content: a property named map with value 3 shows
    // as prop(map=3). The two getters below take a pointer to fill in and show its name instead.
    return Record("SetSessionProperty", session, property).answer;
  }
  bool GetSessionPropertyDirect(const SessionRecord* session, SessionProperty* property) override {
    return Record("GetSessionPropertyDirect", session, property).answer;
  }
  bool GetSessionProperty(const SessionRecord* session, SessionProperty* property) override {
    return Record("GetSessionProperty", session, property).answer;
  }
  bool SendSessionChat(SessionRecord* session, const char16_t* text, const char16_t* channel) override {
    // A null text or channel prints as null without quotes, so it can be told apart from an empty
    // string, which prints as u"".
    return Record("SendSessionChat", session, text, channel).answer;
  }
  bool SetChatListener(ISessionListener* listener) override {
    return Record("SetChatListener", listener).answer;
  }
  bool SetAvatarListener(IFriendsListener* listener) override {
    return Record("SetAvatarListener", listener).answer;
  }
  bool UnsupportedOp63(uint32_t a) override { return Record("UnsupportedOp63", a).answer; }
  bool UnsupportedOp64(uint32_t a, uint32_t b) override { return Record("UnsupportedOp64", a, b).answer; }
  bool UnsupportedOp65(uint32_t a, uint32_t b) override { return Record("UnsupportedOp65", a, b).answer; }
  bool RequestAuthTicket(SessionRecord* session, uint32_t tag, uint32_t value,
                         ISessionListener* listener) override {
    return Record("RequestAuthTicket", session, tag, value, listener).answer;
  }
  bool SetPlayedWith(SessionRecord* session, OnlinePlayerId player, uint32_t value, uint32_t tag,
                     ISessionListener* listener) override {
    // The player arrives by value and prints as id: with its hex digits. The same player passed
    // through a const pointer elsewhere prints with a leading ampersand, so expected texts must
    // follow each operation's signature.
    return Record("SetPlayedWith", session, player, value, tag, listener).answer;
  }
  bool EndPlayerAuth(SessionRecord* session, uint32_t tag, ISessionListener* listener) override {
    return Record("EndPlayerAuth", session, tag, listener).answer;
  }
  bool RemoveRemotePlayer(SessionRecord* session, OnlinePlayerId player,
                          ISessionListener* listener) override {
    return Record("RemoveRemotePlayer", session, player, listener).answer;
  }
  bool UnsupportedOp73(uint32_t a, const void* data, uint32_t bytes, uint32_t b) override {
    return Record("UnsupportedOp73", a, Bytes{data, bytes}, bytes, b).answer;
  }
  bool QueueProviderRequest74(uint32_t a, ISessionListener* listener) override {
    return Record("QueueProviderRequest74", a, listener).answer;
  }
  bool QueueProviderRequest75(uint32_t a, ISessionListener* listener) override {
    return Record("QueueProviderRequest75", a, listener).answer;
  }
  bool LeaveSession(SessionRecord* session) override { return Record("LeaveSession", session).answer; }
  bool EndSession(SessionRecord* session, ISessionListener* listener) override {
    return Record("EndSession", session, listener).answer;
  }
  bool UnsupportedOp78(bool* flag) override { return Record("UnsupportedOp78", flag).answer; }
  bool UnsupportedOp79(SessionRecord* session, uint32_t a, ISessionListener* listener) override {
    return Record("UnsupportedOp79", session, a, listener).answer;
  }
  bool UnsupportedOp80(SessionRecord* session, uint32_t a, const void* data, uint32_t bytes,
                       ISessionListener* listener) override {
    return Record("UnsupportedOp80", session, a, Bytes{data, bytes}, bytes, listener).answer;
  }
  // With no result to return, the answer is dropped and SetAnswer has no effect. SetFinishes still
  // works, because Record itself does the finishing.
  void UnsupportedOp81(bool* flag) override { Record("UnsupportedOp81", flag); }
  void UnsupportedOp82(OnlinePlayerId player, uint32_t a) override { Record("UnsupportedOp82", player, a); }
  void UnsupportedOp83(bool* flag) override { Record("UnsupportedOp83", flag); }
  void ShowPlayerProfile(uint8_t user, OnlinePlayerId player) override {
    Record("ShowPlayerProfile", user, player);
  }
  void UnsupportedOp85(bool* flag) override { Record("UnsupportedOp85", flag); }
  void ShowAchievements(uint8_t user) override { Record("ShowAchievements", user); }
  bool UnsupportedOp87(bool* flag) override { return Record("UnsupportedOp87", flag).answer; }
  bool QueueProviderRequest88(const char16_t* a, const char16_t* b, ITicketListener* listener) override {
    return Record("QueueProviderRequest88", a, b, listener).answer;
  }
  bool QueueProviderRequest89(const char16_t* a, ITicketListener* listener) override {
    return Record("QueueProviderRequest89", a, listener).answer;
  }
  bool QueueProviderRequest90(const char16_t* a, const char16_t* b, ITicketListener* listener) override {
    return Record("QueueProviderRequest90", a, b, listener).answer;
  }
  void UnsupportedOp91(bool* flag) override { Record("UnsupportedOp91", flag); }
  bool QueueProviderRequest92(const char16_t* a, const char16_t* b, const char16_t* c,
                              ITicketListener* listener) override {
    return Record("QueueProviderRequest92", a, b, c, listener).answer;
  }
  void UnsupportedOp93(bool* flag) override { Record("UnsupportedOp93", flag); }
  bool UnsupportedOp94(uint32_t a, uint32_t b) override { return Record("UnsupportedOp94", a, b).answer; }
  void UnsupportedOp95(bool* flag) override { Record("UnsupportedOp95", flag); }
  bool RequestBackendLoginTicket(ITicketListener* requester) override {
    return Record("RequestBackendLoginTicket", requester).answer;
  }
  bool GetBackendLoginTicket(const uint8_t** data, uint32_t* size) override {
    // Both outputs stay as the caller left them even when the answer is true, so a caller has to
    // set the pointer and size itself before relying on them.
    return Record("GetBackendLoginTicket", data, size).answer;
  }
  bool ReservedZero(uint32_t a, uint32_t b, uint32_t* value) override {
    return Record("ReservedZero", a, b, value).answer;
  }
  bool GetLocalPlayerId(uint8_t user, OnlinePlayerId* player) override {
    return Record("GetLocalPlayerId", user, player).answer;
  }
  bool GetPlayerName(uint32_t user, const OnlinePlayerId* player, char16_t* name) override {
    // The player prints by content behind an ampersand, which makes a request's own copy look the
    // same as the caller's object. The name is a mutable buffer and prints by its given name.
    return Record("GetPlayerName", user, player, name).answer;
  }
  bool GetLocalPlayerName(uint8_t user, char16_t* name) override {
    return Record("GetLocalPlayerName", user, name).answer;
  }
  bool RequestPlayerName(uint8_t tag, const OnlinePlayerId* player, IFriendsListener* listener) override {
    return Record("RequestPlayerName", tag, player, listener).answer;
  }
  void GetLocalAccountType(uint8_t user, uint32_t* type) override {
    Record("GetLocalAccountType", user, type);
  }
  void GetSignInState(uint8_t user, uint32_t* state) override {
    // Recorded before the state is written, and recorded even for a null pointer. The many calls a
    // user check makes are what Texts leaves out; Calls still shows them.
    Record("GetSignInState", user, state);
    if (state != nullptr) *state = signInState;
  }
  void GetOnlinePrivileges(uint8_t user, bool* allowed, bool* barred) override {
    // Neither flag is written, so the values a caller sees afterwards are those it started with.
    Record("GetOnlinePrivileges", user, allowed, barred);
  }
  void IsOnlinePlayAllowed(uint8_t user, bool* allowed) override {
    Record("IsOnlinePlayAllowed", user, allowed);
  }
  void GetChatRestriction(uint8_t user, uint32_t* restriction) override {
    Record("GetChatRestriction", user, restriction);
  }
  bool ArePlayerIdsEqual(OnlinePlayerId a, OnlinePlayerId b, bool* same) override {
    // A real comparison of the two stored users, not a scripted result. The return value and the
    // output always agree, and neither SetAnswer nor defaultAnswer can change them; the call is
    // still recorded and can still finish a request.
    const bool equal = a.GetStoredUser().Equals(b.GetStoredUser());
    Record("ArePlayerIdsEqual", a, b, same);
    if (same != nullptr) *same = equal;
    return equal;
  }
  void IsFriend(uint8_t user, OnlinePlayerId player, bool* isFriend) override {
    Record("IsFriend", user, player, isFriend);
  }
  bool FormatAccountNumber(const OnlinePlayerId* player, char* text) override {
    return Record("FormatAccountNumber", player, text).answer;
  }
  bool GetPlayerNameNarrow(const OnlinePlayerId* player, char* text) override {
    return Record("GetPlayerNameNarrow", player, text).answer;
  }
  bool RequestFriendsList(uint8_t user, IFriendsListener* listener) override {
    return Record("RequestFriendsList", user, listener).answer;
  }
  bool SetWatchedPlayers(uint8_t user, FriendRecord* players, uint32_t count,
                         IFriendsListener* listener) override {
    // The player records are shown as one pointer plus the count, not element by element. A copied
    // array therefore prints as a bare address unless its pointer was named too.
    return Record("SetWatchedPlayers", user, players, count, listener).answer;
  }
  bool ReleaseWatchedPlayers(uint8_t user) override { return Record("ReleaseWatchedPlayers", user).answer; }
  bool IsAvatarSizeSupported(uint32_t sizeClass) override {
    return Record("IsAvatarSizeSupported", sizeClass).answer;
  }
  bool RequestAvatarImage(uint32_t tag, const OnlinePlayerId* player, uint32_t b, uint32_t c,
                          uint32_t sizeClass, IFriendsListener* listener) override {
    return Record("RequestAvatarImage", tag, player, b, c, sizeClass, listener).answer;
  }
  bool RequestAvatarImages(uint32_t tag, const OnlinePlayerId* players, uint32_t count, uint32_t sizeClass,
                           IFriendsListener* listener) override {
    // The whole array is printed, so two players with stored users 5 and 6 show as [id:5 id:6].
    // The count follows on its own and still shows when the array is null.
    return Record("RequestAvatarImages", tag, List{players, count}, count, sizeClass, listener).answer;
  }
  bool RequestPlayerInfo(const OnlinePlayerId* player, IFriendsListener* listener) override {
    return Record("RequestPlayerInfo", player, listener).answer;
  }
  bool InviteToSession(uint8_t user, const OnlinePlayerId* invitee, const OnlinePlayerId* second,
                       const char16_t* a, const char16_t* b, ISessionListener* listener) override {
    return Record("InviteToSession", user, invitee, second, a, b, listener).answer;
  }
  bool SetPresenceStatus(uint8_t user, IPresenceTextSource* text) override {
    // Only the pointer is noted; the text source is not asked for its text here. A test of the
    // text itself has to call WriteText directly.
    return Record("SetPresenceStatus", user, text).answer;
  }
  bool ProviderUserOp122(uint8_t user, uint32_t a) override {
    return Record("ProviderUserOp122", user, a).answer;
  }
  bool UnsupportedOp123(uint8_t user) override { return Record("UnsupportedOp123", user).answer; }
  bool UnsupportedOp124(bool* flag) override { return Record("UnsupportedOp124", flag).answer; }
  bool UnsupportedOp125(uint32_t a) override { return Record("UnsupportedOp125", a).answer; }
  bool UnsupportedOp126(uint32_t a) override { return Record("UnsupportedOp126", a).answer; }
  bool UnsupportedOp127(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return Record("UnsupportedOp127", user, a, b, c, d).answer;
  }
  bool UnsupportedOp128(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return Record("UnsupportedOp128", user, a, b, c, d).answer;
  }
  bool WriteLeaderboard(uint8_t user, const char* board, OnlinePlayerId player, uint32_t value,
                        uint32_t columnCount, const LeaderboardDetail* details,
                        const OnlineTypedValue* values, ILeaderboardListener* listener) override {
    // Both blocks are read as 16 bytes per column, so each non-null array must hold at least that:
    // two columns read 32 bytes and print 64 hex digits. If the size of either record changes,
    // this factor must change too, or the print stops short or runs past the end.
    return Record("WriteLeaderboard", user, board, player, value, columnCount,
                  Bytes{details, columnCount * 16u}, Bytes{values, columnCount * 16u}, listener)
        .answer;
  }
  void UnsupportedOp143(bool* flag) override { Record("UnsupportedOp143", flag); }
  bool GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) override {
    return Record("GetLeaderboardEntryCount", board, listener).answer;
  }
  bool ReadLeaderboard(const char* board, uint32_t firstRank, uint32_t rows, uint32_t columnCount,
                       const StatsColumn* const* columns, ILeaderboardListener* listener) override {
    // Columns print by name within brackets. With the fixture's names, one column read from rank 1
    // for 10 rows gives ReadLeaderboard("kills", 1, 10, 1, [column], board).
    return Record("ReadLeaderboard", board, firstRank, rows, columnCount, List{columns, columnCount},
                  listener)
        .answer;
  }
  bool ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows,
                                 uint32_t columnCount, const StatsColumn* const* columns,
                                 ILeaderboardListener* listener) override {
    return Record("ReadLeaderboardAroundUser", board, player, rows, columnCount, List{columns, columnCount},
                  listener)
        .answer;
  }
  bool ReadLeaderboardForUsers(const char* board, uint32_t playerCount, const OnlinePlayerId* players,
                               uint32_t columnCount, const StatsColumn* const* columns,
                               ILeaderboardListener* listener) override {
    // Two lists with separate counts, each printed after its own count. Swapping the counts would
    // read past the end of the shorter array.
    return Record("ReadLeaderboardForUsers", board, playerCount, List{players, playerCount}, columnCount,
                  List{columns, columnCount}, listener)
        .answer;
  }
  void UnsupportedOp148(bool* flag) override { Record("UnsupportedOp148", flag); }
  void EnableVoicePackets(uint8_t user) override { Record("EnableVoicePackets", user); }
  bool RegisterTalker(OnlinePlayerId player, uint32_t user, uint32_t word, uint32_t channel) override {
    return Record("RegisterTalker", player, user, word, channel).answer;
  }
  void UnregisterTalker(uint8_t user) override { Record("UnregisterTalker", user); }
  void UnregisterTalkerForUser(OnlinePlayerId player, uint32_t user, uint32_t word,
                               uint32_t channel) override {
    Record("UnregisterTalkerForUser", player, user, word, channel);
  }
  void IsVoicePacketsEnabled(uint8_t user, bool* enabled) override {
    Record("IsVoicePacketsEnabled", user, enabled);
  }
  void SetActiveVoiceUser(uint32_t user, uint32_t channel) override {
    Record("SetActiveVoiceUser", user, channel);
  }
  bool IsVoiceChatAllowed(uint8_t user, bool* allowed) override {
    return Record("IsVoiceChatAllowed", user, allowed).answer;
  }
  void StartVoiceRecording(uint8_t user) override { Record("StartVoiceRecording", user); }
  void StopVoiceRecording(uint8_t user) override { Record("StopVoiceRecording", user); }
  void GetAvailableVoice(uint8_t user, uint32_t* bytes) override { Record("GetAvailableVoice", user, bytes); }
  void GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) override {
    // `data` is a buffer to fill, so it prints as a pointer, and `bytes` is left unwritten.
    // SubmitRemoteVoice and SendVoicePacket receive their data and print it by content.
    Record("GetVoice", user, data, capacity, bytes);
  }
  void SubmitRemoteVoice(OnlinePlayerId player, uint32_t user, const void* data, uint32_t bytes) override {
    Record("SubmitRemoteVoice", player, user, Bytes{data, bytes}, bytes);
  }
  void SetTalkerEnabled(uint8_t user, OnlinePlayerId player, uint32_t remoteUser, uint32_t value) override {
    Record("SetTalkerEnabled", user, player, remoteUser, value);
  }
  void IsLocalTalking(uint8_t user, bool* talking) override { Record("IsLocalTalking", user, talking); }
  void IsRemoteTalking(OnlinePlayerId player, uint32_t user, bool* talking) override {
    Record("IsRemoteTalking", player, user, talking);
  }
  void UnsupportedOp165(bool* flag) override { Record("UnsupportedOp165", flag); }
  void ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) override {
    Record("ProviderUserOp166", user, player, flag);
  }
  void UnsupportedOp171(bool* flag) override { Record("UnsupportedOp171", flag); }
  bool EnableLocalVoiceUser(uint32_t a, uint32_t b, uint32_t channel) override {
    return Record("EnableLocalVoiceUser", a, b, channel).answer;
  }
  void DisableLocalVoiceUser(uint32_t channel) override { Record("DisableLocalVoiceUser", channel); }
  void UnsupportedOp174(uint32_t a) override { Record("UnsupportedOp174", a); }
  void UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) override { Record("UnsupportedOp175", a, b, c); }
  void SendVoicePacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) override {
    Record("SendVoicePacket", user, Bytes{data, size}, size, channel);
  }
  void UnsupportedOp177(bool* flag) override { Record("UnsupportedOp177", flag); }
  void IsLoggedOn(bool* loggedOn) override { Record("IsLoggedOn", loggedOn); }
  // The scripted answer becomes the number returned, 1 by default and 0 after SetAnswer with
  // false. The state behind the pointer is not touched.
  uint32_t GetNatState(uint32_t* state) override { return Record("GetNatState", state).answer ? 1u : 0u; }
  bool QueueProviderRequest180(IProviderRequestListener* listener) override {
    return Record("QueueProviderRequest180", listener).answer;
  }
  bool UnsupportedOp181(bool* flag) override { return Record("UnsupportedOp181", flag).answer; }
  uint32_t QueueProviderRequest182(const void* data, uint32_t size,
                                   IProviderRequestListener* listener) override {
    return Record("QueueProviderRequest182", Bytes{data, size}, size, listener).answer ? 1u : 0u;
  }
  void UnsupportedOp183(uint32_t a, uint32_t b) override { Record("UnsupportedOp183", a, b); }
  bool UnsupportedOp184(uint8_t a, uint32_t b) override { return Record("UnsupportedOp184", a, b).answer; }
  bool UnsupportedOp185(bool* flag) override { return Record("UnsupportedOp185", flag).answer; }
  bool UnsupportedOp186(uint32_t* value) override { return Record("UnsupportedOp186", value).answer; }
  bool UnsupportedOp187(uint8_t a, uint32_t b) override { return Record("UnsupportedOp187", a, b).answer; }
  bool UnsupportedOp188(bool* flag) override { return Record("UnsupportedOp188", flag).answer; }
  void ProviderUserOp189(uint8_t user) override { Record("ProviderUserOp189", user); }
  bool UnsupportedOp190(bool* flag) override { return Record("UnsupportedOp190", flag).answer; }
  void ProviderUserOp191(uint8_t user) override { Record("ProviderUserOp191", user); }
  bool UnsupportedOp192(bool* flag) override { return Record("UnsupportedOp192", flag).answer; }
  void ProviderUserOp193(uint8_t user) override { Record("ProviderUserOp193", user); }
  bool UnsupportedOp194(bool* flag) override { return Record("UnsupportedOp194", flag).answer; }
  void ProviderUserOp195(uint8_t user) override { Record("ProviderUserOp195", user); }
  IOnlineEventSink* GetEventSink() override {
    Record("GetEventSink");
    // Returns the sink given at construction whatever the scripted answer is, so callers can use
    // it as they would with any provider.
    return &sink_;
  }
  IOnlineEventSink* GetEventSinkAgain() override {
    Record("GetEventSinkAgain");
    return &sink_;
  }
  uint32_t GetAccountNumber(const OnlinePlayerId* player) override {
    // Returns 1 or 0 from the scripted answer, not a number taken from the player. Compare the
    // recorded text to check which player was asked about.
    return Record("GetAccountNumber", player).answer ? 1u : 0u;
  }
  bool IsP2PAvailable() override { return Record("IsP2PAvailable").answer; }
  OnlineId GetLocalUserId() override {
    Record("GetLocalUserId");
    return {};
  }
  bool SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                           int32_t channel) override {
    return Record("SendP2PPacketToUser", peer, Bytes{bytes, size}, size, type, channel).answer;
  }
  bool ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                     OnlineId* sender) override {
    // With the default answer each read claims a packet but leaves the size, the sender and the
    // buffer unwritten. A caller that reads until it gets false needs SetAnswer("ReadP2PPacket",
    // false), or its loop will not end.
    return Record("ReadP2PPacket", channel, buffer, capacity, size, sender).answer;
  }
  bool GetP2PSessionState(OnlineId peer, P2PSessionState* state) override {
    return Record("GetP2PSessionState", peer, state).answer;
  }
  bool CloseP2PChannelWithUser(OnlineId peer, int32_t channel) override {
    return Record("CloseP2PChannelWithUser", peer, channel).answer;
  }
  void AddP2PSessionAcceptor() override { Record("AddP2PSessionAcceptor"); }
  void ReleaseP2PSessionAcceptor() override { Record("ReleaseP2PSessionAcceptor"); }

 private:
  // A small wrapper, so that overrides with a result write .answer while those without one ignore
  // the return value.
  struct Answer {
    bool answer;
  };

  // The common path of all operations: build the text, ask the sink for the current request, then
  // append the call and look up its script under one lock, and last of all finish the request if
  // scripted. Arguments come by reference with their declared types, and those types choose the
  // Describe overload.
  template <typename... Args>
  Answer Record(const char* operation, const Args&... args) {
    // The text is completed before the lock below is taken. Describing a pointer locks the same
    // mutex to look up its name, and the mutex is not recursive, so building the text under the
    // lock would deadlock.
    std::string text = operation;
    text += '(';
    // The fold handles arguments from left to right, and this flag leaves out the separator before
    // the first. With no arguments it does nothing, giving for example "Shutdown()".
    bool first = true;
    ((text += (first ? "" : ", "), text += Describe(args), first = false), ...);
    text += ')';
    // Read on the calling thread before anything is finished, so the call is tied to the request
    // that made it, and the same token is used for finishing below.
    const OnlineRequestToken request = sink_.GetCurrentRequest();
    bool answer = defaultAnswer.load();
    bool finish = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(Call{text, request});
      const auto found = answers_.find(operation);
      if (found != answers_.end()) answer = found->second;
      finish = finishes_.count(operation) != 0;
    }
    // Done after the lock is released, so anything the sink does in response may call the provider
    // again without deadlocking. By then the call is in the list, so whoever sees the request
    // finish can also find its record.
    if (finish) sink_.FinishRequest(request);
    return Answer{answer};
  }

  std::string Keep(SessionSettings* settings) {
    // The name is copied into the text now, so the record of the call does not change if a test
    // later edits the kept settings.
    std::string text = settings == nullptr ? "null" : std::string("settings(") + settings->name + ")";
    std::lock_guard<std::mutex> lock(mutex_);
    // A null pointer is stored as well, so entries stay in step with the calls that passed them.
    settings_.emplace_back(settings);
    return text;
  }
  std::string Keep(SessionSearchFilters* filters) {
    std::string text =
        filters == nullptr ? "null" : "filters(" + std::to_string(filters->entries.size()) + ")";
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.emplace_back(filters);
    return text;
  }

  static std::string Hex(uint64_t value) {
    // Room for the 16 digits of a 64-bit value and the terminator. There is no padding, so
    // 0x0110000100000005 prints as 110000100000005, without its leading zero.
    char text[24];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
  }

  // Takes text that is already finished, namely what Keep returns, and adds no quotes, which would
  // make it look like a string argument.
  std::string Describe(const std::string& text) const { return text; }
  // Being no template, it is preferred over the integral overload below for a bool; otherwise
  // flags would print as 1 and 0.
  std::string Describe(bool value) const { return value ? "true" : "false"; }
  // The unary plus widens narrow types to int, so a uint8_t of 65 prints as 65 and not as a
  // letter.
  template <typename T>
  requires std::is_integral_v<T> std::string Describe(T value)
  const { return std::to_string(+value); }
  // An enumeration does not count as integral, so it needs its own overload and prints its numeric
  // value.
  std::string Describe(P2PSendType type) const { return std::to_string(static_cast<uint32_t>(type)); }
  // Chosen for pointers to const char only. A mutable char buffer matches the pointer template at
  // the end better, since it needs no added const, so inputs print their content and output
  // buffers their name. The content must be zero-terminated.
  std::string Describe(const char* text) const {
    return text == nullptr ? "null" : '"' + std::string(text) + '"';
  }
  std::string Describe(const char16_t* text) const {
    if (text == nullptr) return "null";
    std::string narrow = "u\"";
    // Units of 128 and above become a question mark, so two texts that differ only in such
    // characters print the same. A character stored as a surrogate pair gives two marks.
    for (; *text != 0; ++text) narrow += *text < 128 ? static_cast<char>(*text) : '?';
    return narrow + '"';
  }
  std::string Describe(const OnlinePlayerId& player) const {
    return "id:" + Hex(player.GetStoredUser().ToU64());
  }
  std::string Describe(const OnlinePlayerId* player) const {
    // The ampersand marks an argument passed by pointer. Only pointers to const come here; a
    // pointer to a player to be filled in goes to the pointer template and prints by name, without
    // being read.
    return player == nullptr ? "null" : "&" + Describe(*player);
  }
  // The separate prefix keeps a bare online id apart from a player id that holds the same number.
  std::string Describe(const OnlineId& id) const { return "oid:" + Hex(id.ToU64()); }
  std::string Describe(const SessionProperty& property) const {
    return std::string("prop(") + property.name + "=" + std::to_string(property.value) + ")";
  }
  std::string Describe(const Bytes& bytes) const {
    // Null is reported whatever the size says, so the loop below does not touch a missing block. A
    // non-null block of size zero prints as bytes().
    if (bytes.data == nullptr) return "null";
    std::string text = "bytes(";
    const auto* data = static_cast<const uint8_t*>(bytes.data);
    for (uint32_t i = 0; i < bytes.size; ++i) {
      // Holds two digits and the terminator. The fixed width keeps byte borders clear: 01 10
      // prints as 0110, where unpadded digits would give 110.
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%02x", data[i]);
      text += hex;
    }
    return text + ")";
  }
  template <typename T>
  std::string Describe(const List<T>& list) const {
    if (list.items == nullptr) return "null";
    std::string text = "[";
    // Each element goes through the overload for its own type, so players print as ids and columns
    // by name. A space parts the elements, as the comma already parts arguments, and an empty
    // array prints as [].
    for (uint32_t i = 0; i < list.count; ++i) text += (i == 0 ? "" : " ") + Describe(list.items[i]);
    return text + "]";
  }
  // The fallback for pointers without an overload of their own: records, listeners, outputs and
  // mutable buffers. It compares addresses and does not look at the object, so a pointer that is
  // not safe to read can still be printed.
  template <typename T>
  std::string Describe(T* pointer) const {
    if (pointer == nullptr) return "null";
    // Takes the mutex itself, so no Describe call may be made while it is held.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = names_.find(static_cast<const void*>(pointer));
    // An address differs from run to run, so a test that compares whole texts should name each
    // pointer it expects to see.
    return found != names_.end() ? found->second : "0x" + Hex(reinterpret_cast<uintptr_t>(pointer));
  }

  // Not owned. It must outlive the provider, as every recorded call asks it for the current
  // request.
  IOnlineEventSink& sink_;
  // Guards all the containers below, apart from the direct access KeptSettings and KeptFilters
  // give. It is mutable because const methods such as Calls lock it too.
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::string, bool> answers_;
  std::set<std::string> finishes_;
  // The addresses are keys and are not dereferenced, so a named object may be destroyed first. Its
  // name stays, though, and would be printed for a new object placed at the same address.
  std::map<const void*, std::string> names_;
  // Owns the records taken over until the provider is destroyed, so pointers a test takes from it
  // stay valid after the call and after Clear.
  std::vector<std::unique_ptr<SessionSettings>> settings_;
  std::vector<std::unique_ptr<SessionSearchFilters>> filters_;
};

}  // namespace qv::test
