// The leaderboards part alone: boards by name, keep-best and forced uploads, dense ranks, the
// download windows and the detail words.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/online/local/leaderboards/UniverseLeaderboards.h"
#include "tests/online/local/kit/RecordingContext.h"

namespace qv {
namespace {

using test::RecordingContext;
using test::TestUser;

// One downloaded entry: (account, rank, score).
struct Row {
  // The account number is enough to tell users apart here, since TestUser gives every id the same
  // second word.
  uint32_t account;
  int32_t rank;
  int32_t score;
};

// Lets EXPECT_EQ compare whole vectors of rows.
bool operator==(const Row& a, const Row& b) {
  return a.account == b.account && a.rank == b.rank && a.score == b.score;
}
// GoogleTest finds this through the argument's namespace, so it must stay beside Row; without it a
// failed comparison would print the rows as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.account << ", rank " << row.rank << ", " << row.score << "}";
}

class LeaderboardsTest : public ::testing::Test {
 protected:
  void Put(uint32_t account, int32_t score,
           LeaderboardUploadMethod method = LeaderboardUploadMethod::kKeepBest) {
    // A fatal assertion leaves only this helper: the calling test records the failure and goes on.
    ASSERT_TRUE(boards.Upload(TestUser(account), board, method, score, nullptr, 0).success);
  }

  // Every entry of a downloaded set as (account, rank, score).
  std::vector<Row> Rows(const LeaderboardEntriesResult& result, OnlineId reader = TestUser(1)) {
    std::vector<Row> rows;
    for (uint32_t i = 0; i < result.entryCount; ++i) {
      LeaderboardEntry entry;
      // The reader has to be the user who downloaded the set, as anyone else is refused. Tests
      // that download as a user other than 1 must therefore pass that user.
      EXPECT_TRUE(boards.GetEntry(reader, result.entries, i, &entry, nullptr, 0));
      rows.push_back({entry.user.GetAccountNumber(), entry.globalRank, entry.score});
    }
    return rows;
  }

  // Five users: 10 -> 500, 11 -> 400, 12 -> 400 (later), 13 -> 300, 14 -> 100.
  void FillFive() {
    Put(10, 500);
    // The order of these two calls matters. The context's clock stays at 0 in these tests, so the
    // tie at 400 is settled by the order of uploads, which gives 11 rank 2 and 12 rank 3.
    Put(11, 400);
    Put(12, 400);
    Put(13, 300);
    Put(14, 100);
  }

  // These three members depend on their order: the boards are built on the context, and the board
  // handle comes from calling Find on the boards.
  RecordingContext context;
  UniverseLeaderboards boards{context};
  LeaderboardHandle board = boards.Find("Arena");
};

TEST_F(LeaderboardsTest, FindCreatesOnceByNameAndRefusesEmptyOrLongNames) {
  EXPECT_NE(board, 0u);
  EXPECT_EQ(boards.Find("Arena"), board);
  // Names are case-sensitive, so this is a second board.
  const LeaderboardHandle other = boards.Find("arena");
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, board);
  EXPECT_EQ(boards.Find(""), 0u);
  // The longest accepted name is one byte shorter than the constant; a name of exactly that length
  // is refused.
  EXPECT_NE(boards.Find(std::string(kLeaderboardMaxNameBytes - 1, 'x')), 0u);
  EXPECT_EQ(boards.Find(std::string(kLeaderboardMaxNameBytes, 'x')), 0u);
  EXPECT_EQ(boards.GetEntryCount(board), 0);
  // An unknown handle counts as an empty board.
  EXPECT_EQ(boards.GetEntryCount(999), 0);
}

