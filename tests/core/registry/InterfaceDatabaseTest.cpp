/*
 * Tests the database that maps interface names to implementations and to the holders waiting for
 * them, and the registry that hands a local database over to a master. An entry keeps its
 * implementations sorted by class name and marks one as current: the newest added, or after the
 * current one is removed, the first in the list. Most rules are checked by a table of short
 * scripts, each compared with a text form of the database, the holders' values and the calls they
 * received. Further tests cover the pointer array, the search among many names, merging, and the
 * life of the registry's databases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "engine/core/registry/InterfaceDatabase.h"
#include "tests/core/registry/RegistryFakes.h"

namespace qv::test {
namespace {

enum class Op { AddImplementation, RemoveImplementation, AddHolder, RemoveHolder };

struct Step {
  Op op;
  const char* who;   // implementation or holder label
  const char* name;  // interface name (a holder's name when it is first seen)
};

struct SequenceCase {
  const char* what;
  std::vector<Step> steps;
  // Entries come in name order as name[implementations]{holders}, with * after the current
  // implementation; the braces are left out when there are no holders. In the other two texts "-"
  // stands for null.
  const char* database;  // DescribeDatabase afterwards
  const char* holders;   // every holder's value afterwards, by label
  const char* calls;     // every Set/Clear the holders saw, in order
};

Step Add(const char* implementation, const char* name) {
  return {Op::AddImplementation, implementation, name};
}
Step Remove(const char* implementation, const char* name) {
  return {Op::RemoveImplementation, implementation, name};
}
Step Hold(const char* holder, const char* name) { return {Op::AddHolder, holder, name}; }
Step Drop(const char* holder, const char* name) { return {Op::RemoveHolder, holder, name}; }

// Alpha and Alpha2 share a class name.
FakeImplementation g_alpha("Alpha", "CAlpha");
FakeImplementation g_alpha2("Alpha2", "CAlpha");
FakeImplementation g_mike("Mike", "CMike");
FakeImplementation g_zulu("Zulu", "CZulu");

// Gives null for an unknown label, so a misspelled label in a row reaches the database as a null
// pointer and is not reported here.
IBaseInterface* Implementation(const std::string& label) {
  for (FakeImplementation* implementation : {&g_alpha, &g_alpha2, &g_mike, &g_zulu}) {
    if (label == implementation->Label()) return implementation;
  }
  return nullptr;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SequenceCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SequenceCase& sequence, std::ostream* out) { *out << sequence.what; }

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTest, LeavesTheDatabaseAndHoldersAsExpected) {
  const SequenceCase& sequence = GetParam();
  std::string calls;
  // Declared after calls, so the holders, which were given a pointer to that string, are destroyed
  // before it.
  std::map<std::string, std::unique_ptr<RecordingHolder>> holders;
  auto* database = new CInterfaceDatabase;
  for (const Step& step : sequence.steps) {
    // The lookup also adds an empty slot for the label of an implementation, which is why the loop
    // over the holders below skips null entries.
    std::unique_ptr<RecordingHolder>& holder = holders[step.who];
    switch (step.op) {
      case Op::AddImplementation:
        database->AddImplementation(Implementation(step.who), step.name);
        break;
      case Op::RemoveImplementation:
        database->RemoveImplementation(Implementation(step.who), step.name);
        break;
      case Op::AddHolder:
      case Op::RemoveHolder:
        // A holder is made the first time its label appears, even if that step is a removal. That
        // is how a row can drop a holder that was never added; it then shows up as "h1=-".
        if (!holder) holder = std::make_unique<RecordingHolder>(step.who, step.name, &calls);
        if (step.op == Op::AddHolder) {
          database->AddHolder(holder.get());
        } else {
          database->RemoveHolder(holder.get());
        }
        break;
    }
  }
  std::string values;
  // The map is ordered by label, so the text does not depend on the order of the steps.
  for (const auto& [label, holder] : holders) {
    if (!holder) continue;
    if (!values.empty()) values += ' ';
    values += label + '=' + LabelOf(holder->Get());
  }
  EXPECT_EQ(DescribeDatabase(*database), sequence.database);
  EXPECT_EQ(values, sequence.holders);
  EXPECT_EQ(calls, sequence.calls);
  EXPECT_EQ(database->IsEmpty(), database->GetEntryCount() == 0);
  // Holders may still be registered here, as h0 is in the first row. They are destroyed only after
  // the database, when the map goes out of scope.
  DestroyInterfaceDatabase(database);
}

// In the third row each of the three additions reaches h1 and then h0, which gives six calls.
// Removing Alpha leaves [Mike Zulu], so Mike becomes current and both holders are told again,
// eight calls in all. In the row that drops h0 from {h0 h1 h2}, the last holder fills the gap and
// the list reads {h2 h1}; h0 gets no clearing call and keeps Alpha.
const SequenceCase kSequences[] = {
    {"the newest registration is current although its class name sorts first",
     {Hold("h0", "IFoo"), Add("Zulu", "IFoo"), Add("Alpha", "IFoo")},
     "IFoo[Alpha* Zulu]{h0}",
     "h0=Alpha",
     "h0=Zulu h0=Alpha"},
    {"the newest registration is current although its class name sorts last; a later holder gets it",
     {Add("Alpha", "IFoo"), Add("Zulu", "IFoo"), Hold("h0", "IFoo")},
     "IFoo[Alpha Zulu*]{h0}",
     "h0=Zulu",
     "h0=Zulu"},
    {"removing the current one hands over to the lowest class name, every holder follows, last first",
     {Hold("h0", "IFoo"), Hold("h1", "IFoo"), Add("Mike", "IFoo"), Add("Zulu", "IFoo"), Add("Alpha", "IFoo"),
      Remove("Alpha", "IFoo")},
     "IFoo[Mike* Zulu]{h0 h1}",
     "h0=Mike h1=Mike",
     "h1=Mike h0=Mike h1=Zulu h0=Zulu h1=Alpha h0=Alpha h1=Mike h0=Mike"},
    {"removing the newest one with the highest class name also hands over to the lowest",
     {Add("Mike", "IFoo"), Add("Alpha", "IFoo"), Add("Zulu", "IFoo"), Hold("h0", "IFoo"),
      Remove("Zulu", "IFoo")},
     "IFoo[Alpha* Mike]{h0}",
     "h0=Alpha",
     "h0=Zulu h0=Alpha"},
    {"equal class names keep their order of arrival",
     {Add("Alpha2", "IFoo"), Add("Alpha", "IFoo"), Add("Zulu", "IFoo"), Hold("h0", "IFoo"),
      Remove("Zulu", "IFoo")},
     "IFoo[Alpha2* Alpha]{h0}",
     "h0=Alpha2",
     "h0=Zulu h0=Alpha2"},
    {"removing an implementation that is not current changes nothing",
     {Hold("h0", "IFoo"), Add("Alpha", "IFoo"), Add("Zulu", "IFoo"), Remove("Alpha", "IFoo")},
     "IFoo[Zulu*]{h0}",
     "h0=Zulu",
     "h0=Alpha h0=Zulu"},
    {"removing the last implementation clears every holder, last first; the entry stays for them",
     {Hold("h0", "IFoo"), Hold("h1", "IFoo"), Add("Alpha", "IFoo"), Remove("Alpha", "IFoo")},
     "IFoo[]{h0 h1}",
     "h0=- h1=-",
     "h1=Alpha h0=Alpha h1=- h0=-"},
    {"removing the last holder as well deletes the entry",
     {Hold("h0", "IFoo"), Add("Alpha", "IFoo"), Remove("Alpha", "IFoo"), Drop("h0", "IFoo")},
     "",
     "h0=-",
     "h0=Alpha h0=-"},
    {"an entry with implementations outlives its holders; the holders keep their cached value",
     {Hold("h0", "IFoo"), Hold("h1", "IFoo"), Hold("h2", "IFoo"), Add("Alpha", "IFoo"), Drop("h0", "IFoo")},
     "IFoo[Alpha*]{h2 h1}",
     "h0=Alpha h1=Alpha h2=Alpha",
     "h2=Alpha h1=Alpha h0=Alpha"},
    {"a holder whose name has no implementation stays null",
     {Hold("h0", "IBar"), Add("Alpha", "IFoo"), Add("Zulu", "IBaz")},
     "IBar[]{h0} IBaz[Zulu*] IFoo[Alpha*]",
     "h0=-",
     ""},
    {"unregistering an unknown name, an unheld implementation or holder, or a name in other case "
     "changes nothing",
     {Hold("h0", "IFoo"), Add("Alpha", "IFoo"), Remove("Alpha", "INope"), Remove("Zulu", "IFoo"),
      Remove("Alpha", "ifoo"), Drop("h1", "IFoo"), Drop("h2", "INope")},
     "IFoo[Alpha*]{h0}",
     "h0=Alpha h1=- h2=-",
     "h0=Alpha"},
    {"names that differ in case are different entries, in byte order",
     {Add("Alpha", "ifoo"), Add("Zulu", "IFoo"), Hold("h0", "ifoo")},
     "IFoo[Zulu*] ifoo[Alpha*]{h0}",
     "h0=Alpha",
     "h0=Alpha"},
    {"one implementation under two names is removed from one only",
     {Add("Alpha", "IFoo"), Add("Alpha", "IBar"), Remove("Alpha", "IFoo")},
     "IBar[Alpha*]",
     "",
     ""},
    {"a null name sorts before every other",
     {Add("Zulu", "IFoo"), Add("Alpha", nullptr), Add("Mike", "")},
     "(null)[Alpha*] [Mike*] IFoo[Zulu*]",
     "",
     ""},
};

// The cases are named by index because GoogleTest allows only letters, digits and underscores in
// such names, and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(Sequences, SequenceTest, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST(InterfacePtrArray, StartsWithOneSlotAndDoublesWhenFull) {
  TInterfacePtrArray<IBaseInterface> array;
  EXPECT_EQ(array.Capacity(), 0);
  // One value for each append: the fifth item no longer fits in 4 slots and makes it 8, the ninth
  // makes it 16.
  const int32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (int32_t capacity : expected) {
    ASSERT_TRUE(array.Append(&g_alpha));
    EXPECT_EQ(array.Capacity(), capacity);
  }
  ASSERT_TRUE(array.InsertAt(0, &g_zulu));
  // The array now holds eleven items: Zulu at 0, Mike at 5 and Alpha everywhere else.
  ASSERT_TRUE(array.InsertAt(5, &g_mike));
  EXPECT_EQ(array[0], &g_zulu);
  EXPECT_EQ(array[5], &g_mike);
  EXPECT_EQ(array.Count(), 11u);
  // Mike stays at 5 here, because only the last item moves. The RemoveAt that follows shifts
  // everything down by one and puts Mike at 4.
  array.RemoveSwap(0);  // the last item fills the hole
  EXPECT_EQ(array[0], &g_alpha);
  EXPECT_EQ(array.IndexOf(&g_mike), 5);
  array.RemoveAt(0);  // order kept
  EXPECT_EQ(array.IndexOf(&g_mike), 4);
  EXPECT_EQ(array.IndexOf(&g_zulu), -1);
}

// Enough entries for the binary search to run (it stops at six candidates or fewer), inserted in
// scrambled order; every name is found at its sorted place and names between them are not.
TEST(InterfaceDatabase, FindsEveryEntryAmongManyAndKeepsThemSorted) {
  // With six candidates as the limit, 1 and 6 are searched without halving, 7 is the first size
  // that needs it, and 13 and 64 take more rounds.
  for (int total : {1, 6, 7, 13, 64}) {
    std::vector<std::string> names;
    // The numbers run from 100 to at most 226, always three digits, so byte order is the same as
    // numeric order and index i is the sorted place. Using even numbers leaves 101 + 2i free as a
    // name that lies just after entry i and must not be found.
    for (int i = 0; i < total; ++i) names.push_back("I" + std::to_string(100 + i * 2) + ".Default");
    std::vector<std::string> scrambled = names;
    // Seeded with the size, so a failure comes back with the same order on the next run.
    std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(static_cast<unsigned>(total)));
    auto* database = new CInterfaceDatabase;
    for (const std::string& name : scrambled) database->AddImplementation(&g_alpha, name.c_str());
    ASSERT_EQ(database->GetEntryCount(), static_cast<uint32_t>(total));
    for (int i = 0; i < total; ++i) {
      SCOPED_TRACE(names[static_cast<size_t>(i)]);
      EXPECT_STREQ(database->GetEntry(static_cast<uint32_t>(i))->GetName(),
                   names[static_cast<size_t>(i)].c_str());
      EXPECT_EQ(database->FindEntryIndex(names[static_cast<size_t>(i)].c_str()), i);
      const std::string between = "I" + std::to_string(101 + i * 2) + ".Default";
      EXPECT_EQ(database->FindEntryIndex(between.c_str()), -1);
    }
    // One name before all entries, a null name, and one after all entries: the ends of the search
    // range.
    EXPECT_EQ(database->FindEntryIndex("I000"), -1);
    EXPECT_EQ(database->FindEntryIndex(nullptr), -1);
    EXPECT_EQ(database->FindEntryIndex("Z"), -1);
    // Each entry has a single implementation and no holder, so removing that implementation
    // deletes the entry as well.
    for (const std::string& name : names) database->RemoveImplementation(&g_alpha, name.c_str());
    EXPECT_TRUE(database->IsEmpty());
    DestroyInterfaceDatabase(database);
  }
}

// Entries last first; within one, holders last first, then implementations last first, so the
// implementation that was first (lowest class name) in the merged database ends up current.
TEST(InterfaceDatabase, MergeMovesEverythingInTheDesignedOrder) {
  std::string calls;
  auto* master = new CInterfaceDatabase;
  auto* local = new CInterfaceDatabase;
  RecordingHolder m0("m0", "IFoo", &calls);
  RecordingHolder l0("l0", "IFoo", &calls);
  RecordingHolder l1("l1", "IFoo", &calls);
  RecordingHolder l2("l2", "IBar", &calls);
  master->AddImplementation(&g_mike, "IFoo");
  master->AddHolder(&m0);
  local->AddImplementation(&g_alpha, "IFoo");
  local->AddImplementation(&g_zulu, "IFoo");
  local->AddHolder(&l0);
  local->AddHolder(&l1);
  local->AddHolder(&l2);
  local->AddImplementation(&g_alpha, "IBaz");
  ASSERT_EQ(DescribeDatabase(*local), "IBar[]{l2} IBaz[Alpha*] IFoo[Alpha Zulu*]{l0 l1}");
  // Drops the calls made while setting up, so the text compared below holds only those of the
  // merge.
  calls.clear();

  master->MergeFrom(local);

  // The local holders were l0, l1 and join last first, so they follow m0 as l1, l0. The
  // implementations are sorted in by class name, CAlpha, CMike, CZulu, whatever their order of
  // arrival; only the mark for the current one depends on that order.
  EXPECT_EQ(DescribeDatabase(*master), "IBar[]{l2} IBaz[Alpha*] IFoo[Alpha* Mike Zulu]{m0 l1 l0}");
  EXPECT_EQ(calls,
            "l1=Mike l0=Mike "              // holders join, last first, and see Mike at once
            "l0=Zulu l1=Zulu m0=Zulu "      // Zulu (last) comes in first...
            "l0=Alpha l1=Alpha m0=Alpha");  // ...and Alpha (first) last, so it is current
  // The merge empties the local entries but does not delete them, and the local database itself is
  // left for the caller to destroy.
  EXPECT_EQ(DescribeDatabase(*local), "IBar[] IBaz[] IFoo[]");
  DestroyInterfaceDatabase(local);
  DestroyInterfaceDatabase(nullptr);

  // An entry stays as long as it has a holder or an implementation, so both have to go before the
  // master is empty. Taking out l2 already deletes IBar, which had nothing else.
  master->RemoveHolder(&m0);
  master->RemoveHolder(&l0);
  master->RemoveHolder(&l1);
  master->RemoveHolder(&l2);
  for (const char* name : {"IFoo", "IBaz"}) {
    // Tries every implementation under both names; pairs that were not registered, such as Mike
    // under IBaz, change nothing.
    for (IBaseInterface* implementation :
         {Implementation("Alpha"), Implementation("Mike"), Implementation("Zulu")}) {
      master->RemoveImplementation(implementation, name);
    }
  }
  EXPECT_TRUE(master->IsEmpty());
  DestroyInterfaceDatabase(master);
}

// The hand-over on a registry of its own (the module's root is left alone).
TEST(InterfaceRegistry, SetMasterMergesOnceAndIgnoresNullOrItsOwnLocalDatabase) {
  std::string calls;
  RecordingHolder holder("h0", "IFoo", &calls);
  CInterfaceRegistry registry;
  registry.Register(&g_alpha, "IFoo");
  registry.RegisterHolder(&holder);
  CInterfaceDatabase* local = registry.GetLocal();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(registry.GetCurrent(), local);
  EXPECT_EQ(registry.GetDatabase(), local);

  registry.SetMaster(nullptr);
  registry.SetMaster(local);
  // Neither call may count as the hand-over, or the real master below would be turned away.
  EXPECT_EQ(registry.GetMaster(), nullptr);
  EXPECT_EQ(registry.GetCurrent(), local);

  auto* master = new CInterfaceDatabase;
  master->AddImplementation(&g_zulu, "IFoo");
  registry.SetMaster(master);
  EXPECT_EQ(registry.GetLocal(), nullptr);  // merged, then destroyed
  EXPECT_EQ(registry.GetMaster(), master);
  EXPECT_EQ(registry.GetCurrent(), master);
  EXPECT_EQ(registry.GetDatabase(), master);
  // Alpha came in through the merge, after Zulu was already there, so it is the current one.
  EXPECT_EQ(DescribeDatabase(*master), "IFoo[Alpha* Zulu]{h0}");

  // Only the first master is taken. The second one is not adopted, so the test still has to
  // destroy it.
  auto* second = new CInterfaceDatabase;
  registry.SetMaster(second);
  EXPECT_EQ(registry.GetMaster(), master);
  EXPECT_EQ(registry.GetCurrent(), master);
  DestroyInterfaceDatabase(second);

  // Later registrations land in the master; emptying it destroys it and clears both references.
  registry.Register(&g_mike, "IBar");
  EXPECT_EQ(DescribeDatabase(*master), "IBar[Mike*] IFoo[Alpha* Zulu]{h0}");
  registry.Unregister(&g_mike, "IBar");
  registry.Unregister(&g_alpha, "IFoo");
  EXPECT_EQ(LabelOf(holder.Get()), "Zulu");
  // Called on the database directly. This is still valid because the holder keeps the IFoo entry,
  // and with it the master, alive; the next line removes that holder, and from then on the pointer
  // must not be used.
  master->RemoveImplementation(&g_zulu, "IFoo");
  registry.UnregisterHolder(&holder);
  EXPECT_EQ(registry.GetMaster(), nullptr);
  EXPECT_EQ(registry.GetCurrent(), nullptr);

  // With no current database a registration starts a new local one.
  registry.Register(&g_alpha, "IFoo");
  EXPECT_NE(registry.GetLocal(), nullptr);
  EXPECT_EQ(registry.GetCurrent(), registry.GetLocal());
  // This was the only entry, so the new local database is destroyed along with it and the registry
  // ends with no database at all.
  registry.Unregister(&g_alpha, "IFoo");
  EXPECT_EQ(registry.GetCurrent(), nullptr);
  EXPECT_EQ(registry.GetLocal(), nullptr);
}

}  // namespace
}  // namespace qv::test
