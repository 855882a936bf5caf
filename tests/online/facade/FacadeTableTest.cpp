// One table over every position of INetOnlineService: each row calls its operation on the facade
// over a real core and a recording provider, and checks its handling. Direct rows reach their
// provider operation at once, with the caller's arguments. Gated rows do the same once the user
// gate passes and, at sign-in state 0, answer false and call and queue nothing. Queued rows answer
// true, queue their kind on their list and call nothing until a worker pass runs the request,
// which then reaches the provider with the arguments unchanged (copies print by content). Talker
// rows go through the core's registries to the provider; core rows check the core's own answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/online/talkers/OnlineTalkers.h"
#include "tests/online/facade/FacadeTestKit.h"

namespace qv::test {
namespace {

// The handling picks the branch in CheckOpen and, through IsGated, whether CheckRefused runs as
// well. Direct rows must make exactly one provider call, talker rows only need their call to be
// among those made, and core rows leave most of the judging to their own check function. A new
// value needs a case in CheckOpen and, if gated, a place in IsGated.
enum class Handling { kDirect, kGatedDirect, kQueued, kGatedQueued, kTalkers, kGatedTalkers, kCore };

// This differs from both answers, 0 and 1, so the checks can skip operations that return nothing
// instead of taking them for a refusal.
constexpr int kVoid = -1;

// Rows are filled by position in braces, so the order of these members is part of the table's
// format. Trailing members may be left out, but a row that has a check and no setup must still
// write nullptr for the setup.
struct Row {
  // This must equal the row's index in the table. A few checks in CheckOpen and CheckRefused also
  // pick rows by this number, so they have to follow if the positions move.
  int position;
  // The name of the facade operation, used in failure traces and to pick out GetUserSignInState in
  // CheckOpen. The provider operation may have another name: SendP2PPacket arrives as
  // SendVoicePacket.
  const char* name;
  Handling handling;
  // This runs after Prepare, in CheckOpen and for gated rows again in CheckRefused, each time on a
  // new fixture. It must therefore not count on anything a former run left behind.
  std::function<int(FacadeFixture&)> call;  // 1 / 0 for the answer, kVoid for none
  // This is the call as the provider sees it, which is not always the call as made:
  // UnsupportedOp82 takes (0, kP) and passes on the player first, SearchLanSessions(5, ...)
  // arrives without the 5, and the null text in row 92 arrives as an empty one.
  std::string expected;                     // the provider call; "" for none
  // The kind and the list are compared only for queued rows; the other rows write 0 just to reach
  // the members behind them.
  uint32_t kind = 0;
  int list = 0;
  // Setup runs before the records are cleared and while the user still has the fixture's first
  // sign-in state, so its own provider calls are not held against the row.
  std::function<void(FacadeFixture&)> setup = nullptr;
  // Core rows (and talker rows with an output): checks after the call.
  std::function<void(FacadeFixture&, int)> check = nullptr;
};

// The lambda captures nothing, so the expression can use f and the globals of this file but no
// locals of Table(); rows that need locals write their lambda out. A comma in the expression must
// stand inside parentheses, since braces alone do not keep the preprocessor from splitting the
// argument.
#define CALL(expr) [](FacadeFixture& f) -> int { return (expr) ? 1 : 0; }
// For operations without an answer. It also keeps CheckOpen from expecting 1 and CheckRefused from
// expecting 0.
#define VCALL(expr)             \
  [](FacadeFixture& f) -> int { \
    expr;                       \
    return kVoid;               \
  }

// Two players that differ in the last digit let rows that pass both, such as InviteToSession, show
// a swap in the printed text.
const OnlinePlayerId kP = TestPlayer(0x42);
const OnlinePlayerId kQ = TestPlayer(0x43);
// The text that the recording provider prints for kP: the low digits 42 are the 0x42 given to
// TestPlayer. Q ends in 43 in the same way.
const std::string P = "id:110000100000042";
const std::string Q = "id:110000100000043";
// These print as bytes(0102), so both the content and the order of the bytes are checked in the
// rows that pass them.
const uint8_t kData[2] = {1, 2};
// This copies kP and kQ while the file's globals are being initialised, which happens in the order
// they are written, so it has to stay below them.
const OnlinePlayerId kPlayers[2] = {kP, kQ};

// A counted session source handing out a named message.
struct CountedSource : ISessionSource {
  int refs = 0;
  void AddRef() override { ++refs; }
  // Releasing only counts down and never deletes, because the one source is a global object.
  void Release() override { --refs; }
  // The address of the int stands in for a message and serves as an identity: the setup of row 43
  // gives this pointer the name that the expected text prints. It does not point at a real message
  // object.
  CNetMessageRead* GetAddressMessage() override { return reinterpret_cast<CNetMessageRead*>(&message); }
  int message = 0;
};
// The source is global because the lambdas capture nothing, and it therefore also outlives any
// queued request that still refers to it.
CountedSource g_source;

struct TwoFilters : ISessionFilterSource {
  void FillFilters(SessionSearchFilters& filters) override {
    // Two filters are added so that the expected filters(2) of row 36 shows that the source was
    // really asked to fill the list; an untouched list could not print that count.
    filters.AddFilter(SessionSearchFilter{}, 1);
    filters.AddFilter(SessionSearchFilter{}, 2);
  }
} g_filters;

// The stats definitions of the stats rows.
struct StatsDefinitions {
  // The searched names, Deaths and Rank, both sit at index 1, so a lookup that simply returns the
  // first element fails. Values, flags and labels are set just where a row reads them back.
  StatsDefinitions() {
    std::strcpy(entries[0].name, "Kills");
    std::strcpy(entries[1].name, "Deaths");
    // The table label starts with K and the column label with S, so rows 133 and 139 would notice
    // if one were handed out for the other.
    entries[0].label.bytes[0] = 'K';
    entries[0].columnCount = 2;
    // The count above must match the array given here: row 134 expects 2 and row 135 finds its
    // column at index 1.
    entries[0].columns = columns;
    std::strcpy(columns[0].name, "Score");
    std::strcpy(columns[1].name, "Rank");
    columns[0].value = 7;
    // Only the first flag is set. Row 140 expects true and row 141 false from the same column,
    // which tells the two getters apart.
    columns[0].flag1 = 1;
    columns[0].label.bytes[0] = 'S';
    table.count = 2;
    // The table points into this same object. A copy of the struct would still point at the arrays
    // of the original, so the single global is used in place.
    table.entries = entries;
    source.bytes[0] = 'L';
    // Marking a byte far behind the first one lets SameLabel catch a copy that stops early, for
    // instance at the first zero byte.
    source.bytes[254] = 'Z';
  }
  StatsEntry entries[2];
  StatsColumn columns[2];
  StatsDefinitionTable table;
  StatsLabel source;
  StatsLabel label;
  // The lookups write their results here and in column. The rows compare addresses, so a lookup
  // has to hand out a pointer into the caller's own arrays and not to a copy.
  const StatsEntry* entry = nullptr;
  const StatsColumn* column = nullptr;
} g_stats;

// The stats object is shared by the rows, so the outputs are reset first. Otherwise row 131 could
// pass on the pointer that row 130 left behind, as both expect entries[1].
void WithStats(FacadeFixture& f) {
  g_stats.label = StatsLabel{};
  g_stats.entry = nullptr;
  g_stats.column = nullptr;
  // The table is given to the core directly, not through the facade, so a stats row does not
  // depend on the facade's SetStatsDefinitions, which row 5 covers.
  f.core.SetStatsDefinitions(&g_stats.table);
}

bool SameLabel(const StatsLabel& a, const StatsLabel& b) {
  // The whole array is compared, including what follows the first zero byte; a string comparison
  // would miss the mark at byte 254.
  return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
}

// Local talker 0 hears on channel 0; remote talker P is in the session and registered on channel
// 1 (word 5), linked to local talker 0.
void WithTalkers(FacadeFixture& f) {
  // The setup talks to the core's registry directly and so does not pass the facade's user gate.
  COnlineTalkers& talkers = f.core.GetTalkers();
  talkers.SetLocalVoiceListener(0, 0, &f.voiceListener);
  // With a single remote player, an operation on the whole set of talkers, as in row 164, can be
  // checked by one expected SetTalkerEnabled call.
  talkers.AddRemotePlayerToSession(&f.session, kP, 0);
  // This makes the same registration that row 150 then repeats through the facade. Prepare clears
  // the record in between, so the call found for row 150 comes from the row itself.
  talkers.RegisterRemoteTalker(kP, 5, 1);
  // The mute queries of rows 168 and 170 must turn this into false when open and leave it true
  // when refused. Starting from false, the two outcomes could not be told apart.
  f.flag = true;
}

// Repeat("ab", 16) gives 32 hex digits, which is 16 bytes of 0xab. A count of zero gives an empty
// text.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Rows stand in the order of their positions, from 0 to 195, without gaps. The table is built
// inside a function so that the expected texts can be put together from strings.
std::vector<Row> Table() {
  const std::string sl = "sessionListener";
  // This must agree with the 0xab fill of the detail block in row 142.
  const std::string detailHex = Repeat("ab", 16);
  // The 16 bytes of the typed value in row 142, low byte first: type 2 at offset 0 and value 5 at
  // offset 8, with zeros in between.
  const std::string valueHex = "02000000000000000500000000000000";
  return {
      {0, "destructor", Handling::kCore, CALL(true), "", 0, 0, nullptr,
       [](FacadeFixture& f, int) {
         // The reference is declared outside the inner block on purpose: it has to outlive the
         // facade it points to, so that the destructor can be seen to clear it.
         TObjectRef<CNetOnlineService> ref;
         {
           // A second facade over the fixture's core is used because the fixture's own facade
           // cannot be destroyed in the middle of a test.
           CNetOnlineService other(f.core);
           ref.Set(&other);
           EXPECT_TRUE(ref);
         }
         EXPECT_FALSE(ref);
       }},
      {1, "GetClassName", Handling::kCore, CALL(std::strcmp(f.facade.GetClassName(), "INetOnlineService") == 0), ""},
      {2, "Start", Handling::kCore, CALL(f.facade.Start(27015, &f.serviceListener)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int result) {
         // Start sets off the worker thread, so the number of texts is not fixed. Only the first
         // is compared here, as Initialize must come before anything a pass calls.
         EXPECT_EQ(result, 1);
         // The worker may already have made its first pass.
         EXPECT_EQ(f.provider->Texts().front(), "Initialize(27015, service)");
         // Stopping here puts Shutdown() at the end of the record and keeps the worker from
         // running on into the destruction of the fixture.
         EXPECT_TRUE(f.facade.Stop());
         EXPECT_EQ(f.provider->Texts().back(), "Shutdown()");
       }},
      {3, "Stop", Handling::kCore, CALL(f.facade.Stop()), "", 0, 0, nullptr,
       [](FacadeFixture& f, int result) {
         EXPECT_EQ(result, 1);
         EXPECT_TRUE(f.provider->Texts().empty());  // never started: no shutdown
       }},
      {4, "IsServiceRunning", Handling::kDirect, CALL(f.facade.IsServiceRunning()), "IsServiceRunning()"},
      {5, "SetStatsDefinitions", Handling::kCore, CALL(f.facade.SetStatsDefinitions(&g_stats.table)), "", 0, 0,
       nullptr,
       [](FacadeFixture& f, int result) {
         EXPECT_EQ(result, 1);
         // The count is asked from the core, which shows that the facade passed the table on and
         // did not keep it to itself.
         EXPECT_TRUE(f.core.GetStatsTableCount(&f.word));
         EXPECT_EQ(f.word, 2u);
       }},
      {6, "Update", Handling::kCore, CALL(f.facade.Update(0)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int result) {
         EXPECT_EQ(result, 1);
         // With no events waiting, Update(0) still answers true and does not reach the provider.
         EXPECT_TRUE(f.provider->Texts().empty());
       }},
      {7, "SendDatagram", Handling::kDirect, CALL(f.facade.SendDatagram(kData, 2, f.address, 27016)),
       "SendDatagram(bytes(0102), 2, address, 27016)"},
      {8, "GetPendingRequestCount", Handling::kCore, VCALL(f.facade.GetPendingRequestCount(&f.word, true)), "", 0, 0,
       [](FacadeFixture& f) {
         // This leaves one request pending in the core. Prepare clears only the facade's record of
         // queued calls, so the row can still count 1.
         f.facade.ReleaseWatchedPlayers(0);
         // The preset 99 makes sure that the expected 1 was written by the call.
         f.word = 99;
       },
       [](FacadeFixture& f, int) { EXPECT_EQ(f.word, 1u); }},
      {9, "GetEventCount", Handling::kCore, VCALL(f.facade.GetEventCount(&f.word)), "", 0, 0,
       [](FacadeFixture& f) { f.word = 99; }, [](FacadeFixture& f, int) { EXPECT_EQ(f.word, 0u); }},
      {10, "GetActiveRequestName", Handling::kCore, CALL(f.facade.GetActiveRequestName() != nullptr), "", 0, 0,
       nullptr, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {11, "GetBusyState", Handling::kCore, VCALL(f.facade.GetBusyState(&f.flag, &f.flag2)), "", 0, 0,
       [](FacadeFixture& f) { f.flag = f.flag2 = true; },
       [](FacadeFixture& f, int) { EXPECT_FALSE(f.flag || f.flag2); }},
      {12, "AdjustBusyCount", Handling::kCore, VCALL(f.facade.AdjustBusyCount(true)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int) {
         // The effect of the count is read back through GetBusyState, because AdjustBusyCount
         // itself returns nothing.
         f.facade.GetBusyState(&f.flag, &f.flag2);
         EXPECT_TRUE(f.flag);
       }},
      {13, "QueryOffers", Handling::kQueued, CALL(f.facade.QueryOffers(&f.query)), "UnsupportedOp13(query)", 8, 1,
       [](FacadeFixture& f) { f.query.settingsMode = 1; }},
      {14, "GetOfferQueryLimit", Handling::kDirect, CALL(f.facade.GetOfferQueryLimit(&f.word)),
       "UnsupportedOp14(word)"},
      {15, "ShowOfferInStore", Handling::kQueued, CALL(f.facade.ShowOfferInStore(&f.purchase)),
       "ShowOfferInStore(purchase)", 8, 0},
      {16, "GetOfferInstallStatus", Handling::kDirect, CALL(f.facade.GetOfferInstallStatus(0, 77, &f.word)),
       "UnsupportedOp16(0, 77, word)"},
      {17, "RequestOfferRefresh", Handling::kCore, CALL(f.facade.RequestOfferRefresh(&f.query)), "", 0, 0,
       [](FacadeFixture& f) {
         // The rows that set settingsMode to 1 expect their request on list 1; the similar rows 15
         // and 20 leave it alone and expect list 0.
         f.query.settingsMode = 1;
         // Without this the provider's answer would be that no refresh is needed, and the
         // operation would return false and queue nothing.
         f.provider->offerRefreshNeeded = true;
       },
       [](FacadeFixture& f, int result) {
         EXPECT_EQ(result, 1);
         // Core rows skip the general queue checks, so this row checks the queued request itself.
         // The ASSERT guards the two index accesses below.
         ASSERT_EQ(f.facade.queued.size(), 1u);
         EXPECT_EQ(f.facade.queued[0].kind, 8u);
         EXPECT_EQ(f.facade.queued[0].list, 1);
         f.core.RunWorkerPass();
         const std::vector<std::string> texts = f.provider->Texts();
         // The call is searched for and not compared with the whole record, which also holds the
         // UnsupportedOp18 question asked before queueing and whatever else the pass calls.
         EXPECT_NE(std::find(texts.begin(), texts.end(), "UnsupportedOp17(query)"), texts.end());
       }},
      {18, "IsOfferRefreshNeeded", Handling::kDirect, CALL(f.facade.IsOfferRefreshNeeded(&f.flag)),
       "UnsupportedOp18(flag)"},
      {19, "ReportInstalledContent", Handling::kQueued, CALL(f.facade.ReportInstalledContent(&f.installed)),
       "UnsupportedOp19(installed)", 9, 1, [](FacadeFixture& f) { f.installed.settingsMode = 1; }},
      {20, "ReportContentValues", Handling::kQueued, CALL(f.facade.ReportContentValues(&f.contentValues)),
       "UnsupportedOp20(values)", 9, 0},
      {21, "RefreshUserStatus", Handling::kCore, CALL(f.facade.RefreshUserStatus(nullptr)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int result) {
         EXPECT_EQ(result, 1);  // nothing to tell, still true
         NotedStatusListener listener;
         StatusRequest request;
         request.listener = &listener;
         EXPECT_TRUE(f.facade.RefreshUserStatus(&request));
         // The listener hears status 2 during the call itself, without a worker pass or an Update.
         // CheckOpen has set the sign-in state to 0 for this row, so the status does not follow
         // from it.
         EXPECT_EQ(listener.statuses, std::vector<uint32_t>{2});
         EXPECT_TRUE(f.provider->Texts().empty());
       }},
      {22, "RaiseContentChanged", Handling::kQueued, CALL(f.facade.RaiseContentChanged()), "RaiseContentChanged()",
       6, 0},
      {23, "GetOfferBusyFlag", Handling::kDirect, CALL(f.facade.GetOfferBusyFlag(&f.flag)), "UnsupportedOp23(flag)"},
      {24, "SetOfferBusyFlag", Handling::kDirect, CALL(f.facade.SetOfferBusyFlag(true)), "UnsupportedOp24(true)"},
      {25, "UnsupportedOp25", Handling::kDirect, CALL(f.facade.UnsupportedOp25(&f.flag)), "UnsupportedOp25(flag)"},
      {26, "UnsupportedOp26", Handling::kDirect, CALL(f.facade.UnsupportedOp26(&f.flag)), "UnsupportedOp26(flag)"},
      {27, "UnsupportedOp27", Handling::kDirect, CALL(f.facade.UnsupportedOp27(&f.flag)), "UnsupportedOp27(flag)"},
      {28, "UnsupportedOp28", Handling::kDirect, CALL(f.facade.UnsupportedOp28(&f.flag)), "UnsupportedOp28(flag)"},
      {29, "StartHosting", Handling::kQueued, CALL(f.facade.StartHosting(&f.settingsFiller, &f.sessionListener)),
       "StartHosting(settings(Arena), " + sl + ")", 0, 0},
      {30, "JoinSession", Handling::kGatedQueued, CALL(f.facade.JoinSession(&f.session, 0, &f.sessionListener)),
       "JoinSession(session, 0, " + sl + ")", 0, 0},
      {31, "CreateLocalSessionInfo", Handling::kGatedQueued,
       CALL(f.facade.CreateLocalSessionInfo(0, 8, &f.sessionListener)), "CreateLocalSessionInfo(0, 8, " + sl + ")", 0,
       0},
      {32, "SetSessionMaxPlayers", Handling::kQueued,
       CALL(f.facade.SetSessionMaxPlayers(&f.session, 6, 2, &f.sessionListener)),
       "SetSessionMaxPlayers(session, 6, 2, " + sl + ")", 0, 0},
      {33, "UnsupportedOp33", Handling::kQueued,
       CALL(f.facade.UnsupportedOp33(&f.session, 1, 2, 3, &f.sessionListener)),
       "UnsupportedOp33(session, 1, 2, 3, " + sl + ")", 0, 0},
      {34, "CreateSession", Handling::kQueued, CALL(f.facade.CreateSession(&f.settingsFiller, &f.sessionListener)),
       "CreateSession(settings(Arena), " + sl + ")", 0, 0},
      {35, "JoinSearchResult", Handling::kQueued,
       CALL(f.facade.JoinSearchResult(&f.settingsFiller, &f.sessionListener)),
       "JoinSearchResult(settings(Arena), " + sl + ")", 0, 0},
      {36, "SearchSessions", Handling::kQueued, CALL(f.facade.SearchSessions(&g_filters, &f.sessionListener)),
       "SearchSessions(filters(2), " + sl + ")", 1, 0},
      {37, "SearchLanSessions", Handling::kQueued, CALL(f.facade.SearchLanSessions(5, &f.sessionListener)),
       "SearchLanSessions(" + sl + ")", 1, 0},
      {38, "ResetSessionSearch", Handling::kQueued, CALL(f.facade.ResetSessionSearch(&f.sessionListener)),
       "ResetSessionSearch(0, " + sl + ")", 1, 0},
      {39, "UnsupportedOp39", Handling::kDirect, CALL(f.facade.UnsupportedOp39(&f.flag)), "UnsupportedOp39(flag)"},
      {40, "SearchSessionsByName", Handling::kQueued,
       CALL(f.facade.SearchSessionsByName(1, u"lobby", 8, &f.sessionListener)),
       "SearchSessionsByName(1, u\"lobby\", 8, " + sl + ")", 1, 0},
      {41, "EncodeSessionAddress", Handling::kDirect, CALL(f.facade.EncodeSessionAddress(&f.session, f.MessageWriter())),
       "EncodeSessionAddress(session, writer)"},
      {42, "WriteSessionAddress", Handling::kDirect, CALL(f.facade.WriteSessionAddress(&f.session, f.MessageWriter())),
       "WriteSessionAddress(session, writer)"},
      {43, "QuerySessionDetails", Handling::kQueued, CALL(f.facade.QuerySessionDetails(&g_source, &f.sessionListener)),
       "QuerySessionDetails(message, " + sl + ")", 0, 0,
       [](FacadeFixture& f) { f.Name(g_source.GetAddressMessage(), "message"); }},
      {44, "RefreshSessionInfo", Handling::kGatedQueued,
       CALL(f.facade.RefreshSessionInfo(0, &f.session, &f.sessionListener)),
       "RefreshSessionInfo(0, session, " + sl + ")", 0, 0},
      {45, "SendSessionChat", Handling::kDirect, CALL(f.facade.SendSessionChat(&f.session, u"hi", u"all")),
       "SendSessionChat(session, u\"hi\", u\"all\")"},
      {46, "SetChatListener", Handling::kDirect, CALL(f.facade.SetChatListener(&f.sessionListener)),
       "SetChatListener(" + sl + ")"},
      {47, "SetAvatarListener", Handling::kDirect, CALL(f.facade.SetAvatarListener(&f.friendsListener)),
       "SetAvatarListener(friends)"},
      {48, "GetSessionName", Handling::kDirect, CALL(f.facade.GetSessionName(&f.session, f.text16, 64)),
       "GetSessionName(session, text16, 64)"},
      {49, "GetSessionVersion", Handling::kDirect, CALL(f.facade.GetSessionVersion(&f.session, f.text16, 64)),
       "GetSessionVersion(session, text16, 64)"},
      {50, "GetSessionMaxPlayers", Handling::kDirect, CALL(f.facade.GetSessionMaxPlayers(&f.session, &f.byte)),
       "GetSessionMaxPlayers(session, byte)"},
      {51, "GetSessionPlayerCount", Handling::kDirect, CALL(f.facade.GetSessionPlayerCount(&f.session, &f.byte)),
       "GetSessionPlayerCount(session, byte)"},
      {52, "GetSessionPing", Handling::kDirect, CALL(f.facade.GetSessionPing(&f.session, &f.word16)),
       "GetSessionPing(session, word16)"},
      {53, "GetSessionQueryPing", Handling::kDirect, CALL(f.facade.GetSessionQueryPing(&f.session, &f.word16)),
       "GetSessionQueryPing(session, word16)"},
      {54, "IsSessionPasswordProtected", Handling::kDirect,
       CALL(f.facade.IsSessionPasswordProtected(&f.session, &f.flag)), "IsSessionPasswordProtected(session, flag)"},
      {55, "GetSessionPrivateAddress", Handling::kDirect,
       CALL(f.facade.GetSessionPrivateAddress(&f.session, f.text8, 64)), "GetSessionPrivateAddress(session, text8, 64)"},
      {56, "GetSessionPublicAddress", Handling::kDirect, CALL(f.facade.GetSessionPublicAddress(&f.session, f.text8, 64)),
       "GetSessionPublicAddress(session, text8, 64)"},
      {57, "GetSessionReachableAddress", Handling::kDirect,
       CALL(f.facade.GetSessionReachableAddress(&f.session, f.text8, 64)),
       "GetSessionReachableAddress(session, text8, 64)"},
      {58, "GetSessionId", Handling::kDirect, CALL(f.facade.GetSessionId(&f.session, &f.onlineIdOut)),
       "GetSessionId(session, idOut)"},
      {59, "GetSessionIdChecked", Handling::kDirect, CALL(f.facade.GetSessionIdChecked(&f.session, &f.onlineIdOut)),
       "GetSessionIdChecked(session, idOut)"},
      {60, "SetSessionProperty", Handling::kQueued,
       CALL(f.facade.SetSessionProperty(&f.session, SessionProperty{"PRP_Mode", 3})),
       "SetSessionProperty(session, prop(PRP_Mode=3))", 0, 0},
      {61, "GetSessionPropertyDirect", Handling::kDirect,
       CALL(f.facade.GetSessionPropertyDirect(&f.session, &f.property)), "GetSessionPropertyDirect(session, propertyOut)"},
      {62, "GetSessionProperty", Handling::kDirect, CALL(f.facade.GetSessionProperty(&f.session, &f.property)),
       "GetSessionProperty(session, propertyOut)"},
      {63, "UnsupportedOp63", Handling::kDirect, CALL(f.facade.UnsupportedOp63(4)), "UnsupportedOp63(4)"},
      {64, "UnsupportedOp64", Handling::kDirect, CALL(f.facade.UnsupportedOp64(4, 5)), "UnsupportedOp64(4, 5)"},
      {65, "UnsupportedOp65", Handling::kDirect, CALL(f.facade.UnsupportedOp65(4, 5)), "UnsupportedOp65(4, 5)"},
      {66, "ReleaseSessionInfo", Handling::kDirect, CALL(f.facade.ReleaseSessionInfo(&f.session)),
       "ReleaseSessionInfo(session)"},
      {67, "SetProviderContext", Handling::kDirect, CALL(f.facade.SetProviderContext(9)), "SetProviderContext(9)"},
      {68, "GetProviderContext", Handling::kDirect, CALL(f.facade.GetProviderContext(&f.word)),
       "GetProviderContext(word)"},
      {69, "AddLocalUserToSession", Handling::kGatedQueued,
       CALL(f.facade.AddLocalUserToSession(&f.session, 0, 7, &f.sessionListener)),
       "RequestAuthTicket(session, 0, 7, " + sl + ")", 0, 0, nullptr,
       [](FacadeFixture& f, int) { EXPECT_TRUE(f.core.GetTalkers().HasLocalTalker()); }},
      {70, "AddRemotePlayerToSession", Handling::kQueued,
       CALL(f.facade.AddRemotePlayerToSession(&f.session, kP, 0, 3, 4, &f.sessionListener)),
       "SetPlayedWith(session, " + P + ", 3, 4, " + sl + ")", 0, 0, nullptr,
       [](FacadeFixture& f, int) { EXPECT_EQ(f.core.GetTalkers().GetRemoteTalkerCount(), 1u); }},
      {71, "RemoveLocalUserFromSession", Handling::kGatedQueued,
       CALL(f.facade.RemoveLocalUserFromSession(&f.session, 0, &f.sessionListener)),
       "EndPlayerAuth(session, 0, " + sl + ")", 0, 0,
       [](FacadeFixture& f) { f.core.GetTalkers().AddLocalUserToSession(&f.session, 0); },
       [](FacadeFixture& f, int) { EXPECT_FALSE(f.core.GetTalkers().HasLocalTalker()); }},
      {72, "RemoveRemotePlayerFromSession", Handling::kQueued,
       CALL(f.facade.RemoveRemotePlayerFromSession(&f.session, kP, &f.sessionListener)),
       "RemoveRemotePlayer(session, " + P + ", " + sl + ")", 0, 0},
      {73, "UnsupportedOp73", Handling::kQueued, CALL(f.facade.UnsupportedOp73(1, kData, 2, 2)),
       "UnsupportedOp73(1, bytes(0102), 2, 2)", 0, 0},
      {74, "QueueProviderRequest74", Handling::kQueued, CALL(f.facade.QueueProviderRequest74(3, &f.sessionListener)),
       "QueueProviderRequest74(3, " + sl + ")", 0, 0},
      {75, "QueueProviderRequest75", Handling::kQueued, CALL(f.facade.QueueProviderRequest75(3, &f.sessionListener)),
       "QueueProviderRequest75(3, " + sl + ")", 0, 0},
      {76, "LeaveSession", Handling::kDirect, CALL(f.facade.LeaveSession(&f.session)), "LeaveSession(session)"},
      {77, "EndSession", Handling::kQueued, CALL(f.facade.EndSession(&f.session, &f.sessionListener)),
       "EndSession(session, " + sl + ")", 0, 0},
      {78, "UnsupportedOp78", Handling::kDirect, VCALL(f.facade.UnsupportedOp78(&f.flag)), "UnsupportedOp78(flag)"},
      {79, "UnsupportedOp79", Handling::kQueued, CALL(f.facade.UnsupportedOp79(&f.session, 2, &f.sessionListener)),
       "UnsupportedOp79(session, 2, " + sl + ")", 0, 0},
      {80, "UnsupportedOp80", Handling::kQueued,
       CALL(f.facade.UnsupportedOp80(&f.session, 2, kData, 2, &f.sessionListener)),
       "UnsupportedOp80(session, 2, bytes(0102), 2, " + sl + ")", 0, 0},
      {81, "UnsupportedOp81", Handling::kDirect, VCALL(f.facade.UnsupportedOp81(&f.flag)), "UnsupportedOp81(flag)"},
      {82, "UnsupportedOp82", Handling::kGatedDirect, CALL(f.facade.UnsupportedOp82(0, kP)),
       "UnsupportedOp82(" + P + ", 0)"},
      {83, "UnsupportedOp83", Handling::kDirect, VCALL(f.facade.UnsupportedOp83(&f.flag)), "UnsupportedOp83(flag)"},
      {84, "ShowPlayerProfile", Handling::kGatedDirect, CALL(f.facade.ShowPlayerProfile(0, kP)),
       "ShowPlayerProfile(0, " + P + ")"},
      {85, "UnsupportedOp85", Handling::kDirect, VCALL(f.facade.UnsupportedOp85(&f.flag)), "UnsupportedOp85(flag)"},
      {86, "ShowAchievements", Handling::kGatedDirect, CALL(f.facade.ShowAchievements(0)), "ShowAchievements(0)"},
      {87, "UnsupportedOp87", Handling::kDirect, VCALL(f.facade.UnsupportedOp87(&f.flag)), "UnsupportedOp87(flag)"},
      {88, "QueueProviderRequest88", Handling::kQueued,
       CALL(f.facade.QueueProviderRequest88(u"a", u"b", &f.ticketListener)),
       "QueueProviderRequest88(u\"a\", u\"b\", ticket)", 2, 0},
      {89, "QueueProviderRequest89", Handling::kQueued, CALL(f.facade.QueueProviderRequest89(u"a", &f.ticketListener)),
       "QueueProviderRequest89(u\"a\", ticket)", 2, 0},
      {90, "QueueProviderRequest90", Handling::kQueued,
       CALL(f.facade.QueueProviderRequest90(u"a", u"b", &f.ticketListener)),
       "QueueProviderRequest90(u\"a\", u\"b\", ticket)", 2, 0},
      {91, "UnsupportedOp91", Handling::kDirect, VCALL(f.facade.UnsupportedOp91(&f.flag)), "UnsupportedOp91(flag)"},
      {92, "QueueProviderRequest92", Handling::kQueued,
       CALL(f.facade.QueueProviderRequest92(u"a", nullptr, u"c", &f.ticketListener)),
       "QueueProviderRequest92(u\"a\", u\"\", u\"c\", ticket)", 2, 0},
      {93, "UnsupportedOp93", Handling::kDirect, VCALL(f.facade.UnsupportedOp93(&f.flag)), "UnsupportedOp93(flag)"},
      {94, "UnsupportedOp94", Handling::kQueued, CALL(f.facade.UnsupportedOp94(1, 2)), "UnsupportedOp94(1, 2)", 2, 0},
      {95, "UnsupportedOp95", Handling::kDirect, VCALL(f.facade.UnsupportedOp95(&f.flag)), "UnsupportedOp95(flag)"},
      {96, "RequestBackendLoginTicket", Handling::kQueued,
       CALL(f.facade.RequestBackendLoginTicket(&f.ticketListener)), "RequestBackendLoginTicket(ticket)", 2, 0},
      {97, "GetBackendLoginTicket", Handling::kDirect, CALL(f.facade.GetBackendLoginTicket(&f.ticketData, &f.word)),
       "GetBackendLoginTicket(ticketData, word)"},
      {98, "GetLocalPlayerId", Handling::kDirect, CALL(f.facade.GetLocalPlayerId(0, &f.playerOut)),
       "GetLocalPlayerId(0, playerOut)"},
      {99, "GetPlayerName", Handling::kDirect, CALL(f.facade.GetPlayerName(1, &kP, f.text16)),
       "GetPlayerName(1, &" + P + ", text16)"},
      {100, "GetLocalPlayerName", Handling::kGatedDirect, CALL(f.facade.GetLocalPlayerName(0, f.text16)),
       "GetLocalPlayerName(0, text16)"},
      {101, "RequestPlayerName", Handling::kQueued, CALL(f.facade.RequestPlayerName(5, kP, &f.friendsListener)),
       "RequestPlayerName(5, &" + P + ", friends)", 7, 0},
      {102, "GetLocalAccountType", Handling::kDirect, VCALL(f.facade.GetLocalAccountType(0, &f.word)),
       "GetLocalAccountType(0, word)"},
      {103, "GetUserSignInState", Handling::kCore, VCALL(f.facade.GetUserSignInState(0, &f.word)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int) {
         // This is the signed-in answer of the recording provider, which CheckOpen leaves in place
         // for this row alone.
         EXPECT_EQ(f.word, 2u);
         // Exactly one provider call is allowed, and the ASSERT keeps the index below in range.
         ASSERT_EQ(f.provider->Calls().size(), 1u);
         EXPECT_EQ(f.provider->Calls()[0].text, "GetSignInState(0, word)");
       }},
      {104, "GetOnlinePrivileges", Handling::kGatedDirect, CALL(f.facade.GetOnlinePrivileges(0, &f.flag, &f.flag2)),
       "GetOnlinePrivileges(0, flag, flag2)"},
      {105, "IsOnlinePlayAllowed", Handling::kGatedDirect, CALL(f.facade.IsOnlinePlayAllowed(0, &f.flag)),
       "IsOnlinePlayAllowed(0, flag)"},
      {106, "GetChatRestriction", Handling::kGatedDirect, CALL(f.facade.GetChatRestriction(0, &f.word)),
       "GetChatRestriction(0, word)"},
      {107, "ArePlayerIdsEqual", Handling::kDirect, VCALL(f.facade.ArePlayerIdsEqual(kP, kQ, &f.flag)),
       "ArePlayerIdsEqual(" + P + ", " + Q + ", flag)"},
      {108, "IsFriend", Handling::kGatedDirect, CALL(f.facade.IsFriend(0, kP, &f.flag)),
       "IsFriend(0, " + P + ", flag)"},
      {109, "FormatAccountNumber", Handling::kDirect, CALL(f.facade.FormatAccountNumber(&kP, f.text8)),
       "FormatAccountNumber(&" + P + ", text8)"},
      {110, "GetPlayerNameNarrow", Handling::kDirect, CALL(f.facade.GetPlayerNameNarrow(&kP, f.text8)),
       "GetPlayerNameNarrow(&" + P + ", text8)"},
      {111, "SetServiceFlag", Handling::kCore, VCALL(f.facade.SetServiceFlag(true)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int) { EXPECT_TRUE(f.core.GetServiceFlag()); }},
      {112, "GetServiceFlag", Handling::kCore, CALL(f.facade.GetServiceFlag()), "", 0, 0,
       [](FacadeFixture& f) { f.core.ExchangeServiceFlag(true); },
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {113, "SetWatchedPlayers", Handling::kQueued,
       CALL(f.facade.SetWatchedPlayers(0, f.friendRecords, 2, &f.friendsListener)),
       "SetWatchedPlayers(0, friendRecords, 2, friends)", 7, 0},
      {114, "ReleaseWatchedPlayers", Handling::kQueued, CALL(f.facade.ReleaseWatchedPlayers(0)),
       "ReleaseWatchedPlayers(0)", 7, 0},
      {115, "IsAvatarSizeSupported", Handling::kDirect, CALL(f.facade.IsAvatarSizeSupported(1)),
       "IsAvatarSizeSupported(1)"},
      {116, "RequestAvatarImage", Handling::kQueued,
       CALL(f.facade.RequestAvatarImage(3, kP, 4, 5, 1, &f.friendsListener)),
       "RequestAvatarImage(3, &" + P + ", 4, 5, 1, friends)", 7, 0},
      {117, "RequestAvatarImages", Handling::kQueued,
       CALL(f.facade.RequestAvatarImages(3, kPlayers, 2, 0, &f.friendsListener)),
       "RequestAvatarImages(3, [" + P + " " + Q + "], 2, 0, friends)", 7, 0},
      {118, "RequestPlayerInfo", Handling::kQueued, CALL(f.facade.RequestPlayerInfo(kP, &f.friendsListener)),
       "RequestPlayerInfo(&" + P + ", friends)", 7, 0},
      {119, "RequestFriendsList", Handling::kGatedQueued, CALL(f.facade.RequestFriendsList(0, &f.friendsListener)),
       "RequestFriendsList(0, friends)", 7, 0},
      {120, "InviteToSession", Handling::kQueued,
       CALL(f.facade.InviteToSession(0, kP, kQ, u"short", u"long", &f.sessionListener)),
       "InviteToSession(0, &" + P + ", &" + Q + ", u\"short\", u\"long\", " + sl + ")", 0, 0},
      {121, "SetPresenceStatus", Handling::kGatedDirect, CALL(f.facade.SetPresenceStatus(0, &f.presence)),
       "SetPresenceStatus(0, presence)"},
      {122, "ProviderUserOp122", Handling::kGatedDirect, CALL(f.facade.ProviderUserOp122(0, 6)),
       "ProviderUserOp122(0, 6)"},
      {123, "UnsupportedOp123", Handling::kGatedQueued, CALL(f.facade.UnsupportedOp123(0)), "UnsupportedOp123(0)", 7,
       0},
      {124, "UnsupportedOp124", Handling::kDirect, CALL(f.facade.UnsupportedOp124(&f.flag)), "UnsupportedOp124(flag)"},
      {125, "UnsupportedOp125", Handling::kDirect, CALL(f.facade.UnsupportedOp125(4)), "UnsupportedOp125(4)"},
      {126, "UnsupportedOp126", Handling::kDirect, CALL(f.facade.UnsupportedOp126(4)), "UnsupportedOp126(4)"},
      {127, "UnsupportedOp127", Handling::kGatedQueued, CALL(f.facade.UnsupportedOp127(0, 1, 2, 3, 4)),
       "UnsupportedOp127(0, 1, 2, 3, 4)", 3, 0},
      {128, "UnsupportedOp128", Handling::kGatedQueued, CALL(f.facade.UnsupportedOp128(0, 1, 2, 3, 4)),
       "UnsupportedOp128(0, 1, 2, 3, 4)", 3, 0},
      {129, "GetStatsTableCount", Handling::kCore, CALL(f.facade.GetStatsTableCount(&f.word) && f.word == 2), "", 0,
       0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {130, "FindStatsTable", Handling::kCore,
       CALL(f.facade.FindStatsTable("Deaths", &g_stats.entry) && g_stats.entry == &g_stats.entries[1]), "", 0, 0,
       WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {131, "GetStatsTable", Handling::kCore,
       CALL(f.facade.GetStatsTable(1, &g_stats.entry) && g_stats.entry == &g_stats.entries[1]), "", 0, 0, WithStats,
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {132, "CopyStatsLabel", Handling::kCore,
       CALL(f.facade.CopyStatsLabel(&g_stats.source, &g_stats.label) && SameLabel(g_stats.label, g_stats.source)), "",
       0, 0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {133, "GetStatsTableLabel", Handling::kCore,
       CALL(f.facade.GetStatsTableLabel(&g_stats.entries[0], &g_stats.label) &&
            SameLabel(g_stats.label, g_stats.entries[0].label)),
       "", 0, 0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {134, "GetStatsColumnCount", Handling::kCore,
       CALL(f.facade.GetStatsColumnCount(&g_stats.entries[0], &f.word) && f.word == 2), "", 0, 0, WithStats,
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {135, "FindStatsColumn", Handling::kCore,
       CALL(f.facade.FindStatsColumn(&g_stats.entries[0], "Rank", &g_stats.column) &&
            g_stats.column == &g_stats.columns[1]),
       "", 0, 0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {136, "GetStatsColumn", Handling::kCore,
       CALL(f.facade.GetStatsColumn(&g_stats.entries[0], 0, &g_stats.column) && g_stats.column == &g_stats.columns[0]),
       "", 0, 0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {137, "GetStatsColumnValue", Handling::kCore,
       CALL(f.facade.GetStatsColumnValue(&g_stats.columns[0], &f.word) && f.word == 7), "", 0, 0, WithStats,
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {138, "CopyStatsLabel2", Handling::kCore,
       CALL(f.facade.CopyStatsLabel2(&g_stats.source, &g_stats.label) && SameLabel(g_stats.label, g_stats.source)),
       "", 0, 0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {139, "GetStatsColumnLabel", Handling::kCore,
       CALL(f.facade.GetStatsColumnLabel(&g_stats.columns[0], &g_stats.label) &&
            SameLabel(g_stats.label, g_stats.columns[0].label)),
       "", 0, 0, WithStats, [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {140, "GetStatsColumnFlag1", Handling::kCore,
       CALL(f.facade.GetStatsColumnFlag1(&g_stats.columns[0], &f.flag) && f.flag), "", 0, 0, WithStats,
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {141, "GetStatsColumnFlag2", Handling::kCore,
       CALL(f.facade.GetStatsColumnFlag2(&g_stats.columns[0], &f.flag) && !f.flag), "", 0, 0,
       [](FacadeFixture& f) {
         WithStats(f);
         // The flag is preset to true so that the expected false must have been written by the
         // call.
         f.flag = true;
       },
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {142, "WriteLeaderboard", Handling::kQueued,
       [](FacadeFixture& f) -> int {
         // The block, the value and the detail are locals that are gone before the worker pass
         // runs. The expected text can therefore match only if the request took copies of them
         // when it was queued.
         uint8_t block[kLeaderboardBlockBytes] = {'K', 'i', 'l', 'l', 's'};
         OnlineTypedValue value;
         value.type = 2;
         // Together with type 2 this gives the bytes spelled out in valueHex.
         value.value[0] = 5;
         LeaderboardDetail detail;
         std::memset(detail.bytes, 0xab, sizeof(detail.bytes));
         return f.facade.WriteLeaderboard(0, kP, block, 1, &value, &detail, &f.boardListener) ? 1 : 0;
       },
       "WriteLeaderboard(0, \"Kills\", " + P + ", 0, 1, bytes(" + detailHex + "), bytes(" + valueHex + "), board)", 4,
       0},
      {143, "UnsupportedOp143", Handling::kDirect, VCALL(f.facade.UnsupportedOp143(&f.flag)),
       "UnsupportedOp143(flag)"},
      {144, "GetLeaderboardEntryCount", Handling::kQueued,
       CALL(f.facade.GetLeaderboardEntryCount("Kills", &f.boardListener)), "GetLeaderboardEntryCount(\"Kills\", board)",
       4, 0},
      {145, "ReadLeaderboardRange", Handling::kQueued,
       [](FacadeFixture& f) -> int {
         // This array ends with the lambda, before the worker pass, so the request needs its own
         // copy of the pointer list. The column it points to belongs to the fixture and lives on.
         const StatsColumn* columns[1] = {&f.column};
         return f.facade.ReadLeaderboardRange("Kills", 1, 10, 1, columns, &f.boardListener) ? 1 : 0;
       },
       "ReadLeaderboard(\"Kills\", 1, 10, 1, [column], board)", 4, 0},
      {146, "ReadLeaderboardAroundUser", Handling::kQueued,
       [](FacadeFixture& f) -> int {
         // As in the row above, only the list of pointers is short-lived here, not the column.
         const StatsColumn* columns[1] = {&f.column};
         return f.facade.ReadLeaderboardAroundUser("Kills", kP, 5, 1, columns, &f.boardListener) ? 1 : 0;
       },
       "ReadLeaderboardAroundUser(\"Kills\", " + P + ", 5, 1, [column], board)", 4, 0},
      {147, "ReadLeaderboardForUsers", Handling::kQueued,
       [](FacadeFixture& f) -> int {
         // The column list is a local again, while the two players come from a global array and
         // are expected in that order, P before Q.
         const StatsColumn* columns[1] = {&f.column};
         return f.facade.ReadLeaderboardForUsers("Kills", 2, kPlayers, 1, columns, &f.boardListener) ? 1 : 0;
       },
       "ReadLeaderboardForUsers(\"Kills\", 2, [" + P + " " + Q + "], 1, [column], board)", 4, 0},
      {148, "UnsupportedOp148", Handling::kDirect, VCALL(f.facade.UnsupportedOp148(&f.flag)),
       "UnsupportedOp148(flag)"},
      {149, "SetLocalVoiceListener", Handling::kGatedTalkers,
       VCALL(f.facade.SetLocalVoiceListener(0, 0, &f.voiceListener)), "EnableVoicePackets(0)"},
      {150, "RegisterRemoteTalker", Handling::kTalkers, VCALL(f.facade.RegisterRemoteTalker(kP, 5, 1)),
       "RegisterTalker(" + P + ", 0, 5, 1)", 0, 0, WithTalkers},
      {151, "ClearLocalVoiceListener", Handling::kTalkers, VCALL(f.facade.ClearLocalVoiceListener(0, 0)),
       "UnregisterTalker(0)", 0, 0, WithTalkers},
      {152, "UnregisterRemoteTalker", Handling::kTalkers, VCALL(f.facade.UnregisterRemoteTalker(kP, 5, 1)),
       "UnregisterTalkerForUser(" + P + ", 0, 5, 1)", 0, 0, WithTalkers},
      {153, "HasLocalVoiceListener", Handling::kGatedTalkers, VCALL(f.facade.HasLocalVoiceListener(0, 1, &f.flag)),
       "IsVoicePacketsEnabled(0, flag)"},
      {154, "SetVoiceChannel", Handling::kTalkers, VCALL(f.facade.SetVoiceChannel(3, 1)), "SetActiveVoiceUser(3, 1)"},
      {155, "GetVoiceChannel", Handling::kCore, VCALL(f.facade.GetVoiceChannel(9, &f.word)), "", 0, 0, nullptr,
       [](FacadeFixture& f, int) { EXPECT_EQ(f.word, 2u); }},
      {156, "DumpVoiceState", Handling::kCore,
       CALL(std::string(f.facade.DumpVoiceState()).rfind("Local User: 0", 0) == 0), "", 0, 0, WithTalkers,
       [](FacadeFixture&, int result) { EXPECT_EQ(result, 1); }},
      {157, "IsVoiceChatAllowed", Handling::kGatedDirect, CALL(f.facade.IsVoiceChatAllowed(0, &f.flag)),
       "IsVoiceChatAllowed(0, flag)"},
      {158, "StartVoiceRecording", Handling::kGatedDirect, CALL(f.facade.StartVoiceRecording(0)),
       "StartVoiceRecording(0)"},
      {159, "StopVoiceRecording", Handling::kGatedDirect, CALL(f.facade.StopVoiceRecording(0)),
       "StopVoiceRecording(0)"},
      {160, "GetAvailableVoice", Handling::kGatedDirect, CALL(f.facade.GetAvailableVoice(0, &f.word)),
       "GetAvailableVoice(0, word)"},
      {161, "GetVoice", Handling::kGatedDirect, CALL(f.facade.GetVoice(0, f.voiceBuffer, 8, &f.word)),
       "GetVoice(0, voiceBuffer, 8, word)"},
      {162, "SubmitRemoteVoice", Handling::kTalkers, VCALL(f.facade.SubmitRemoteVoice(kP, kData, 2)),
       "SubmitRemoteVoice(" + P + ", 0, bytes(0102), 2)", 0, 0, WithTalkers},
      {163, "SetTalkerListenValue", Handling::kGatedTalkers, VCALL(f.facade.SetTalkerListenValue(0, kP, 1)),
       "SetTalkerEnabled(0, " + P + ", 0, 1)", 0, 0, WithTalkers},
      {164, "SetAllTalkersListenValue", Handling::kTalkers, VCALL(f.facade.SetAllTalkersListenValue(0, 1)),
       "SetTalkerEnabled(0, " + P + ", 0, 1)", 0, 0, WithTalkers},
      {165, "UnsupportedOp165", Handling::kDirect, VCALL(f.facade.UnsupportedOp165(&f.flag)),
       "UnsupportedOp165(flag)"},
      {166, "ProviderUserOp166", Handling::kGatedDirect, CALL(f.facade.ProviderUserOp166(0, kP, &f.flag)),
       "ProviderUserOp166(0, " + P + ", flag)"},
      {167, "SetTalkerMuteA", Handling::kGatedTalkers, VCALL(f.facade.SetTalkerMuteA(0, kP, true)),
       "SetTalkerEnabled(0, " + P + ", 0, 0)", 0, 0, WithTalkers},
      {168, "GetTalkerMuteA", Handling::kGatedTalkers, VCALL(f.facade.GetTalkerMuteA(0, kP, &f.flag)), "", 0, 0,
       WithTalkers, [](FacadeFixture& f, int) { EXPECT_FALSE(f.flag); }},
      {169, "SetTalkerMuteB", Handling::kGatedTalkers, VCALL(f.facade.SetTalkerMuteB(0, kP, true)),
       "SetTalkerEnabled(0, " + P + ", 0, 0)", 0, 0, WithTalkers},
      {170, "GetTalkerMuteB", Handling::kGatedTalkers, VCALL(f.facade.GetTalkerMuteB(0, kP, &f.flag)), "", 0, 0,
       WithTalkers, [](FacadeFixture& f, int) { EXPECT_FALSE(f.flag); }},
      {171, "UnsupportedOp171", Handling::kDirect, VCALL(f.facade.UnsupportedOp171(&f.flag)),
       "UnsupportedOp171(flag)"},
      {172, "EnableLocalVoiceUser", Handling::kDirect, CALL(f.facade.EnableLocalVoiceUser(0, 0, 1)),
       "EnableLocalVoiceUser(0, 0, 1)"},
      {173, "DisableLocalVoiceUser", Handling::kDirect, CALL(f.facade.DisableLocalVoiceUser(0)),
       "DisableLocalVoiceUser(0)"},
      {174, "UnsupportedOp174", Handling::kDirect, VCALL(f.facade.UnsupportedOp174(1)), "UnsupportedOp174(1)"},
      {175, "UnsupportedOp175", Handling::kDirect, VCALL(f.facade.UnsupportedOp175(1, 2, 3)),
       "UnsupportedOp175(1, 2, 3)"},
      {176, "SendP2PPacket", Handling::kGatedDirect, CALL(f.facade.SendP2PPacket(0, kData, 2, 1)),
       "SendVoicePacket(0, bytes(0102), 2, 1)"},
      {177, "UnsupportedOp177", Handling::kDirect, VCALL(f.facade.UnsupportedOp177(&f.flag)),
       "UnsupportedOp177(flag)"},
      {178, "IsLoggedOn", Handling::kDirect, VCALL(f.facade.IsLoggedOn(&f.flag)), "IsLoggedOn(flag)"},
      {179, "GetNatState", Handling::kDirect, VCALL(f.facade.GetNatState(&f.word)), "GetNatState(word)"},
      {180, "QueueProviderRequest180", Handling::kQueued, CALL(f.facade.QueueProviderRequest180(&f.requestListener)),
       "QueueProviderRequest180(request)", 13, 0},
      {181, "UnsupportedOp181", Handling::kDirect, VCALL(f.facade.UnsupportedOp181(&f.flag)),
       "UnsupportedOp181(flag)"},
      {182, "QueueProviderRequest182", Handling::kQueued,
       CALL(f.facade.QueueProviderRequest182(kData, 2, &f.requestListener)),
       "QueueProviderRequest182(bytes(0102), 2, request)", 13, 0},
      {183, "UnsupportedOp183", Handling::kDirect, VCALL(f.facade.UnsupportedOp183(1, 2)), "UnsupportedOp183(1, 2)"},
      {184, "UnsupportedOp184", Handling::kQueued, CALL(f.facade.UnsupportedOp184(1, 2)), "UnsupportedOp184(1, 2)", 11,
       0},
      {185, "UnsupportedOp185", Handling::kDirect, VCALL(f.facade.UnsupportedOp185(&f.flag)),
       "UnsupportedOp185(flag)"},
      {186, "UnsupportedOp186", Handling::kDirect, CALL(f.facade.UnsupportedOp186(&f.word)), "UnsupportedOp186(word)"},
      {187, "UnsupportedOp187", Handling::kQueued, CALL(f.facade.UnsupportedOp187(1, 2)), "UnsupportedOp187(1, 2)", 0,
       0},
      {188, "UnsupportedOp188", Handling::kDirect, VCALL(f.facade.UnsupportedOp188(&f.flag)),
       "UnsupportedOp188(flag)"},
      {189, "ProviderUserOp189", Handling::kGatedDirect, CALL(f.facade.ProviderUserOp189(0)), "ProviderUserOp189(0)"},
      {190, "UnsupportedOp190", Handling::kDirect, VCALL(f.facade.UnsupportedOp190(&f.flag)),
       "UnsupportedOp190(flag)"},
      {191, "ProviderUserOp191", Handling::kGatedDirect, CALL(f.facade.ProviderUserOp191(0)), "ProviderUserOp191(0)"},
      {192, "UnsupportedOp192", Handling::kDirect, VCALL(f.facade.UnsupportedOp192(&f.flag)),
       "UnsupportedOp192(flag)"},
      {193, "ProviderUserOp193", Handling::kGatedDirect, CALL(f.facade.ProviderUserOp193(0)), "ProviderUserOp193(0)"},
      {194, "UnsupportedOp194", Handling::kDirect, VCALL(f.facade.UnsupportedOp194(&f.flag)),
       "UnsupportedOp194(flag)"},
      {195, "ProviderUserOp195", Handling::kGatedDirect, CALL(f.facade.ProviderUserOp195(0)), "ProviderUserOp195(0)"},
  };
}

// This decides two things: whether CheckOpen keeps the user signed in, and whether the row is run
// a second time by CheckRefused. A gated handling that is missing here would be called signed out
// in CheckOpen and fail there.
bool IsGated(Handling handling) {
  return handling == Handling::kGatedDirect || handling == Handling::kGatedQueued ||
         handling == Handling::kGatedTalkers;
}

// Setup comes first and the clearing second, so only what the row's own call does is on record
// afterwards. Requests that setup queued stay pending in the core; row 8 relies on that.
void Prepare(FacadeFixture& f, const Row& row) {
  if (row.setup) row.setup(f);
  f.provider->Clear();
  f.facade.queued.clear();
}

// An ungated row runs with the user signed out too (sign-in state 0), so a gate it should not
// have shows as a missing call; the row that reads the sign-in state keeps its signed-in answer.
void CheckOpen(const Row& row) {
  // Each row gets a fixture of its own, so requests, talkers and flags do not carry over. The
  // global stats object is shared, which is why WithStats resets its outputs.
  FacadeFixture f;
  Prepare(f, row);
  // This comes after Prepare, so setup still runs with the first sign-in state. The name is
  // wrapped in a std::string to compare the characters and not two pointers.
  if (!IsGated(row.handling) && row.name != std::string("GetUserSignInState")) f.provider->signInState = 0;
  const int result = row.call(f);
  switch (row.handling) {
    case Handling::kDirect:
    case Handling::kGatedDirect: {
      // Operations without an answer give kVoid and are judged by their provider call alone.
      if (result != kVoid) {
        EXPECT_EQ(result, 1);
      }
      // The whole record is compared, so an extra call before or after the expected one fails as
      // well as a missing one.
      EXPECT_EQ(f.provider->Texts(), std::vector<std::string>{row.expected});
      // Sequence 0 marks a call made outside a request; the queued branch below expects the
      // opposite.
      for (const auto& call : f.provider->Calls())
        EXPECT_EQ(call.request.sequence, 0u) << "called from a request";
      EXPECT_TRUE(f.facade.queued.empty());
      break;
    }
    case Handling::kQueued:
    case Handling::kGatedQueued: {
      EXPECT_EQ(result, 1);
      // A provider call at this point would mean that the operation ran on the caller's side and
      // did not wait for the worker.
      EXPECT_TRUE(f.provider->Texts().empty()) << "called before the worker ran";
      // This has to be an ASSERT, as the entry is read next. It ends CheckOpen for this row only;
      // the loop over the table goes on.
      ASSERT_EQ(f.facade.queued.size(), 1u);
      EXPECT_EQ(f.facade.queued[0].kind, row.kind);
      EXPECT_EQ(f.facade.queued[0].list, row.list);
      // The facade's record and the core's pending count are checked separately, so a request
      // noted by the one but never handed to the other is noticed.
      EXPECT_EQ(f.Pending(), 1u);
      // The pass runs on the test's own thread, so no waiting is needed and the record is complete
      // when it returns.
      f.core.RunWorkerPass();
      const std::vector<ArgumentRecordingProvider::Call> calls = f.provider->Calls();
      // A pass can make provider calls of its own, such as Update(), so the expected one is
      // searched for and not taken as the only entry.
      const auto found = std::find_if(calls.begin(), calls.end(),
                                      [&](const auto& call) { return call.text == row.expected; });
      // Leaving here on a miss keeps the lines below from reading through the end iterator.
      ASSERT_NE(found, calls.end()) << "provider calls: " << ::testing::PrintToString(f.provider->Texts());
      EXPECT_NE(found->request.sequence, 0u);
      // The list is checked a second time as the provider saw it, so a request that was queued on
      // one list but ran as part of another is caught.
      EXPECT_EQ(found->request.list, row.list);
      break;
    }
    case Handling::kTalkers:
    case Handling::kGatedTalkers: {
      const std::vector<std::string> texts = f.provider->Texts();
      // The mute getters expect no particular provider call and leave this text empty; their check
      // function looks at the flag.
      if (!row.expected.empty()) {
        // Changing one talker may lead to several provider calls, so it is enough that the
        // expected one is among them. Muting is seen here as its opposite: SetTalkerMuteA(0, kP,
        // true) ends in SetTalkerEnabled with a last value of 0.
        EXPECT_NE(std::find(texts.begin(), texts.end(), row.expected), texts.end())
            << "provider calls: " << ::testing::PrintToString(texts);
      }
      EXPECT_TRUE(f.facade.queued.empty());
      break;
    }
    case Handling::kCore:
      // Row 17 queues a request as its proper work and inspects it in its own check, so it must be
      // let through here.
      EXPECT_TRUE(f.facade.queued.empty() || row.position == 8 || row.position == 17);
      break;
  }
  // For queued rows this runs after the worker pass. The talker checks of rows 69 to 71 thus see
  // the state after the call and the request together, not after the call alone.
  if (row.check) row.check(f, result);
}

void CheckRefused(const Row& row) {
  FacadeFixture f;
  Prepare(f, row);
  // The flag is read after setup, because WithTalkers sets it, and before the call, so that it can
  // be compared at the end.
  const bool flagBefore = f.flag;
  // The user is signed out only now, after setup has built what the row needs, so the gate is the
  // one thing that differs from the open run.
  f.provider->signInState = 0;
  const int result = row.call(f);
  if (result != kVoid) {
    // A refusal is told by a false answer; operations that return nothing can be judged only by
    // the checks that follow.
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(f.provider->Texts().empty()) << "called: " << ::testing::PrintToString(f.provider->Texts());
  EXPECT_TRUE(f.facade.queued.empty());
  // The core is asked as well as the facade's record, so a request that slipped in without being
  // noted would still be found.
  EXPECT_EQ(f.Pending(), 0u);
  // A refused query answers false (HasLocalVoiceListener) or leaves the output (the mute flags).
  if (row.position == 153) {
    EXPECT_FALSE(f.flag);
  }
  if (row.position == 168 || row.position == 170) {
    // WithTalkers made the flag true, and the open run of the same row expects false, so an
    // unchanged flag shows that the query was never carried out.
    EXPECT_EQ(f.flag, flagBefore);
  }
}

TEST(FacadeTable, EveryPositionHasItsHandling) {
  const std::vector<Row> rows = Table();
  // Positions 0 to 195 make 196 rows. Without this check, rows missing at the end would go
  // unnoticed, since the loop only tests the rows it finds.
  ASSERT_EQ(rows.size(), 196u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // This stops the whole test, because after a gap the remaining rows would each be off by one.
    ASSERT_EQ(row.position, static_cast<int>(i)) << "the table skips or repeats a position near " << row.name;
    // The helpers serve all the rows, so a failure inside them could not be placed without the
    // position and name given here.
    SCOPED_TRACE(std::to_string(row.position) + " " + row.name);
    CheckOpen(row);
    // A failed ASSERT in CheckOpen returns only from that function, so a gated row still gets its
    // refusal check.
    if (IsGated(row.handling)) CheckRefused(row);
  }
}

}  // namespace
}  // namespace qv::test
