// Leaderboards through an engine client: each call answers a handle at once and its result only
// inside the pump; puppets fill the board.
#include <gtest/gtest.h>

#include <vector>

#include "engine/online/local/universe/LocalClient.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "tests/online/puppets/LocalPuppet.h"
#include "tests/online/puppets/PuppetServers.h"

namespace qv {
namespace {

// Keeps the last result of each kind.
class Results {
 public:
  // The handlers differ only in the vector they fill; the shared bookkeeping is in Keep.
  void OnFound(const LeaderboardFoundResult& result, bool ioFailure) { Keep(found, result, ioFailure); }
  void OnUploaded(const LeaderboardScoreUploadedResult& result, bool ioFailure) {
    Keep(uploaded, result, ioFailure);
  }
  void OnEntries(const LeaderboardEntriesResult& result, bool ioFailure) { Keep(entries, result, ioFailure); }

  std::vector<LeaderboardFoundResult> found;
  std::vector<LeaderboardScoreUploadedResult> uploaded;
  std::vector<LeaderboardEntriesResult> entries;
  int failures = 0;

 private:
  template <typename T>
  void Keep(std::vector<T>& into, const T& result, bool ioFailure) {
    // A failed call is still stored, so a vector's size counts answers of either outcome, and
    // failures tells how many of them went wrong.
    if (ioFailure) ++failures;
    into.push_back(result);
  }
};

class LeaderboardsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may use stats
    // without checking it again.
    ASSERT_TRUE(client.Init());
    stats = client.UserStats();
    ASSERT_NE(stats, nullptr);
  }
  void TearDown() override { client.Shutdown(); }

  // Runs a whole find: starts the call, attaches the handler, pumps once and returns the board's
  // handle, which is 0 when the name is refused.
  LeaderboardHandle FindBoard(const char* name) {
    // Lives only until the function returns, so the pump has to happen in here.
    TPlatformCallResult<Results, LeaderboardFoundResult> call;
    // Compared against the earlier count because a test may look up more than one board.
    const size_t before = results.found.size();
    const PlatformCallHandle handle = stats->FindLeaderboard(name);
    EXPECT_NE(handle, kInvalidPlatformCall);
    call.Set(client, handle, &results, &Results::OnFound);
    EXPECT_EQ(results.found.size(), before) << "never inside the call";
    client.RunCallbacks();
    EXPECT_EQ(results.found.size(), before + 1);
    // The size check avoids calling back() on an empty vector when no result came.
    return results.found.size() == before ? 0 : results.found.back().board;
  }

  // Declared before the client, so it is built first and destroyed last.
  LocalUniverse universe{LocalUniverseConfig{}};
  LocalClient client{universe, universe.CreateUser("me")};
  PlatformUserStats* stats = nullptr;
  Results results;
};

TEST_F(LeaderboardsClientTest, UploadAndDownloadAroundTheUserThroughThePump) {
  LocalPuppet a{universe, "a"};
  LocalPuppet b{universe, "b"};
  // The scores 900 and 100 lie on both sides of the 500 uploaded below, which puts the client's
  // user at rank 2 of 3.
  EXPECT_TRUE(PuppetUploadScore(a, "Arena", 900).success);
  EXPECT_TRUE(PuppetUploadScore(b, "Arena", 100).success);

  const LeaderboardHandle board = FindBoard("Arena");
  ASSERT_NE(board, 0u);
  EXPECT_EQ(stats->GetLeaderboardEntryCount(board), 2);

  const int32_t details[] = {7, 8, 9};
  TPlatformCallResult<Results, LeaderboardScoreUploadedResult> upload;
  upload.Set(client,
             stats->UploadLeaderboardScore(board, LeaderboardUploadMethod::kKeepBest, 500, details, 3),
             &results, &Results::OnUploaded);
  client.RunCallbacks();
  ASSERT_EQ(results.uploaded.size(), 1u);
  EXPECT_TRUE(results.uploaded[0].success);
  EXPECT_TRUE(results.uploaded[0].scoreChanged);
  EXPECT_EQ(results.uploaded[0].newGlobalRank, 2);
  // A previous rank of 0 means the user had no entry before this upload.
  EXPECT_EQ(results.uploaded[0].previousGlobalRank, 0);

  TPlatformCallResult<Results, LeaderboardEntriesResult> download;
  download.Set(client,
               stats->DownloadLeaderboardEntries(board, LeaderboardDataRequest::kGlobalAroundUser, -1, 1),
               &results, &Results::OnEntries);
  // The window -1..1 counts from the user's own rank, so around rank 2 it covers ranks 1 to 3.
  client.RunCallbacks();
  ASSERT_EQ(results.entries.size(), 1u);
  const LeaderboardEntriesResult set = results.entries[0];
  EXPECT_EQ(set.board, board);
  ASSERT_EQ(set.entryCount, 3u);
  std::vector<int32_t> ranks;
  for (uint32_t i = 0; i < set.entryCount; ++i) {
    LeaderboardEntry entry;
    // Room for two of the three uploaded words: the read stops after 7 and 8, while detailCount
    // still reports the 3 that are stored.
    int32_t words[2] = {-1, -1};
    ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(set.entries, i, &entry, words, 2));
    ranks.push_back(entry.globalRank);
    if (entry.user.Equals(client.GetUser())) {
      EXPECT_EQ(entry.score, 500);
      EXPECT_EQ(entry.detailCount, 3u);
      EXPECT_EQ(words[0], 7);
      EXPECT_EQ(words[1], 8);
    }
  }
  EXPECT_EQ(ranks, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(results.failures, 0);
}