TEST_F(LeaderboardsTest, KeepBestReplacesOnlyWithAHigherScoreAndForceAlways) {
  // The rival's 250 makes rank changes visible: 100 and 50 rank below it, 300 above.
  Put(20, 250);  // a rival ranked among the steps below
  const OnlineId me = TestUser(1);
  using M = LeaderboardUploadMethod;
  struct Step {
    M method;
    int32_t score;
    bool changed;
    int32_t newRank;
    int32_t previousRank;
    // The score the board holds after the step. It can differ from the submitted score that the
    // result echoes: submitting 90 over 100 leaves 100 stored.
    int32_t stored;
  };
  // Each step starts from what the one before left, so they cannot be reordered. The 300 passes
  // the rival and moves the user from rank 2 to 1, which is why the forced 50 after it reports a
  // previous rank of 1.
  const Step steps[] = {
      {M::kKeepBest, 100, true, 2, 0, 100},    // first entry
      {M::kKeepBest, 90, false, 2, 2, 100},    // worse: kept
      {M::kKeepBest, 100, false, 2, 2, 100},   // equal: kept
      {M::kKeepBest, 300, true, 1, 2, 300},    // better: passes the rival
      {M::kForceUpdate, 50, true, 2, 1, 50},   // forced down
      {M::kForceUpdate, 50, false, 2, 2, 50},  // forced, same score
      {M::kKeepBest, -10, false, 2, 2, 50},
  };
  int index = 0;
  for (const Step& step : steps) {
    const LeaderboardScoreUploadedResult result =
        boards.Upload(me, board, step.method, step.score, nullptr, 0);
    EXPECT_TRUE(result.success) << "step " << index;
    EXPECT_EQ(result.board, board);
    EXPECT_EQ(result.score, step.score);
    EXPECT_EQ(result.scoreChanged, step.changed) << "step " << index;
    EXPECT_EQ(result.newGlobalRank, step.newRank) << "step " << index;
    EXPECT_EQ(result.previousGlobalRank, step.previousRank) << "step " << index;
    const OnlineId users[] = {me};
    EXPECT_EQ(Rows(boards.DownloadForUsers(me, board, users, 1)),
              (std::vector<Row>{{1, step.newRank, step.stored}}))
        << "step " << index;
    ++index;
  }
  // Seven uploads by one user still make one entry, next to the rival's.
  EXPECT_EQ(boards.GetEntryCount(board), 2);
}

TEST_F(LeaderboardsTest, RefusedUploadsChangeNothing) {
  const OnlineId me = TestUser(1);
  // Both ways to be refused are tried: a handle that names no board, and a real board with the
  // method kNone.
  EXPECT_FALSE(boards.Upload(me, 999, LeaderboardUploadMethod::kKeepBest, 5, nullptr, 0).success);
  EXPECT_FALSE(boards.Upload(me, board, LeaderboardUploadMethod::kNone, 5, nullptr, 0).success);
  EXPECT_EQ(boards.GetEntryCount(board), 0);
}

TEST_F(LeaderboardsTest, RanksAreDenseWithTiesByUploadTime) {
  FillFive();
  // Forcing the same 400 again moves 11 behind 12, from rank 2 to 3, although the score is the
  // same. Tied users do not share a rank, so 13 follows at 4.
  Put(11, 400, LeaderboardUploadMethod::kForceUpdate);  // a re-upload counts as a new upload time
  EXPECT_EQ(Rows(boards.Download(TestUser(1), board, LeaderboardDataRequest::kGlobal, 1, 5)),
            (std::vector<Row>{{10, 1, 500}, {12, 2, 400}, {11, 3, 400}, {13, 4, 300}, {14, 5, 100}}));
}

