// Every answer of the provider, in one table run twice: without its services (over the absent
// platform) and with them running over a scripted platform. The fixed answers are the same both
// times; rows that the services change say how. Per row: the answer and
// the outputs it writes or leaves, whether it finishes the request in flight, and the events it posts (their
// category, target and the listener operation they fire).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/online/core/OnlineService.h"
#include "engine/online/platform/AbsentPlatform.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/fakes/ScriptedOnlinePlatform.h"

namespace qv {
namespace {

using Log = std::vector<std::string>;

// Stands in for the event queue. It owns what is posted and keeps it unfired, so RunTable can
// first compare the answer and then fire the events one by one, after the operation has returned.
class RecordingSink final : public IOnlineEventSink {
 public:
  void PostEvent(OnlineEvent* event) override { events.emplace_back(event); }
  OnlineRequestToken GetCurrentRequest() const override { return current; }
  void FinishRequest(OnlineRequestToken token) override { finishes.push_back(token); }

  // A fixed token for the request in flight. RunTable expects each finish to carry exactly 1 and
  // 42, so a provider that finishes some other request is caught.
  OnlineRequestToken current{1, 42};
  std::vector<std::unique_ptr<OnlineEvent>> events;
  std::vector<OnlineRequestToken> finishes;
};

// Two lower-case hex digits for each byte, high half first: 0xAB, 0xCD gives "abcd". Size 0 reads
// nothing, so a null pointer is allowed with it.
std::string Bytes(const uint8_t* data, uint32_t size) {
  std::string text;
  static const char kHex[] = "0123456789abcdef";
  for (uint32_t i = 0; i < size; ++i) text += {kHex[data[i] >> 4], kHex[data[i] & 15]};
  return text;
}

// Logs the two operations that the table expects on a session. An event for another session
// operation would still show its category and target, with nothing after the colon, and fail the
// comparison.
struct SessionListener final : ISessionListener {
  explicit SessionListener(Log& log) : log(log) {}
  void OnRequest74Done(bool ok) override { log.push_back("OnRequest74Done(" + std::to_string(ok) + ")"); }
  void OnRequest75Done() override { log.push_back("OnRequest75Done()"); }
  Log& log;
};

// Writes each operation with its arguments, so a row checks the values handed over as well as the
// operation that fired.
struct TicketListener final : ITicketListener {
  explicit TicketListener(Log& log) : log(log) {}
  void OnRequest88Done(uint32_t a, uint32_t b) override { Add("OnRequest88Done", {a, b}); }
  void OnRequest89Done(uint32_t a, uint32_t b) override { Add("OnRequest89Done", {a, b}); }
  void OnRequest90Done(uint32_t a, uint32_t b, uint32_t c) override { Add("OnRequest90Done", {a, b, c}); }
  void OnRequest92Done(uint32_t a, uint32_t b) override { Add("OnRequest92Done", {a, b}); }
  void OnLoginTicket(bool ok) override { Add("OnLoginTicket", {ok}); }
  void Add(const char* name, std::initializer_list<uint32_t> values) {
    std::string text = std::string(name) + "(";
    // The comma is left out just after the opening bracket, so the values 0 and 1 give "(0,1)" and
    // no values give "()".
    for (uint32_t v : values) text += (text.back() == '(' ? "" : ",") + std::to_string(v);
    log.push_back(text + ")");
  }
  Log& log;
};

struct RequestListener final : IProviderRequestListener {
  explicit RequestListener(Log& log) : log(log) {}
  void OnRequest180Done(uint32_t a, uint32_t b, uint32_t c) override {
    log.push_back("OnRequest180Done(" + std::to_string(a) + "," + std::to_string(b) + "," +
                  std::to_string(c) + ")");
  }
  // The bytes are turned into text while the event fires, which is the moment a provider that kept
  // the caller's pointer would show the wrong data. A null identifier reads "id?", the same as one
  // with other bytes.
  void OnRequest182Done(const uint8_t* data, uint32_t size, const uint8_t* identifier,
                        uint32_t value) override {
    static const uint8_t kZero[8] = {};
    log.push_back("OnRequest182Done(" + Bytes(data, size) + "," + std::to_string(size) + "," +
                  (identifier != nullptr && std::memcmp(identifier, kZero, 8) == 0 ? "zero id" : "id?") +
                  "," + std::to_string(value) + ")");
  }
  Log& log;
};

// Logs the value from the record it is handed, not from the fixture's record. That lets a row
// change the fixture's record after the call and see which of the two the event holds.
struct OfferListener final : IOfferListener {
  explicit OfferListener(Log& log) : log(log) {}
  void OnOfferShown(const OfferPurchaseRecord& query, uint32_t result, bool flag) override {
    log.push_back("OnOfferShown(value " + std::to_string(query.value) + "," + std::to_string(result) + "," +
                  std::to_string(flag) + ")");
  }
  Log& log;
};

// Logs the names of the operations without arguments: the rows check which operation answers, not
// what it says.
struct FriendsListener final : IFriendsListener {
  explicit FriendsListener(Log& log) : log(log) {}
  void OnPlayerName(uint8_t, const OnlinePlayerId&, const char16_t*, bool) override {
    log.push_back("OnPlayerName");
  }
  void OnPlayerInfo(bool, const FriendRecord&) override { log.push_back("OnPlayerInfo"); }
  void OnFriendsList(const FriendRecord*, uint32_t) override { log.push_back("OnFriendsList"); }
  Log& log;
};

struct ServiceListener final : IOnlineServiceListener {
  explicit ServiceListener(Log& log) : log(log) {}
  void OnContentChanged() override { log.push_back("OnContentChanged()"); }
  Log& log;
};

// Out parameters start as a value no answer writes, so "left" is told apart from a written value.
constexpr uint8_t kUnwritten = 0x5A;
// The 32-bit counterpart of the marker above. An answer that really wrote this value would read as
// "left", so no row may expect it.
constexpr uint32_t kUnwrittenWord = 0xDEADBEEF;

// The flag is kept as a raw byte because 0x5A is no valid bool and reading it as one would be
// undefined. The provider writes through a bool pointer, and Text looks at the byte: 0 and 1 print
// as digits, the marker prints as "left".
struct FlagOut {
  alignas(bool) unsigned char raw = kUnwritten;
  // Overloads the address operator so that a row can write &flag where the provider wants a bool
  // pointer.
  bool* operator&() { return reinterpret_cast<bool*>(&raw); }
  std::string Text() const { return raw == kUnwritten ? "left" : std::to_string(raw); }
};

// A plain word can hold its marker, so this type has no address operator and rows pass
// &word.value.
struct WordOut {
  uint32_t value = kUnwrittenWord;
  std::string Text() const { return value == kUnwrittenWord ? "left" : std::to_string(value); }
};

std::string B(bool answer) { return answer ? "true" : "false"; }

// The account number is the low half, which is what the rows print. The high half must not be 0:
// the row with server id {78, 0} relies on such an id being invalid.
OnlineId UserId(uint32_t account) { return OnlineId{account, (1u << 24) | (1u << 20) | 1u}; }

// One provider with everything a row may pass to it. RunTable builds a fresh one for each row, so
// rows are free to change its records, and no pending state passes from one row to the next.
struct Fixture {
  explicit Fixture(bool withServices)
      : provider(sink, withServices ? static_cast<OnlinePlatform&>(platform) : GetAbsentPlatform()) {
    // The last character takes three bytes in UTF-8 but one in UTF-16. The name row expects a
    // single '?' for it, so a provider that widened byte by byte would give three and fail.
    std::strcpy(record.name, "Lobby \xE2\x82\xAC");  // "Lobby €"
    std::strcpy(record.version, "1.2");
    record.password = 1;
    // The numbers differ from each other (8, 3, 42), so a getter that reads the wrong field gives
    // the wrong text.
    record.maxPlayers = 8;
    record.players = 3;
    record.queryPing = 42;
    record.publicIp = 0x01020304;
    record.privateIp = 0xC0A80001;
    record.server = UserId(77);
    record.lobby = OnlineId{5, (1u << 24) | (8u << 20) | (1u << 18)};
    // The account is 2147483649, above the range of a signed 32-bit number. Formatted as signed it
    // would come out negative, which the account number rows would show.
    player = OnlinePlayerId::ForPlatformUser(UserId(0x80000001u));
    offer.value = 5;
    offer.listener = &offerListener;
    if (withServices) {
      // Started, and past the first update's online-state and content events.
      EXPECT_TRUE(provider.Initialize(27015, &service));
      provider.Update();
      // Whatever starting up posted, finished or logged is thrown away, so the counts and texts
      // that a row compares come from its own call. The events are destroyed without being fired.
      sink.events.clear();
      sink.finishes.clear();
      log.clear();
    }
  }

