/*
 * Checks which bank set the sound manager makes current and which events it posts on a switch.
 * UseBankSet with true takes a reference and with false gives one back. The choice among the sets
 * in use is made in Update, but giving back the last reference of the last set switches straight
 * away. Posts() filters the recorded back-end calls down to event posts in order, and a numbered
 * name such as "e12" appears there as "PostEvent 1 12".
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/sound/manager/SoundMgrTestSupport.h"

namespace qv::test {
namespace {

// A set whose events are named after it: "e<n>1" enters, "e<n>2" leaves (n = its number).
struct NamedSet {
  std::string name;
  std::string enter;
  std::string leave;
  // The record borrows its name and event pointers from this object, so the NamedSet must outlive
  // the record. A temporary from Set(n) lasts until the end of the full call expression, which
  // covers the UseBankSet call.
  SoundBankSet Record(uint32_t priority) const {
    return SoundBankSet{name.c_str(), priority, enter.c_str(), leave.c_str(), "fallback", "e91", "e92", 1};
  }
};

NamedSet Set(int n) { return {"set" + std::to_string(n), "e" + std::to_string(n) + "1", "e" + std::to_string(n) + "2"}; }

struct Use {
  int set;
  uint32_t priority;
};

struct ChoiceRow {
  const char* what;
  std::vector<Use> uses;
  const char* chosen;
};

class SoundBankSetTest : public SoundMgrTest {
 protected:
  std::vector<std::string> Posts() const {
    std::vector<std::string> posts;
    for (const std::string& call : backend.calls) {
      if (call.rfind("PostEvent ", 0) == 0) posts.push_back(call);
    }
    return posts;
  }
};

TEST_F(SoundBankSetTest, HighestPriorityWinsAndTiesGoToTheLastUsed) {
  const ChoiceRow rows[] = {
      {"higher priority, whatever the order", {{1, 1}, {2, 5}, {3, 3}}, "set2"},
      {"equal priority: the later one", {{1, 2}, {2, 2}}, "set2"},
      {"equal priority: a set used again moves last", {{1, 2}, {2, 2}, {1, 2}}, "set1"},
      {"priorities compare unsigned", {{1, 0x80000000u}, {2, 1}}, "set1"},
  };
  for (const ChoiceRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row gets its own back-end and manager, since sets left in use by an earlier row would
    // compete with this row's priorities.
    FakeSoundBackend rowBackend;
    CSoundMgr rowManager;
    rowManager.SetBackend(&rowBackend);
    ASSERT_EQ(rowManager.Init("EnglishUS"), 0);
    for (const Use& use : row.uses) rowManager.UseBankSet(Set(use.set).Record(use.priority), true);
    rowManager.Update();
    EXPECT_EQ(rowManager.GetCurrentBankSet(), row.chosen);
    rowManager.Term();
  }
}

TEST_F(SoundBankSetTest, SwitchingPostsTheLeaveThenTheEnterEvent) {
  manager.Update();
  EXPECT_TRUE(Posts().empty());  // no sets, no change

  manager.UseBankSet(Set(1).Record(1), true);
  manager.Update();
  manager.Update();  // the same set stays: nothing more is posted
  EXPECT_EQ(Posts(), (std::vector<std::string>{"PostEvent 1 11"}));

  backend.Clear();
  manager.UseBankSet(Set(2).Record(2), true);
  manager.Update();
  EXPECT_EQ(Posts(), (std::vector<std::string>{"PostEvent 1 12", "PostEvent 1 21"}));
  EXPECT_EQ(manager.GetCurrentBankSet(), "set2");
}

TEST_F(SoundBankSetTest, ReleasingTheLastSetSwitchesToItsFallbackAtOnce) {
  const NamedSet set = Set(1);
  const SoundBankSet record = set.Record(1);
  manager.UseBankSet(record, true);
  manager.UseBankSet(record, true);  // a second reference, not a second record
  manager.Update();
  // Drops the post made on entering the set, so the lists below show just what the two releases
  // cause.
  backend.Clear();
  // The count goes from two to one, so the set stays current and nothing is posted.
  manager.UseBankSet(record, false);
  EXPECT_TRUE(Posts().empty());
  manager.UseBankSet(record, false);
  EXPECT_EQ(Posts(), (std::vector<std::string>{"PostEvent 1 12", "PostEvent 1 91"}));
  EXPECT_EQ(manager.GetCurrentBankSet(), "fallback");

  // The fallback's leave event is what the next set's arrival ends.
  backend.Clear();
  manager.UseBankSet(Set(3).Record(1), true);
  manager.Update();
  EXPECT_EQ(Posts(), (std::vector<std::string>{"PostEvent 1 92", "PostEvent 1 31"}));
}

TEST_F(SoundBankSetTest, TheCallersTextsMayGoOnceTheSetIsUsed) {
  char name[] = "set4";
  char enter[] = "e41";
  char leave[] = "e42";
  manager.UseBankSet(SoundBankSet{name, 1, enter, leave, "fallback", "e91", "e92", 1}, true);
  // Overwrites the letters but keeps the terminating zero, so a manager that had kept the pointers
  // would read "xxxx" rather than run off the end.
  std::memset(name, 'x', 4);
  std::memset(enter, 'x', 3);
  std::memset(leave, 'x', 3);
  manager.Update();
  EXPECT_EQ(manager.GetCurrentBankSet(), "set4");
  // Forces a switch away from the first set, which proves that its leave event also survived the
  // overwriting.
  manager.UseBankSet(Set(5).Record(2), true);
  manager.Update();
  EXPECT_EQ(Posts(), (std::vector<std::string>{"PostEvent 1 41", "PostEvent 1 42", "PostEvent 1 51"}));
}

}  // namespace
}  // namespace qv::test