TEST_F(LeaderboardsTest, GlobalWindowsAreClippedToTheBoard) {
  FillFive();
  struct Case {
    int32_t first;
    int32_t last;
    std::vector<uint32_t> accounts;
  };
  // Bounds are ranks counted from 1, both included. A first rank of -3 is clipped to 1 and a last
  // rank of 10 to 5, while a reversed window or one past the end is empty. The extreme pair checks
  // that clipping copes with the full int32_t range.
  const Case cases[] = {
      {1, 2, {10, 11}},
      {4, 10, {13, 14}},
      {-3, 1, {10}},
      {3, 3, {12}},
      {4, 2, {}},
      {6, 9, {}},
      {INT32_MIN, INT32_MAX, {10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> accounts;
    for (const Row& row :
         Rows(boards.Download(TestUser(1), board, LeaderboardDataRequest::kGlobal, c.first, c.last)))
      accounts.push_back(row.account);
    EXPECT_EQ(accounts, c.accounts) << c.first << ".." << c.last;
  }
}

TEST_F(LeaderboardsTest, AroundUserWindowsAtTheTopMiddleAndBottom) {
  FillFive();
  struct Case {
    uint32_t user;
    int32_t first;
    int32_t last;
    std::vector<int32_t> ranks;
  };
  // The bounds are added to the user's own rank and then clipped. User 12 at rank 3 with -1..1
  // gets ranks 2 to 4; user 10 at rank 1 with -2..2 asks for -1 to 3 and gets 1 to 3.
  const Case cases[] = {
      {10, -2, 2, {1, 2, 3}},                                                 // top: nothing above rank 1
      {12, -1, 1, {2, 3, 4}}, {14, -2, 2, {3, 4, 5}},                         // bottom
      {14, 0, 0, {5}},        {13, -5, 5, {1, 2, 3, 4, 5}}, {99, -2, 2, {}},  // no entry: nothing around it
  };
  for (const Case& c : cases) {
    std::vector<int32_t> ranks;
    const LeaderboardEntriesResult result =
        boards.Download(TestUser(c.user), board, LeaderboardDataRequest::kGlobalAroundUser, c.first, c.last);
    // Each case downloads as its own user, so the set must be read as that user too.
    for (const Row& row : Rows(result, TestUser(c.user))) ranks.push_back(row.rank);
    EXPECT_EQ(ranks, c.ranks) << "user " << c.user << " " << c.first << ".." << c.last;
  }
}

TEST_F(LeaderboardsTest, ForUsersSkipsUnknownUsersAndAnswersInRankOrder) {
  FillFive();
  // The list holds 14 twice, a user without a score and a default id. The repeat gives one row,
  // the other two give none, and 10 comes before 14 although it is listed later.
  const OnlineId users[] = {TestUser(14), TestUser(77), TestUser(10), TestUser(14), OnlineId{}};
  EXPECT_EQ(Rows(boards.DownloadForUsers(TestUser(1), board, users, 5)),
            (std::vector<Row>{{10, 1, 500}, {14, 5, 100}}));
  EXPECT_EQ(boards.DownloadForUsers(TestUser(1), board, users, 0).entryCount, 0u);
  // For an unknown board even the set handle is 0, so there is no set to read.
  const LeaderboardEntriesResult unknownBoard = boards.DownloadForUsers(TestUser(1), 999, users, 5);
  EXPECT_EQ(unknownBoard.entries, 0u);
  EXPECT_EQ(unknownBoard.entryCount, 0u);
}

TEST_F(LeaderboardsTest, DetailsAreCutAt64WordsOnUploadAndAtMaxDetailsOnRead) {
  std::vector<int32_t> words(70);
  // Word i holds 1000 + i, so each position is recognizable and none equals the -1 filler used
  // below.
  std::iota(words.begin(), words.end(), 1000);
  const OnlineId me = TestUser(1);
  ASSERT_TRUE(boards
                  .Upload(me, board, LeaderboardUploadMethod::kKeepBest, 5, words.data(),
                          static_cast<uint32_t>(words.size()))
                  .success);
  const LeaderboardEntriesResult result = boards.Download(me, board, LeaderboardDataRequest::kGlobal, 1, 1);
  ASSERT_EQ(result.entryCount, 1u);

  struct Case {
    uint32_t maxDetails;
    uint32_t copied;
  };
  // Only 64 of the 70 words were stored, so a limit of 100 still copies 64.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{64, 64}, Case{100, 64}}) {
    // Longer than the largest limit, 100, so a word written past the expected count shows up as a
    // changed -1.
    std::vector<int32_t> out(110, -1);
    LeaderboardEntry entry;
    ASSERT_TRUE(boards.GetEntry(me, result.entries, 0, &entry, out.data(), c.maxDetails));
    // The count tells how many words are stored, whatever limit the reader gave, even 0.
    EXPECT_EQ(entry.detailCount, kLeaderboardMaxDetails);
    for (uint32_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], i < c.copied ? words[i] : -1) << "max " << c.maxDetails << " word " << i;
    }
  }

  // A keep-best upload that is not better keeps the old details too.
  const int32_t fewer[] = {1, 2};
  // The score 4 does not beat the stored 5, so its two words must not replace the 64.
  boards.Upload(me, board, LeaderboardUploadMethod::kKeepBest, 4, fewer, 2);
  LeaderboardEntry entry;
  const LeaderboardEntriesResult again = boards.Download(me, board, LeaderboardDataRequest::kGlobal, 1, 1);
  ASSERT_TRUE(boards.GetEntry(me, again.entries, 0, &entry, nullptr, 0));
  EXPECT_EQ(entry.detailCount, kLeaderboardMaxDetails);
}