  // The sink and the platform come before the provider, which uses them: they are built first and
  // destroyed last. The log likewise comes before the listeners, which keep a reference to it.
  RecordingSink sink;
  ScriptedOnlinePlatform platform;
  CPlatformOnlineProvider provider;
  Log log;
  SessionListener session{log};
  TicketListener ticket{log};
  RequestListener request{log};
  OfferListener offerListener{log};
  FriendsListener friends{log};
  ServiceListener service{log};
  SessionRecord record;
  OnlinePlayerId player;
  OfferPurchaseRecord offer;
  OfferQueryRecord query;
  InstalledContentRecord installed;
  ContentValueRecord values;
  FriendRecord friendRecords[2];
  SessionProperty property;
};

using Call = std::function<std::string(Fixture&)>;

// One expected outcome. The run with services uses the two services fields where they are set and
// the plain ones otherwise; the number of finishes has no second field and must be the same in
// both runs.
struct Row {
  const char* name;
  Call call;  // the answer ("-" for none) and the outputs
  const char* answer;
  // How often the call finishes the request in flight. 0 means that the operation doesn't finish
  // it: it is answered directly, or its request has a failure path of its own.
  int finishes;
  const char* events;  // "category target:fired", separated by "; "
  // With the services running: the answer and the events when they differ (null: the same).
  const char* servicesAnswer = nullptr;
  // Null means the same events as without services, while an empty string would mean that none are
  // expected.
  const char* servicesEvents = nullptr;
};

// An operation with one out flag: the answer, then the flag.
Call Flag(std::function<std::string(Fixture&, bool*)> call) {
  return [call](Fixture& f) {
    FlagOut flag;
    // The call has its own statement because the order in which the parts of a + chain are
    // evaluated is not fixed: in one expression the flag could be read before the call writes it.
    const std::string answer = call(f, &flag);
    return answer + " " + flag.Text();
  };
}

// An operation with one out word: the answer, then the word.
Call Word(std::function<std::string(Fixture&, uint32_t*)> call) {
  return [call](Fixture& f) {
    WordOut word;
    // Separate from the line below for the same reason as in Flag: the word must be read after the
    // call.
    const std::string answer = call(f, &word.value);
    return answer + " " + word.Text();
  };
}

// Narrows text for comparison and stops at the terminator, so the text has to have one. A unit
// from 0x80 up becomes one '?', which makes the Lobby name read "Lobby ?".
std::string U16(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// The session's name or version read into a buffer of `capacity` characters.
Call SessionText(bool version, uint32_t capacity, bool nullRecord = false) {
  return [=](Fixture& f) {
    char16_t text[64];
    // Filled with a visible character, so that a missing terminator shows up as extra '#' in the
    // answer. The capacity that a row gives must not exceed these 64 characters.
    std::fill(std::begin(text), std::end(text), u'#');
    const SessionRecord* record = nullRecord ? nullptr : &f.record;
    const bool ok = version ? f.provider.GetSessionVersion(record, text, capacity)
                            : f.provider.GetSessionName(record, text, capacity);
    // The text is added only on success. After a failure the buffer may still be all '#' without a
    // terminator, and reading it would run past its end.
    return B(ok) + (ok ? " " + U16(text) : "");
  };
}

// An address getter with a buffer of `capacity` bytes.
Call Address(bool (CPlatformOnlineProvider::*getter)(const SessionRecord*, char*, uint32_t),
             uint32_t capacity) {
  return [=](Fixture& f) {
    char text[32];
    std::memset(text, '#', sizeof(text));
    const bool ok = (f.provider.*getter)(&f.record, text, capacity);
    // Looks for the terminator within the capacity before the buffer is used as text. A getter
    // that fills the buffer without ending it gives "unterminated" instead of a read past the end.
    // On failure the text is shown too, so the small buffer row checks that it was made empty.
    return B(ok) + " '" + (std::memchr(text, 0, capacity) != nullptr ? text : "unterminated") + "'";
  };
}

// Writes the session address, reads the two 64-bit ids back and names them.
Call SessionAddress(bool (CPlatformOnlineProvider::*write)(const SessionRecord*, CNetMessageWrite*),
                    bool nullRecord) {
  return [=](Fixture& f) {
    CNetMessageWrite* out = CreatePlainWriteMessage();
    // Takes a reference for the time of the test, paired with the Release at the end. The read
    // message made from it is released separately.
    out->AddRef();
    const bool ok = (f.provider.*write)(nullRecord ? nullptr : &f.record, out);
    std::string text = B(ok) + " bits " + std::to_string(out->GetSize());
    if (CNetMessageRead* in = out->CreateReadMessage()) {
      // Two 64-bit ids need 128 bits. The null record rows write nothing, so they skip the reads
      // and end at "bits 0".
      if (in->GetSize() >= 128) {
        // The two initializers run from left to right, so the first id is the one written first.
        // The rows expect the lobby before the server; swapped ids would both read "?".
        const uint64_t first = in->ReadBits64(64), second = in->ReadBits64(64);
        text += first == f.record.lobby.ToU64() ? " lobby" : " ?";
        text += second == f.record.server.ToU64() ? " server" : " ?";
      }
      in->Release();
    }
    out->Release();
    return text;
  };
}

// Leaves the first 8 data bytes alone and changes the rest along with the trailing value. The
// result still names the same user, which the comparison row uses to show that the remaining bytes
// don't count for platform ids.
OnlinePlayerId WithOtherBytes(OnlinePlayerId id) {
  for (uint32_t i = 8; i < kOnlinePlayerIdDataBytes; ++i) id.data[i] = static_cast<uint8_t>(i);
  id.trailing = 9;
  return id;
}

// Each row runs once per service mode on its own fixture, so the order of rows has no effect and a
// row can be added anywhere. Where an operation returns nothing, the comma operator calls it and
// yields "-" as the answer. A new row must give the finishes and events even when there are none,
// since both are compared each time.
const Row kRows[] = {
    // ---- service ----
    {"Initialize", [](Fixture& f) { return B(f.provider.Initialize(27015, &f.service)); }, "false", 0, "", "true"},
    {"Shutdown", [](Fixture& f) { return B(f.provider.Shutdown()); }, "true", 0, ""},
    {"IsServiceRunning", [](Fixture& f) { return B(f.provider.IsServiceRunning()); }, "false", 0, "", "true"},
    {"Update", [](Fixture& f) { return B(f.provider.Update()); }, "true", 0, ""},
    {"SendDatagram",
     [](Fixture& f) {
       // Accepted in both runs, with or without services, and without finishing a request.
       const uint8_t data[3] = {1, 2, 3}, address[4] = {1, 0, 0, 127};
       return B(f.provider.SendDatagram(data, 3, address, 27015));
     },
     "true", 0, ""},

    // ---- offers and content ----
    {"UnsupportedOp13", [](Fixture& f) { return B(f.provider.UnsupportedOp13(&f.query)); }, "false", 1, ""},
    {"UnsupportedOp14", Word([](Fixture& f, uint32_t* w) { return B(f.provider.UnsupportedOp14(w)); }), "false left",
     0, ""},
    {"ShowOfferInStore, the event holding its own copy",
     [](Fixture& f) {
       // The event is still waiting when the record changes to 6 on the next line. The expected
       // text has 5, so the event must have copied the record when it was posted.
       const bool ok = f.provider.ShowOfferInStore(&f.offer);
       f.offer.value = 6;
       return B(ok);
     },
     "false", 1,
     "8 offer:OnOfferShown(value 5,7,0)"},
    {"ShowOfferInStore, record without listener",
     [](Fixture& f) {
       // Without a listener there is nobody to tell, so no event is expected, yet the request in
       // flight must still be finished.
       f.offer.listener = nullptr;
       return B(f.provider.ShowOfferInStore(&f.offer));
     },
     "false", 1, ""},
    {"ShowOfferInStore, null record", [](Fixture& f) { return B(f.provider.ShowOfferInStore(nullptr)); }, "false",
     1, ""},
    {"UnsupportedOp16", Word([](Fixture& f, uint32_t* w) { return B(f.provider.UnsupportedOp16(0, 9, w)); }),
     "false left", 0, ""},
    {"UnsupportedOp17", [](Fixture& f) { return B(f.provider.UnsupportedOp17(&f.query)); }, "false", 1, ""},
    {"UnsupportedOp18", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp18(x)); }), "false left", 0,
     ""},
    {"UnsupportedOp19", [](Fixture& f) { return B(f.provider.UnsupportedOp19(&f.installed)); }, "false", 1, ""},
    {"UnsupportedOp20", [](Fixture& f) { return B(f.provider.UnsupportedOp20(&f.values)); }, "false", 1, ""},
    {"ReservedFalse", [](Fixture& f) { return B(f.provider.ReservedFalse(1)); }, "false", 0, ""},
    {"RaiseContentChanged, after Initialize with a listener",
     [](Fixture& f) {
       // Without services this hands over a listener in vain: Initialize fails and no content
       // event follows. With services the fixture has already initialized the provider, and the
       // second call is expected to add no event of its own.
       f.provider.Initialize(27015, &f.service);
       return B(f.provider.RaiseContentChanged());
     },
     "false", 1, "", "true", "6 service:OnContentChanged()"},
    {"UnsupportedOp23", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp23(x)); }), "false left", 0,
     ""},
    {"UnsupportedOp24", [](Fixture& f) { return B(f.provider.UnsupportedOp24(true)); }, "false", 0, ""},
    {"UnsupportedOp25", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp25(x)); }), "true 1", 0, ""},
    {"UnsupportedOp26", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp26(x)); }), "true 0", 0, ""},
    {"UnsupportedOp27", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp27(x)); }), "true 0", 0, ""},
    {"UnsupportedOp28", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp28(x)); }), "true 1", 0, ""},

    // ---- sessions: queued ones finish at once; records taken over are freed (leak check) ----
    {"StartHosting", [](Fixture& f) { return B(f.provider.StartHosting(new SessionSettings, &f.session)); }, "false",
     1, ""},
    {"JoinSession", [](Fixture& f) { return B(f.provider.JoinSession(&f.record, 0, &f.session)); }, "false", 1, ""},
    {"CreateLocalSessionInfo", [](Fixture& f) { return B(f.provider.CreateLocalSessionInfo(0, 4, &f.session)); },
     "false", 1, ""},
    {"SetSessionMaxPlayers",
     [](Fixture& f) {
       // The record goes in with a limit of 8 and must come out with 8: the refused request may
       // not change the caller's record.
       const bool ok = f.provider.SetSessionMaxPlayers(&f.record, 3, 2, &f.session);
       return B(ok) + " limit " + std::to_string(f.record.maxPlayers);
     },
     "false limit 8", 1, ""},
    {"UnsupportedOp33", [](Fixture& f) { return B(f.provider.UnsupportedOp33(&f.record, 1, 2, 3, &f.session)); },
     "false", 1, ""},
    {"CreateSession", [](Fixture& f) { return B(f.provider.CreateSession(new SessionSettings, &f.session)); },
     "false", 1, ""},
    {"JoinSearchResult", [](Fixture& f) { return B(f.provider.JoinSearchResult(new SessionSettings, &f.session)); },
     "false", 1, ""},
    {"ResetSessionSearch", [](Fixture& f) { return B(f.provider.ResetSessionSearch(0, &f.session)); }, "false", 1,
     ""},
    {"SearchLanSessions", [](Fixture& f) { return B(f.provider.SearchLanSessions(&f.session)); }, "false", 1, ""},
    {"SearchSessions", [](Fixture& f) { return B(f.provider.SearchSessions(new SessionSearchFilters, &f.session)); },
     "false", 1, ""},
    {"SearchSessionsByName",
     [](Fixture& f) { return B(f.provider.SearchSessionsByName(0, u"name", 10, &f.session)); }, "false", 1, ""},
    {"UnsupportedOp39", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp39(x)); }), "true 1", 0, ""},
    {"RefreshSessionInfo", [](Fixture& f) { return B(f.provider.RefreshSessionInfo(0, &f.record, &f.session)); },
     "false", 0, ""},
    {"GetSessionName", SessionText(false, 64), "true Lobby ?", 0, ""},
    {"GetSessionName, cut to the capacity", SessionText(false, 4), "true Lob", 0, ""},
    {"GetSessionName, no room", SessionText(false, 0), "false", 0, ""},
    {"GetSessionName, null record", SessionText(false, 64, true), "false", 0, ""},
    {"GetSessionName, name filling its field",
     [](Fixture& f) {
       // Fills the whole field and leaves no terminator, so the getter has to stop at the field's
       // end. 64 characters are expected, and the buffer of 80 has room for them and a terminator;
       // reading on would take in the bytes after the name.
       std::memset(f.record.name, 'n', sizeof(f.record.name));  // no terminator
       char16_t text[80];
       const bool ok = f.provider.GetSessionName(&f.record, text, 80);
       return B(ok) + " " + std::to_string(std::char_traits<char16_t>::length(text));
     },
     "true 64", 0, ""},
    {"GetSessionVersion", SessionText(true, 64), "true 1.2", 0, ""},
    {"GetSessionMaxPlayers",
     [](Fixture& f) {
       // Starts at 0, so the expected 8 must have been written by the getter.
       uint8_t count = 0;
       const bool ok = f.provider.GetSessionMaxPlayers(&f.record, &count);
       return B(ok) + " " + std::to_string(count);
     },
     "true 8", 0, ""},
    {"GetSessionPlayerCount",
     [](Fixture& f) {
       uint8_t count = 0;
       const bool ok = f.provider.GetSessionPlayerCount(&f.record, &count);
       return B(ok) + " " + std::to_string(count);
     },
     "true 3", 0, ""},
    {"GetSessionMaxPlayers, null record",
     [](Fixture& f) {
       // Starts at 99 and must still be 99: without a record the getter answers false and leaves
       // the output alone.
       uint8_t count = 99;
       const bool ok = f.provider.GetSessionMaxPlayers(nullptr, &count);
       return B(ok) + " " + std::to_string(count);
     },
     "false 99", 0, ""},
    {"GetSessionPing",
     [](Fixture& f) {
       // Starts at 99 so that the expected 0 is known to have been written. The record's queryPing
       // of 42 doesn't come out here; the next row reads it through its own getter.
       uint16_t ms = 99;
       const bool ok = f.provider.GetSessionPing(&f.record, &ms);
       return B(ok) + " " + std::to_string(ms);
     },
     "true 0", 0, ""},
    {"GetSessionQueryPing",
     [](Fixture& f) {
       uint16_t ms = 99;
       const bool ok = f.provider.GetSessionQueryPing(&f.record, &ms);
       return B(ok) + " " + std::to_string(ms);
     },
     "true 42", 0, ""},
    {"IsSessionPasswordProtected",
     Flag([](Fixture& f, bool* x) { return B(f.provider.IsSessionPasswordProtected(&f.record, x)); }), "true 1", 0,
     ""},
    {"GetSessionPrivateAddress", Address(&CPlatformOnlineProvider::GetSessionPrivateAddress, 32),
     "true '192.168.0.1'", 0, ""},
    {"GetSessionPrivateAddress, buffer too small", Address(&CPlatformOnlineProvider::GetSessionPrivateAddress, 8),
     "false ''", 0, ""},
    {"GetSessionPublicAddress", Address(&CPlatformOnlineProvider::GetSessionPublicAddress, 32), "true '1.2.3.4'", 0,
     ""},
    {"GetSessionReachableAddress", Address(&CPlatformOnlineProvider::GetSessionReachableAddress, 32),
     "true '1.2.3.4'", 0, ""},
    {"ReleaseSessionInfo", [](Fixture& f) { return B(f.provider.ReleaseSessionInfo(new SessionRecord)); }, "true", 0,
     ""},
    {"ReleaseSessionInfo, null", [](Fixture& f) { return B(f.provider.ReleaseSessionInfo(nullptr)); }, "true", 0, ""},
    {"GetProviderContext, at construction",
     Word([](Fixture& f, uint32_t* w) { return B(f.provider.GetProviderContext(w)); }), "true 0", 0, ""},
    {"SetProviderContext, then GetProviderContext",
     Word([](Fixture& f, uint32_t* w) {
       // Stored first so that the context is set before it is read back; in one expression the two
       // calls could run in either order.
       const bool ok = f.provider.SetProviderContext(7);
       return B(ok) + " " + B(f.provider.GetProviderContext(w));
     }),
     "true true 7", 0, ""},
    {"GetSessionId",
     [](Fixture& f) {
       // The expected 77 is the low half of the server id. The lobby id, with 5 there, would be
       // the wrong one.
       OnlineId id;
       const bool ok = f.provider.GetSessionId(&f.record, &id);
       return B(ok) + " " + std::to_string(id.low);
     },
     "true 77", 0, ""},
    {"GetSessionId, invalid server id (copied)",
     [](Fixture& f) {
       // A high half of 0 makes the id invalid. The getter still copies it and says so by
       // answering false, so a caller must go by the answer and not by whether the id changed.
       f.record.server = OnlineId{78, 0};
       OnlineId id;
       const bool ok = f.provider.GetSessionId(&f.record, &id);
       return B(ok) + " " + std::to_string(id.low);
     },
     "false 78", 0, ""},
    {"GetSessionIdChecked",
     [](Fixture& f) {
       OnlineId id;
       const bool ok = f.provider.GetSessionIdChecked(&f.record, &id);
       return B(ok) + " " + std::to_string(id.low);
     },
     "true 77", 0, ""},
    {"GetSessionIdChecked, null record",
     [](Fixture& f) {
       // A null record is the other kind of failure: nothing is copied, and the 99 stays.
       OnlineId id{99, 0};
       const bool ok = f.provider.GetSessionIdChecked(nullptr, &id);
       return B(ok) + " " + std::to_string(id.low);
     },
     "false 99", 0, ""},
    {"EncodeSessionAddress", SessionAddress(&CPlatformOnlineProvider::EncodeSessionAddress, false),
     "true bits 128 lobby server", 0, ""},
    {"EncodeSessionAddress, null record", SessionAddress(&CPlatformOnlineProvider::EncodeSessionAddress, true),
     "false bits 0", 0, ""},
    {"WriteSessionAddress", SessionAddress(&CPlatformOnlineProvider::WriteSessionAddress, false),
     "true bits 128 lobby server", 0, ""},
    {"WriteSessionAddress, null record", SessionAddress(&CPlatformOnlineProvider::WriteSessionAddress, true),
     "false bits 0", 0, ""},
    {"QuerySessionDetails", [](Fixture& f) { return B(f.provider.QuerySessionDetails(nullptr, &f.session)); },
     "false", 1, ""},
    {"SetSessionProperty", [](Fixture& f) { return B(f.provider.SetSessionProperty(&f.record, f.property)); },
     "false", 1, ""},
    {"GetSessionPropertyDirect",
     [](Fixture& f) {
       // Marks the value so that an unanswered property can be seen to keep what the caller put
       // there.
       f.property.value = 99;
       const bool ok = f.provider.GetSessionPropertyDirect(&f.record, &f.property);
       return B(ok) + " " + std::to_string(f.property.value);
     },
     "false 99", 0, ""},
    {"GetSessionProperty",
     [](Fixture& f) {
       f.property.value = 99;
       const bool ok = f.provider.GetSessionProperty(&f.record, &f.property);
       return B(ok) + " " + std::to_string(f.property.value);
     },
     "false 99", 0, ""},
    {"SendSessionChat", [](Fixture& f) { return B(f.provider.SendSessionChat(&f.record, u"hi", u"all")); }, "false",
     0, ""},
    {"SetChatListener", [](Fixture& f) { return B(f.provider.SetChatListener(&f.session)); }, "false", 0, ""},
    {"SetAvatarListener", [](Fixture& f) { return B(f.provider.SetAvatarListener(&f.friends)); }, "false", 0, ""},
    {"UnsupportedOp63", [](Fixture& f) { return B(f.provider.UnsupportedOp63(1)); }, "false", 0, ""},
    {"UnsupportedOp64", [](Fixture& f) { return B(f.provider.UnsupportedOp64(1, 2)); }, "false", 0, ""},
    {"UnsupportedOp65", [](Fixture& f) { return B(f.provider.UnsupportedOp65(1, 2)); }, "false", 0, ""},
    {"RequestAuthTicket", [](Fixture& f) { return B(f.provider.RequestAuthTicket(&f.record, 5, 1, &f.session)); },
     "false", 1, ""},
    {"SetPlayedWith", [](Fixture& f) { return B(f.provider.SetPlayedWith(&f.record, f.player, 1, 5, &f.session)); },
     "false", 1, ""},
    {"EndPlayerAuth", [](Fixture& f) { return B(f.provider.EndPlayerAuth(&f.record, 5, &f.session)); }, "false", 1,
     ""},
    {"RemoveRemotePlayer", [](Fixture& f) { return B(f.provider.RemoveRemotePlayer(&f.record, f.player, &f.session)); },
     "false", 1, ""},
    {"UnsupportedOp73",
     [](Fixture& f) {
       // The request carries data but has no listener argument, so finishing it is the one visible
       // effect.
       const uint8_t data[2] = {1, 2};
       return B(f.provider.UnsupportedOp73(1, data, 2, 3));
     },
     "false", 1, ""},
    {"QueueProviderRequest74", [](Fixture& f) { return B(f.provider.QueueProviderRequest74(1, &f.session)); }, "true",
     1, "0 session:OnRequest74Done(1)"},
    {"QueueProviderRequest74, no listener", [](Fixture& f) { return B(f.provider.QueueProviderRequest74(1, nullptr)); },
     "true", 1, ""},
    {"QueueProviderRequest75", [](Fixture& f) { return B(f.provider.QueueProviderRequest75(1, &f.session)); }, "true",
     1, "0 session:OnRequest75Done()"},
    {"QueueProviderRequest75, no listener", [](Fixture& f) { return B(f.provider.QueueProviderRequest75(1, nullptr)); },
     "true", 1, ""},
    {"LeaveSession", [](Fixture& f) { return B(f.provider.LeaveSession(&f.record)); }, "false", 0, ""},
    {"EndSession", [](Fixture& f) { return B(f.provider.EndSession(&f.record, &f.session)); }, "false", 1, ""},
    {"UnsupportedOp78", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp78(x)); }), "true 0", 0, ""},
    {"UnsupportedOp79", [](Fixture& f) { return B(f.provider.UnsupportedOp79(&f.record, 1, &f.session)); }, "false",
     1, ""},
    {"UnsupportedOp80", [](Fixture& f) { return B(f.provider.UnsupportedOp80(&f.record, 1, "ab", 2, &f.session)); },
     "false", 1, ""},
    {"UnsupportedOp81", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp81(x), "-"; }), "- 0", 0, ""},
    {"UnsupportedOp82", [](Fixture& f) { return f.provider.UnsupportedOp82(f.player, 1), "-"; }, "-", 0, ""},
    {"UnsupportedOp83", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp83(x), "-"; }), "- 1", 0, ""},
    {"ShowPlayerProfile", [](Fixture& f) { return f.provider.ShowPlayerProfile(0, f.player), "-"; }, "-", 0, ""},
    {"UnsupportedOp85", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp85(x), "-"; }), "- 1", 0, ""},
    {"ShowAchievements", [](Fixture& f) { return f.provider.ShowAchievements(0), "-"; }, "-", 0, ""},
    {"UnsupportedOp87", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp87(x)); }), "true 0", 0, ""},

    // ---- text requests and the login ticket ----
    {"QueueProviderRequest88", [](Fixture& f) { return B(f.provider.QueueProviderRequest88(u"a", u"b", &f.ticket)); },
     "false", 1, "2 ticket:OnRequest88Done(0,1)"},
    {"QueueProviderRequest88, no listener",
     [](Fixture& f) { return B(f.provider.QueueProviderRequest88(u"a", u"b", nullptr)); }, "false", 1, ""},
    {"QueueProviderRequest89", [](Fixture& f) { return B(f.provider.QueueProviderRequest89(u"a", &f.ticket)); },
     "false", 1, "2 ticket:OnRequest89Done(0,1)"},
    {"QueueProviderRequest89, no listener",
     [](Fixture& f) { return B(f.provider.QueueProviderRequest89(u"a", nullptr)); }, "false", 1, ""},
    {"QueueProviderRequest90", [](Fixture& f) { return B(f.provider.QueueProviderRequest90(u"a", u"b", &f.ticket)); },
     "false", 1, "2 ticket:OnRequest90Done(0,0,1)"},
    {"QueueProviderRequest90, no listener",
     [](Fixture& f) { return B(f.provider.QueueProviderRequest90(u"a", u"b", nullptr)); }, "false", 1, ""},
    {"UnsupportedOp91", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp91(x), "-"; }), "- 0", 0, ""},
    {"QueueProviderRequest92",
     [](Fixture& f) { return B(f.provider.QueueProviderRequest92(u"a", u"b", u"c", &f.ticket)); }, "false", 1,
     "2 ticket:OnRequest92Done(0,1)"},
    {"QueueProviderRequest92, no listener",
     [](Fixture& f) { return B(f.provider.QueueProviderRequest92(u"a", u"b", u"c", nullptr)); }, "false", 1, ""},
    {"UnsupportedOp93", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp93(x), "-"; }), "- 0", 0, ""},
    {"UnsupportedOp94", [](Fixture& f) { return B(f.provider.UnsupportedOp94(1, 2)); }, "false", 1, ""},
    {"UnsupportedOp95", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp95(x), "-"; }), "- 1", 0, ""},
    {"RequestBackendLoginTicket", [](Fixture& f) { return B(f.provider.RequestBackendLoginTicket(&f.ticket)); },
     "false", 1, "", "true"},
    {"GetBackendLoginTicket",
     [](Fixture& f) {
       // Its address serves as the marker: if the pointer still equals it after the call, the
       // provider left the pointer alone. The size is checked separately, so a half-written answer
       // would show.
       const uint8_t marker = 0;
       const uint8_t* data = &marker;
       WordOut size;
       const bool ok = f.provider.GetBackendLoginTicket(&data, &size.value);
       return B(ok) + (data == &marker ? " left " : " written ") + size.Text();
     },
     "false left left", 0, ""},
    {"ReservedZero", Word([](Fixture& f, uint32_t* w) { return B(f.provider.ReservedZero(1, 2, w)); }), "true 0", 0,
     ""},

    // ---- players ----
    {"GetLocalPlayerId",
     [](Fixture& f) {
       // Puts the marker into one byte of the id. It is gone after a successful call, which tells
       // a written id from an untouched one without naming the user.
       OnlinePlayerId id;
       id.valid = kUnwritten;
       const bool ok = f.provider.GetLocalPlayerId(0, &id);
       return B(ok) + (id.valid == kUnwritten ? " left" : " written");
     },
     "false left", 0, "", "true written"},
    {"GetPlayerName",
     [](Fixture& f) {
       // The name starts as "#". A failed call leaves it, while the run with services expects
       // success and an empty name, so the '#' must have been overwritten.
       char16_t name[31] = {u'#', 0};
       const bool ok = f.provider.GetPlayerName(0, &f.player, name);
       return B(ok) + " " + U16(name);
     },
     "false #", 0, "", "true "},
    {"GetLocalPlayerName",
     [](Fixture& f) {
       // Unlike the lookup of another player above, this one has a name to give when services run,
       // the "Local" of the scripted platform.
       char16_t name[31] = {u'#', 0};
       const bool ok = f.provider.GetLocalPlayerName(0, name);
       return B(ok) + " " + U16(name);
     },
     "false #", 0, "", "true Local"},
    {"RequestPlayerName", [](Fixture& f) { return B(f.provider.RequestPlayerName(1, &f.player, &f.friends)); },
     "false", 1, "", nullptr, "7 friends:OnPlayerName"},
    {"GetLocalAccountType", Word([](Fixture& f, uint32_t* w) { return f.provider.GetLocalAccountType(0, w), "-"; }),
     "- left", 0, "", "- 2"},
    {"GetSignInState", Word([](Fixture& f, uint32_t* w) { return f.provider.GetSignInState(0, w), "-"; }), "- 0", 0,
     "", "- 2"},
    {"GetOnlinePrivileges",
     [](Fixture& f) {
       // Two outputs are checked in one row. Without services both are expected to be written as
       // 0, not left, so a caller gets a definite no.
       FlagOut allowed, barred;
       f.provider.GetOnlinePrivileges(0, &allowed, &barred);
       return allowed.Text() + " " + barred.Text();
     },
     "0 0", 0, "", "1 0"},
    {"IsOnlinePlayAllowed", Flag([](Fixture& f, bool* x) { return f.provider.IsOnlinePlayAllowed(0, x), "-"; }),
     "- 0", 0, "", "- 1"},
    {"GetChatRestriction", Word([](Fixture& f, uint32_t* w) { return f.provider.GetChatRestriction(0, w), "-"; }),
     "- 2", 0, "", "- 0"},
    {"ArePlayerIdsEqual, same id, other bytes differ", Flag([](Fixture& f, bool* x) {
       // The copy differs from the second 8 bytes on and in its trailing value but names the same
       // user, so the answer must be true.
       return B(f.provider.ArePlayerIdsEqual(f.player, WithOtherBytes(f.player), x));
     }),
     "true 1", 0, ""},
    {"ArePlayerIdsEqual, other id", Flag([](Fixture& f, bool* x) {
       // Account 3 against 2147483649: both are platform ids, and the user id alone makes them
       // differ.
       return B(f.provider.ArePlayerIdsEqual(f.player, OnlinePlayerId::ForPlatformUser(UserId(3)), x));
     }),
     "false 0", 0, ""},
    {"IsFriend", Flag([](Fixture& f, bool* x) { return f.provider.IsFriend(0, f.player, x), "-"; }), "- 0", 0, ""},
    {"FormatAccountNumber, account above 2^31",
     [](Fixture& f) {
       char text[32] = "#";
       const bool ok = f.provider.FormatAccountNumber(&f.player, text);
       return B(ok) + " " + text;
     },
     "true 2147483649", 0, ""},
    {"FormatAccountNumber, kind 2 leaves the text",
     [](Fixture& f) {
       // Turns the id into one that names no platform user. The text then keeps its '#', which
       // shows that a refused format doesn't clear the buffer.
       f.player.kind = OnlinePlayerId::kKindNone;
       char text[32] = "#";
       const bool ok = f.provider.FormatAccountNumber(&f.player, text);
       return B(ok) + " " + text;
     },
     "false #", 0, ""},
    {"GetPlayerNameNarrow",
     [](Fixture& f) {
       // The same lookup with a narrow buffer: "#" is left on failure and replaced by an empty
       // name on success.
       char text[40] = "#";
       const bool ok = f.provider.GetPlayerNameNarrow(&f.player, text);
       return B(ok) + " " + text;
     },
     "false #", 0, "", "true "},
    // Answered false without finishing: the request's own failure path posts and finishes.
    {"RequestFriendsList", [](Fixture& f) { return B(f.provider.RequestFriendsList(0, &f.friends)); }, "false", 0, ""},
    {"SetWatchedPlayers", [](Fixture& f) { return B(f.provider.SetWatchedPlayers(0, f.friendRecords, 2, &f.friends)); },
     "false", 0, ""},
    {"ReleaseWatchedPlayers", [](Fixture& f) { return B(f.provider.ReleaseWatchedPlayers(0)); }, "false", 1, ""},
    {"IsAvatarSizeSupported",
     [](Fixture& f) {
       // Asks for three sizes in one row. With services 0 and 1 are supported and 2 is not, which
       // pins the upper end of the range.
       const bool ok = f.provider.IsAvatarSizeSupported(0);
       return B(ok) + " " + B(f.provider.IsAvatarSizeSupported(1)) + " " +
              B(f.provider.IsAvatarSizeSupported(2));
     },
     "false false false", 0, "", "true true false"},
    {"RequestAvatarImage",
     [](Fixture& f) { return B(f.provider.RequestAvatarImage(1, &f.player, 0, 0, 1, &f.friends)); }, "false", 0, ""},
    {"RequestAvatarImages",
     [](Fixture& f) { return B(f.provider.RequestAvatarImages(1, &f.player, 1, 1, &f.friends)); }, "false", 0, ""},
    {"RequestPlayerInfo", [](Fixture& f) { return B(f.provider.RequestPlayerInfo(&f.player, &f.friends)); }, "false",
     0, ""},
    {"InviteToSession",
     [](Fixture& f) { return B(f.provider.InviteToSession(0, &f.player, &f.player, u"a", u"b", &f.session)); },
     "false", 0, ""},
    {"SetPresenceStatus", [](Fixture& f) { return B(f.provider.SetPresenceStatus(0, nullptr)); }, "false", 0, ""},
    {"ProviderUserOp122", [](Fixture& f) { return B(f.provider.ProviderUserOp122(0, 1)); }, "false", 0, ""},
    {"UnsupportedOp123", [](Fixture& f) { return B(f.provider.UnsupportedOp123(0)); }, "false", 1, ""},
    {"UnsupportedOp124", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp124(x)); }), "true 0", 0,
     ""},
    {"UnsupportedOp125", [](Fixture& f) { return B(f.provider.UnsupportedOp125(1)); }, "false", 0, ""},
    {"UnsupportedOp126", [](Fixture& f) { return B(f.provider.UnsupportedOp126(1)); }, "false", 0, ""},
    {"UnsupportedOp127", [](Fixture& f) { return B(f.provider.UnsupportedOp127(0, 1, 2, 3, 4)); }, "false", 1, ""},
    {"UnsupportedOp128", [](Fixture& f) { return B(f.provider.UnsupportedOp128(0, 1, 2, 3, 4)); }, "false", 1, ""},

    // ---- leaderboards: queued, finished at once ----
    {"WriteLeaderboard",
     [](Fixture& f) { return B(f.provider.WriteLeaderboard(0, "board", f.player, 1, 0, nullptr, nullptr, nullptr)); },
     "false", 1, ""},
    {"UnsupportedOp143", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp143(x), "-"; }), "- 1", 0, ""},
    {"GetLeaderboardEntryCount", [](Fixture& f) { return B(f.provider.GetLeaderboardEntryCount("board", nullptr)); },
     "false", 1, ""},
    {"ReadLeaderboard", [](Fixture& f) { return B(f.provider.ReadLeaderboard("board", 1, 10, 0, nullptr, nullptr)); },
     "false", 1, ""},
    {"ReadLeaderboardAroundUser",
     [](Fixture& f) { return B(f.provider.ReadLeaderboardAroundUser("board", f.player, 10, 0, nullptr, nullptr)); },
     "false", 1, ""},
    {"ReadLeaderboardForUsers",
     [](Fixture& f) { return B(f.provider.ReadLeaderboardForUsers("board", 1, &f.player, 0, nullptr, nullptr)); },
     "false", 1, ""},
    {"UnsupportedOp148", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp148(x), "-"; }), "- 1", 0, ""},

    // ---- voice ----
    {"EnableVoicePackets", [](Fixture& f) { return f.provider.EnableVoicePackets(0), "-"; }, "-", 0, ""},
    {"RegisterTalker", [](Fixture& f) { return B(f.provider.RegisterTalker(f.player, 0, 0, 1)); }, "false", 0, ""},
    {"UnregisterTalker", [](Fixture& f) { return f.provider.UnregisterTalker(0), "-"; }, "-", 0, ""},
    {"UnregisterTalkerForUser", [](Fixture& f) { return f.provider.UnregisterTalkerForUser(f.player, 0, 0, 1), "-"; },
     "-", 0, ""},
    {"IsVoicePacketsEnabled", Flag([](Fixture& f, bool* x) { return f.provider.IsVoicePacketsEnabled(0, x), "-"; }),
     "- 0", 0, ""},
    {"SetActiveVoiceUser", [](Fixture& f) { return f.provider.SetActiveVoiceUser(0, 1), "-"; }, "-", 0, ""},
    {"IsVoiceChatAllowed", Flag([](Fixture& f, bool* x) { return B(f.provider.IsVoiceChatAllowed(0, x)); }),
     "false 0", 0, ""},
    {"StartVoiceRecording", [](Fixture& f) { return f.provider.StartVoiceRecording(0), "-"; }, "-", 0, ""},
    {"StopVoiceRecording", [](Fixture& f) { return f.provider.StopVoiceRecording(0), "-"; }, "-", 0, ""},
    {"GetAvailableVoice", Word([](Fixture& f, uint32_t* w) { return f.provider.GetAvailableVoice(0, w), "-"; }),
     "- 0", 0, ""},
    {"GetVoice",
     Word([](Fixture& f, uint32_t* w) {
       // The comma passes over the call's result, and Word adds the number of bytes. The expected
       // 0 was written by the provider, since an untouched word would read "left".
       uint8_t buffer[16];
       return f.provider.GetVoice(0, buffer, sizeof(buffer), w), "-";
     }),
     "- 0", 0, ""},
    {"SubmitRemoteVoice", [](Fixture& f) { return f.provider.SubmitRemoteVoice(f.player, 0, "ab", 2), "-"; }, "-", 0,
     ""},
    {"SetTalkerEnabled", [](Fixture& f) { return f.provider.SetTalkerEnabled(0, f.player, 0, 1), "-"; }, "-", 0, ""},
    {"IsLocalTalking", Flag([](Fixture& f, bool* x) { return f.provider.IsLocalTalking(0, x), "-"; }), "- 0", 0, ""},
    {"IsRemoteTalking", Flag([](Fixture& f, bool* x) { return f.provider.IsRemoteTalking(f.player, 0, x), "-"; }),
     "- 0", 0, ""},
    {"UnsupportedOp165", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp165(x), "-"; }), "- 0", 0, ""},
    {"ProviderUserOp166", Flag([](Fixture& f, bool* x) { return f.provider.ProviderUserOp166(0, f.player, x), "-"; }),
     "- 0", 0, ""},
    {"UnsupportedOp171", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp171(x), "-"; }), "- 1", 0, ""},
    {"EnableLocalVoiceUser", [](Fixture& f) { return B(f.provider.EnableLocalVoiceUser(0, 0, 1)); }, "false", 0, ""},
    {"DisableLocalVoiceUser", [](Fixture& f) { return f.provider.DisableLocalVoiceUser(1), "-"; }, "-", 0, ""},
    {"UnsupportedOp174", [](Fixture& f) { return f.provider.UnsupportedOp174(1), "-"; }, "-", 0, ""},
    {"UnsupportedOp175", [](Fixture& f) { return f.provider.UnsupportedOp175(1, 2, 3), "-"; }, "-", 0, ""},
    {"SendVoicePacket", [](Fixture& f) { return f.provider.SendVoicePacket(0, "ab", 2, 1), "-"; }, "-", 0, ""},
    {"UnsupportedOp177", Flag([](Fixture& f, bool* x) { return f.provider.UnsupportedOp177(x), "-"; }), "- 1", 0, ""},

    // ---- log-on state and fixed-answer requests ----
    {"IsLoggedOn", Flag([](Fixture& f, bool* x) { return f.provider.IsLoggedOn(x), "-"; }), "- left", 0, "", "- 1"},
    {"GetNatState", Word([](Fixture& f, uint32_t* w) { return std::to_string(f.provider.GetNatState(w)); }), "3 3", 0,
     ""},
    {"QueueProviderRequest180", [](Fixture& f) { return B(f.provider.QueueProviderRequest180(&f.request)); }, "true",
     1, "13 request:OnRequest180Done(0,0,0)"},
    {"QueueProviderRequest180, no listener", [](Fixture& f) { return B(f.provider.QueueProviderRequest180(nullptr)); },
     "true", 1, ""},
    {"UnsupportedOp181", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp181(x)); }), "true 0", 0,
     ""},
    {"QueueProviderRequest182, caller's data freed before delivery",
     [](Fixture& f) {
       // The bytes are freed when this lambda returns, and RunTable fires the event after that.
       // Seeing "abcd" in the log means that the event carries its own copy.
       auto data = std::make_unique<uint8_t[]>(2);
       data[0] = 0xAB;
       data[1] = 0xCD;
       return std::to_string(f.provider.QueueProviderRequest182(data.get(), 2, &f.request));
     },
     "1", 1, "13 request:OnRequest182Done(abcd,2,zero id,0)"},
    {"QueueProviderRequest182, no listener",
     [](Fixture& f) { return std::to_string(f.provider.QueueProviderRequest182("ab", 2, nullptr)); }, "1", 1, ""},
    {"QueueProviderRequest182, null data",
     [](Fixture& f) { return std::to_string(f.provider.QueueProviderRequest182(nullptr, 5, &f.request)); }, "1", 1,
     "13 request:OnRequest182Done(,0,zero id,0)"},
    {"UnsupportedOp183", [](Fixture& f) { return f.provider.UnsupportedOp183(1, 2), "-"; }, "-", 0, ""},
    {"UnsupportedOp184", [](Fixture& f) { return B(f.provider.UnsupportedOp184(1, 2)); }, "true", 1, ""},
    {"UnsupportedOp185", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp185(x)); }), "true 0", 0,
     ""},
    {"UnsupportedOp186", Word([](Fixture& f, uint32_t* w) { return B(f.provider.UnsupportedOp186(w)); }), "false 0",
     0, ""},
    {"UnsupportedOp187", [](Fixture& f) { return B(f.provider.UnsupportedOp187(1, 2)); }, "false", 1, ""},
    {"UnsupportedOp188", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp188(x)); }), "true 0", 0,
     ""},
    {"ProviderUserOp189", [](Fixture& f) { return f.provider.ProviderUserOp189(0), "-"; }, "-", 0, ""},
    {"UnsupportedOp190", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp190(x)); }), "true 0", 0,
     ""},
    {"ProviderUserOp191", [](Fixture& f) { return f.provider.ProviderUserOp191(0), "-"; }, "-", 0, ""},
    {"UnsupportedOp192", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp192(x)); }), "true 0", 0,
     ""},
    {"ProviderUserOp193", [](Fixture& f) { return f.provider.ProviderUserOp193(0), "-"; }, "-", 0, ""},
    {"UnsupportedOp194", Flag([](Fixture& f, bool* x) { return B(f.provider.UnsupportedOp194(x)); }), "true 0", 0,
     ""},
    {"ProviderUserOp195", [](Fixture& f) { return f.provider.ProviderUserOp195(0), "-"; }, "-", 0, ""},
    {"GetEventSink",
     [](Fixture& f) {
       // Both getters must give the very sink that the provider was built with.
       return std::string(f.provider.GetEventSink() == &f.sink ? "sink" : "?") +
              (f.provider.GetEventSinkAgain() == &f.sink ? " sink" : " ?");
     },
     "sink sink", 0, ""},
    {"GetAccountNumber", [](Fixture& f) { return std::to_string(f.provider.GetAccountNumber(&f.player)); },
     "2147483649", 0, ""},
    {"GetAccountNumber, null", [](Fixture& f) { return std::to_string(f.provider.GetAccountNumber(nullptr)); }, "0", 0,
     ""},

    // ---- peer-to-peer: none ----
    {"IsP2PAvailable", [](Fixture& f) { return B(f.provider.IsP2PAvailable()); }, "false", 0, "", "true"},
    {"GetLocalUserId", [](Fixture& f) { return B(f.provider.GetLocalUserId().IsValid()); }, "false", 0, "", "true"},
    {"SendP2PPacketToUser",
     [](Fixture& f) {
       // Sending works as soon as services run, without a session having been set up first.
       return B(f.provider.SendP2PPacketToUser(UserId(3), "ab", 2, P2PSendType::kReliable, 1));
     },
     "false", 0, "", "true"},
    {"ReadP2PPacket",
     [](Fixture& f) {
       // Nothing is queued in either run. The answer is false and all outputs keep their markers,
       // so a caller may not use the size or the sender unless the answer is true.
       uint8_t buffer[8];
       WordOut size;
       OnlineId sender{99, 0};
       const bool ok = f.provider.ReadP2PPacket(1, buffer, sizeof(buffer), &size.value, &sender);
       return B(ok) + " " + size.Text() + " " + std::to_string(sender.low);
     },
     "false left 99", 0, ""},
    {"GetP2PSessionState",
     [](Fixture& f) {
       // The 9 stays in both runs. With services the answer is true although the scripted platform
       // fills in no error, so the provider adds none of its own.
       P2PSessionState state;
       state.error = 9;
       const bool ok = f.provider.GetP2PSessionState(UserId(3), &state);
       return B(ok) + " " + std::to_string(state.error);
     },
     "false 9", 0, "", "true 9"},
    {"CloseP2PChannelWithUser", [](Fixture& f) { return B(f.provider.CloseP2PChannelWithUser(UserId(3), 1)); },
     "false", 0, "", "true"},
    {"Add and release session acceptors, one release too many",
     [](Fixture& f) {
       // One acceptor is added and two are released. The surplus release must leave the provider
       // working, which the last call checks through its unchanged answer.
       f.provider.AddP2PSessionAcceptor();
       f.provider.ReleaseP2PSessionAcceptor();
       f.provider.ReleaseP2PSessionAcceptor();
       return B(f.provider.IsP2PAvailable());
     },
     "false", 0, "", "true"},
};