TEST_F(LeaderboardsClientTest, ForUsersWithUnknownUsersAndBadCalls) {
  LocalPuppet a{universe, "a"};
  PuppetUploadScore(a, "Arena", 10);
  const LeaderboardHandle board = FindBoard("Arena");
  // The first id belongs to no user made here and has no score, so it is left out without failing
  // the request, and one entry remains.
  const OnlineId users[] = {OnlineId{424242, (1u << 24) | (1u << 20) | 1u}, a.Id()};
  TPlatformCallResult<Results, LeaderboardEntriesResult> download;
  download.Set(client, stats->DownloadLeaderboardEntriesForUsers(board, users, 2), &results,
               &Results::OnEntries);
  client.RunCallbacks();
  ASSERT_EQ(results.entries.size(), 1u);
  EXPECT_EQ(results.entries[0].entryCount, 1u);

  // A null name, or a null user list with a count of 3, is refused on the spot: there is no handle
  // and so no result to pump for.
  EXPECT_EQ(stats->FindLeaderboard(nullptr), kInvalidPlatformCall);
  EXPECT_EQ(stats->DownloadLeaderboardEntriesForUsers(board, nullptr, 3), kInvalidPlatformCall);
  // An empty name is refused later than a null one: the call still gets a valid handle, and the
  // pump then delivers a result with found false and board 0.
  EXPECT_EQ(FindBoard(""), 0u);
  EXPECT_FALSE(results.found.back().found);
}

TEST_F(LeaderboardsClientTest, FriendsDownloadHoldsTheUserAndFriendsOnly) {
  LocalPuppet pal{universe, "pal"};
  LocalPuppet stranger{universe, "stranger"};
  pal.Befriend(client.GetUser());
  PuppetUploadScore(pal, "Arena", 50);
  PuppetUploadScore(stranger, "Arena", 70);
  const LeaderboardHandle board = FindBoard("Arena");
  TPlatformCallResult<Results, LeaderboardEntriesResult> download;
  // The range 0..0 does not narrow a friends request: the pal's entry comes back although its rank
  // is 2.
  download.Set(client, stats->DownloadLeaderboardEntries(board, LeaderboardDataRequest::kFriends, 0, 0),
               &results, &Results::OnEntries);
  client.RunCallbacks();
  ASSERT_EQ(results.entries.size(), 1u);
  ASSERT_EQ(results.entries[0].entryCount, 1u) << "the client's user has no entry yet";
  LeaderboardEntry entry;
  // A null detail buffer is accepted together with a limit of 0.
  ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(results.entries[0].entries, 0, &entry, nullptr, 0));
  EXPECT_TRUE(entry.user.Equals(pal.Id()));
  // The rank is the one on the whole board: the stranger's 70 is missing from the set but still
  // places the pal's 50 second.
  EXPECT_EQ(entry.globalRank, 2);
}

}  // namespace
}  // namespace qv