TEST_F(LeaderboardsTest, EntrySetsAreSnapshotsReadOnlyByTheirUserAndOnlyTheLastOnesKept) {
  Put(10, 500);
  const OnlineId me = TestUser(1);
  const LeaderboardEntriesResult first = boards.Download(me, board, LeaderboardDataRequest::kGlobal, 1, 1);
  // Changes the live entry after the first set was taken; that set must go on showing 500.
  Put(10, 900);
  LeaderboardEntry entry;
  ASSERT_TRUE(boards.GetEntry(me, first.entries, 0, &entry, nullptr, 0));
  EXPECT_EQ(entry.score, 500);
  EXPECT_FALSE(boards.GetEntry(TestUser(2), first.entries, 0, &entry, nullptr, 0));
  EXPECT_FALSE(boards.GetEntry(me, first.entries, 1, &entry, nullptr, 0));

  LeaderboardEntriesResult last{};
  // Makes as many new sets as are kept, which is just enough to push out the first one whatever
  // the constant's value.
  for (size_t i = 0; i < kLeaderboardKeptEntrySets; ++i) {
    last = boards.Download(me, board, LeaderboardDataRequest::kGlobal, 1, 1);
    EXPECT_NE(last.entries, 0u);
  }
  EXPECT_FALSE(boards.GetEntry(me, first.entries, 0, &entry, nullptr, 0)) << "the oldest set is dropped";
  ASSERT_TRUE(boards.GetEntry(me, last.entries, 0, &entry, nullptr, 0));
  EXPECT_EQ(entry.score, 900);
}

TEST_F(LeaderboardsTest, FriendsRequestsHoldTheUserAndTheNamedFriendsInRankOrder) {
  FillFive();
  // User 99 has no entry and drops out. User 12, who asks, is not in the list but is included
  // anyway, and the rows keep their ranks from the whole board: 2, 3 and 5.
  const std::vector<OnlineId> friends = {TestUser(14), TestUser(99), TestUser(11)};
  EXPECT_EQ(Rows(boards.Download(TestUser(12), board, LeaderboardDataRequest::kFriends, 0, 0, friends),
                 TestUser(12)),
            (std::vector<Row>{{11, 2, 400}, {12, 3, 400}, {14, 5, 100}}));
  // With no friends passed, only the asking user's entry is left.
  EXPECT_EQ(Rows(boards.Download(TestUser(12), board, LeaderboardDataRequest::kFriends, 0, 0), TestUser(12)),
            (std::vector<Row>{{12, 3, 400}}));
  // A kUsers request made through Download yields a real but empty set, although the user and two
  // of the named friends have scores. Lookups by user go through DownloadForUsers.
  const LeaderboardEntriesResult users =
      boards.Download(TestUser(10), board, LeaderboardDataRequest::kUsers, -10, 10, friends);
  EXPECT_NE(users.entries, 0u);
  EXPECT_EQ(users.entryCount, 0u);
}

}  // namespace
}  // namespace qv