// Compares addresses as the common listener base, the type that events hold, because the address
// of a base part may differ from that of the whole object. A listener outside the fixture, or
// null, gives "?" and so fails the row.
std::string TargetName(const Fixture& f, const IOnlineListener* target) {
  if (target == static_cast<const IOnlineListener*>(&f.session)) return "session";
  if (target == static_cast<const IOnlineListener*>(&f.ticket)) return "ticket";
  if (target == static_cast<const IOnlineListener*>(&f.request)) return "request";
  if (target == static_cast<const IOnlineListener*>(&f.offerListener)) return "offer";
  if (target == static_cast<const IOnlineListener*>(&f.friends)) return "friends";
  if (target == static_cast<const IOnlineListener*>(&f.service)) return "service";
  return "?";
}

// Runs the table in one service mode. For each row it makes the call, checks the finishes, then
// fires the posted events in order and compares them as one text. The checks are EXPECTs, so a
// failing row doesn't stop the ones after it.
void RunTable(bool withServices) {
  for (const Row& row : kRows) {
    // Adds the row's name to failure messages, which would otherwise all point at the same few
    // lines.
    SCOPED_TRACE(row.name);
    auto f = std::make_unique<Fixture>(withServices);
    const char* answer = withServices && row.servicesAnswer != nullptr ? row.servicesAnswer : row.answer;
    const char* expectedEvents =
        withServices && row.servicesEvents != nullptr ? row.servicesEvents : row.events;
    // The call has to come first, since the finishes and events checked below are its effects.
    EXPECT_EQ(row.call(*f), answer);

    EXPECT_EQ(static_cast<int>(f->sink.finishes.size()), row.finishes);
    for (const OnlineRequestToken& token : f->sink.finishes) {
      EXPECT_EQ(token.list, 1);  // the request in flight on this thread
      EXPECT_EQ(token.sequence, 42u);
    }

    // One piece for each event. The offer row posts category 8 to the offer listener, and firing
    // it logs one line, which gives "8 offer:OnOfferShown(value 5,7,0)". No events give an empty
    // text.
    std::string events;
    for (const auto& event : f->sink.events) {
      // Lines from here on belong to this event. A listener called directly during the operation
      // has logged before this point, so its line isn't counted as fired.
      const size_t before = f->log.size();
      // The event has to report that it fired; the log then tells which operation it reached.
      EXPECT_TRUE(event->Fire());
      std::string fired;
      for (size_t i = before; i < f->log.size(); ++i) fired += f->log[i];
      events += (events.empty() ? "" : "; ") + std::to_string(event->GetCategory()) + " " +
                TargetName(*f, event->GetListener()) + ":" + fired;
    }
    EXPECT_EQ(events, expectedEvents);
  }
}

// Takes the plain answers and events of each row, over the absent platform.
TEST(ProviderAnswersTest, EveryOperationWithoutServices) { RunTable(false); }

// Takes the services answers and events where a row has them. A row without them must behave here
// just as it does without services.
TEST(ProviderAnswersTest, EveryOperationWithServices) { RunTable(true); }

// Checks the factory instead of the table: it must make the platform provider and pass on the
// sink.
TEST(ProviderAnswersTest, DefaultProviderRunsWithoutServices) {
  // Declared before the provider, which keeps a pointer to it, so the sink is destroyed last.
  RecordingSink sink;
  std::unique_ptr<IOnlineProvider> provider = MakeDefaultOnlineProvider(sink);
  // An ASSERT because the lines below call through the provider. The cast of a null pointer is
  // null, so this also catches a factory that made nothing.
  ASSERT_NE(dynamic_cast<CPlatformOnlineProvider*>(provider.get()), nullptr);
  // Uses a null listener as well, so failing to start may not depend on having someone to tell.
  EXPECT_FALSE(provider->Initialize(27015, nullptr));
  EXPECT_EQ(provider->GetEventSink(), &sink);
}

}  // namespace
}  // namespace qv
