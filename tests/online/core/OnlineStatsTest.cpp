// Lookups in the game module's stats definitions, with hostile indices, pointers and names.
#include <cstring>

#include "tests/online/core/CoreTestKit.h"

namespace qv::test {
namespace {

// Checks the core's stats lookups against a small table whose addresses the tests know. The
// fixture links four entries into one table and gives entry 1 three columns; after
// SetStatsDefinitions, lookups by name or index must return pointers into the fixture itself,
// while labels, values and flags come back as copies. The tests cover good lookups, bad arguments,
// and a core with no table or offered a null one. The fixture points to its own members, so it has
// to stay in place while in use.
struct StatsFixture {
  StatsFixture() {
    std::strcpy(entries[0].name, "alpha");
    std::strcpy(entries[1].name, "beta");
    std::strcpy(entries[2].name, "alpha");  // a later duplicate: the first match wins
    entries[0].label.bytes[0] = 'A';
    // Marks a byte far into the label, so that a copy stopping early, at a string end for example,
    // is noticed.
    entries[0].label.bytes[254] = 0x5A;
    std::strcpy(columns[0].name, "kills");
    std::strcpy(columns[1].name, "score");
    columns[1].value = 7;
    columns[1].flag1 = 1;
    columns[1].label.bytes[254] = 0x77;
    entries[1].columns = columns;
    // Names that fill their fields without a terminator.
    std::memset(entries[3].name, 'x', sizeof(entries[3].name));
    std::memset(columns[2].name, 'y', sizeof(columns[2].name));
    entries[1].columnCount = 3;
    // Counts entry 3 in, as columnCount does column 2, so a search for a missing name has to get
    // past a name field with no terminator.
    table.count = 4;
    table.entries = entries;
  }
  StatsEntry entries[4];
  StatsColumn columns[3];
  StatsDefinitionTable table;
};

TEST(OnlineStats, LookupsAnswerFromTheTableInTableOrder) {
  CoreUnderTest t;
  StatsFixture s;
  COnlineService& core = *t.core;
  ASSERT_TRUE(core.SetStatsDefinitions(&s.table));

  uint32_t count = 0;
  EXPECT_TRUE(core.GetStatsTableCount(&count));
  EXPECT_EQ(count, 4u);
  const StatsEntry* entry = nullptr;
  EXPECT_TRUE(core.FindStatsTable("alpha", &entry));
  EXPECT_EQ(entry, &s.entries[0]);
  // Only the index reaches the second "alpha": by name the search ends at entry 0.
  EXPECT_TRUE(core.GetStatsTable(2, &entry));
  EXPECT_EQ(entry, &s.entries[2]);

  StatsLabel label;
  EXPECT_TRUE(core.GetStatsTableLabel(&s.entries[0], &label));
  EXPECT_EQ(label.bytes[0], 'A');
  EXPECT_EQ(label.bytes[254], 0x5A);  // copied whole

  const StatsColumn* column = nullptr;
  EXPECT_TRUE(core.GetStatsColumnCount(&s.entries[1], &count));
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(core.FindStatsColumn(&s.entries[1], "score", &column));
  EXPECT_EQ(column, &s.columns[1]);
  EXPECT_TRUE(core.GetStatsColumn(&s.entries[1], 0, &column));
  EXPECT_EQ(column, &s.columns[0]);
  uint32_t value = 0;
  EXPECT_TRUE(core.GetStatsColumnValue(&s.columns[1], &value));
  EXPECT_EQ(value, 7u);
  // Both flags start opposite to the expected answer, so a getter that returned true without
  // writing would fail.
  bool flag1 = false;
  bool flag2 = true;
  EXPECT_TRUE(core.GetStatsColumnFlag1(&s.columns[1], &flag1));
  EXPECT_TRUE(core.GetStatsColumnFlag2(&s.columns[1], &flag2));
  EXPECT_TRUE(flag1);
  EXPECT_FALSE(flag2);
  EXPECT_TRUE(core.GetStatsColumnLabel(&s.columns[1], &label));
  EXPECT_EQ(label.bytes[254], 0x77);
}

// Runs each case on its own core and fixture, since some cases spoil the table, and expects the
// call to answer false and the pointer output to keep its starting value.
TEST(OnlineStats, HostileArgumentsAnswerFalseAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<bool(COnlineService&, StatsFixture&, const void** out)> call;
  };
  // Exactly as long as the name fields, so every byte of the field equals the text. A comparison
  // limited to the field size would find a match; the lookup must treat the missing terminator as
  // no match.
  const std::string fieldOfX(sizeof(StatsEntry::name), 'x');
  const std::string fieldOfY(sizeof(StatsColumn::name), 'y');
  const Case cases[] = {
      {"entry index = count",
       [](COnlineService& c, StatsFixture&, const void** out) {
         return c.GetStatsTable(4, reinterpret_cast<const StatsEntry**>(out));
       }},
      {"huge entry index",
       [](COnlineService& c, StatsFixture&, const void** out) {
         // Read as a signed number this is -1, which would pass a plain "index < 4" check.
         return c.GetStatsTable(0xFFFFFFFFu, reinterpret_cast<const StatsEntry**>(out));
       }},
      {"column index = count",
       [](COnlineService& c, StatsFixture& s, const void** out) {
         return c.GetStatsColumn(&s.entries[1], 3, reinterpret_cast<const StatsColumn**>(out));
       }},
      {"huge column index",
       [](COnlineService& c, StatsFixture& s, const void** out) {
         return c.GetStatsColumn(&s.entries[1], 0x80000000u, reinterpret_cast<const StatsColumn**>(out));
       }},
      {"entry without columns claims some",
       [](COnlineService& c, StatsFixture& s, const void** out) {
         // Index 0 is below the claimed count of 5, so a range check alone lets it through and the
         // null column pointer has to stop both calls.
         s.entries[0].columnCount = 5;
         // Joined with ||, the second call runs only after the first answered false, and a true
         // from either fails the case.
         return c.GetStatsColumn(&s.entries[0], 0, reinterpret_cast<const StatsColumn**>(out)) ||
                c.FindStatsColumn(&s.entries[0], "kills", reinterpret_cast<const StatsColumn**>(out));
       }},
      {"table without entries claims some",
       [](COnlineService& c, StatsFixture& s, const void** out) {
         // Changed after SetStatsDefinitions, with the count still 4: the core has to look at the
         // entries pointer at lookup time, not just when the table is set.
         s.table.entries = nullptr;
         return c.GetStatsTable(0, reinterpret_cast<const StatsEntry**>(out)) ||
                c.FindStatsTable("alpha", reinterpret_cast<const StatsEntry**>(out));
       }},
      {"no such name, names compared case-sensitively",
       [](COnlineService& c, StatsFixture& s, const void** out) {
         // The names differ in case, then stop one letter short of "alpha", then run one letter
         // past "score", so a prefix match in either direction fails.
         return c.FindStatsTable("Alpha", reinterpret_cast<const StatsEntry**>(out)) ||
                c.FindStatsTable("alph", reinterpret_cast<const StatsEntry**>(out)) ||
                c.FindStatsColumn(&s.entries[1], "scores", reinterpret_cast<const StatsColumn**>(out));
       }},
      {"an unterminated name field matches nothing",
       [&](COnlineService& c, StatsFixture& s, const void** out) {
         return c.FindStatsTable(fieldOfX.c_str(), reinterpret_cast<const StatsEntry**>(out)) ||
                c.FindStatsColumn(&s.entries[1], fieldOfY.c_str(),
                                  reinterpret_cast<const StatsColumn**>(out));
       }},
      {"null entry, column or name",
       [](COnlineService& c, StatsFixture& s, const void** out) {
         // Valid places to write, so the null input is the sole reason for these calls to refuse.
         uint32_t n = 0;
         bool flag = false;
         StatsLabel label;
         return c.FindStatsTable(nullptr, reinterpret_cast<const StatsEntry**>(out)) ||
                c.FindStatsColumn(nullptr, "score", reinterpret_cast<const StatsColumn**>(out)) ||
                c.FindStatsColumn(&s.entries[1], nullptr, reinterpret_cast<const StatsColumn**>(out)) ||
                c.GetStatsColumn(nullptr, 0, reinterpret_cast<const StatsColumn**>(out)) ||
                c.GetStatsColumnCount(nullptr, &n) || c.GetStatsTableLabel(nullptr, &label) ||
                c.GetStatsColumnValue(nullptr, &n) || c.GetStatsColumnLabel(nullptr, &label) ||
                c.GetStatsColumnFlag1(nullptr, &flag) || c.GetStatsColumnFlag2(nullptr, &flag) ||
                c.CopyStatsLabel(nullptr, &label);
       }},
      {"null outputs",
       [](COnlineService& c, StatsFixture& s, const void**) {
         return c.GetStatsTableCount(nullptr) || c.GetStatsTable(0, nullptr) ||
                c.FindStatsTable("alpha", nullptr) || c.GetStatsColumnCount(&s.entries[1], nullptr) ||
                c.GetStatsColumn(&s.entries[1], 0, nullptr) ||
                c.FindStatsColumn(&s.entries[1], "score", nullptr) ||
                c.GetStatsColumnValue(&s.columns[1], nullptr) ||
                c.GetStatsColumnLabel(&s.columns[1], nullptr) ||
                c.GetStatsColumnFlag1(&s.columns[1], nullptr) ||
                c.GetStatsColumnFlag2(&s.columns[1], nullptr) ||
                c.GetStatsTableLabel(&s.entries[0], nullptr) ||
                c.CopyStatsLabel(&s.entries[0].label, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreUnderTest t;
    StatsFixture s;
    ASSERT_TRUE(t.core->SetStatsDefinitions(&s.table));
    // Not null, so a lookup that clears its output on failure is caught as well.
    const void* untouched = &s;
    const void* out = untouched;
    EXPECT_FALSE(c.call(*t.core, s, &out));
    EXPECT_EQ(out, untouched);
  }
}

TEST(OnlineStats, WithoutATableEveryTableLookupAnswersFalse) {
  CoreUnderTest t;
  // A value the fixture's table would not give, so a write by the refused call shows.
  uint32_t count = 42;
  const StatsEntry* entry = nullptr;
  EXPECT_FALSE(t.core->GetStatsTableCount(&count));
  EXPECT_EQ(count, 42u);
  EXPECT_FALSE(t.core->GetStatsTable(0, &entry));
  EXPECT_FALSE(t.core->FindStatsTable("alpha", &entry));
  EXPECT_EQ(entry, nullptr);

  // Null is refused and keeps the table set before.
  StatsFixture s;
  EXPECT_FALSE(t.core->SetStatsDefinitions(nullptr));
  EXPECT_TRUE(t.core->SetStatsDefinitions(&s.table));
  EXPECT_FALSE(t.core->SetStatsDefinitions(nullptr));
  EXPECT_TRUE(t.core->GetStatsTableCount(&count));
  EXPECT_EQ(count, 4u);
}

}  // namespace
}  // namespace qv::test
