// The leaderboards of a LocalClient: every call does its work on the universe's leaderboards part
// at once and queues its result for the client's pump under a fresh call handle.
#include <vector>

#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {
namespace {

// Turns one user's leaderboard calls into work on boards that all users share. A request does its
// work and posts the result under a single hold of the lock, then returns the handle that the
// client matches when it pumps. Most requests share Answer for this. The entry and count readers
// instead return their answers directly.
class LocalUserStats final : public PlatformUserStats {
 public:
  explicit LocalUserStats(const LocalClientLink& link) : universe_(link.universe), user_(link.user) {}

  PlatformCallHandle FindLeaderboard(const char* name) override {
    // Refused before the lock is taken: nothing is queued, so no result will follow this handle.
    if (name == nullptr) return kInvalidPlatformCall;
    return Answer([&](UniverseLeaderboards& boards) {
      LeaderboardFoundResult result;
      result.board = boards.Find(name);
      // A zero board means the name was not found. That is still posted as a result, so the caller
      // learns of it in its pump.
      result.found = result.board != 0;
      return result;
    });
  }

  PlatformCallHandle UploadLeaderboardScore(LeaderboardHandle board, LeaderboardUploadMethod method,
                                            int32_t score, const int32_t* details,
                                            uint32_t detailCount) override {
    return Answer([&](UniverseLeaderboards& boards) {
      return boards.Upload(user_, board, method, score, details, detailCount);
    });
  }

  PlatformCallHandle DownloadLeaderboardEntries(LeaderboardHandle board, LeaderboardDataRequest request,
                                                int32_t first, int32_t last) override {
    // Takes the lock itself instead of using Answer, because the friends come from the users part.
    // Both parts are read under one hold, and calling Answer from in here would lock the same
    // mutex twice.
    return universe_.Locked([&](UniverseState& state, auto&) {
      std::vector<OnlineId> friends;
      // The list stays empty for the other request kinds. It never contains the user, since nobody
      // can hold a relationship with themselves.
      if (request == LeaderboardDataRequest::kFriends)
        friends = state.users.Friends(user_, FriendFlags::kImmediate);
      return state.leaderboards.PostResult(
          user_, state.leaderboards.Download(user_, board, request, first, last, friends));
    });
  }

  PlatformCallHandle DownloadLeaderboardEntriesForUsers(LeaderboardHandle board, const OnlineId* users,
                                                        uint32_t count) override {
    // A null list is accepted when the count is 0.
    if (users == nullptr && count != 0) return kInvalidPlatformCall;
    return Answer(
        [&](UniverseLeaderboards& boards) { return boards.DownloadForUsers(user_, board, users, count); });
  }

  bool GetDownloadedLeaderboardEntry(LeaderboardEntriesHandle entries, uint32_t index,
                                     LeaderboardEntry* entry, int32_t* details,
                                     uint32_t maxDetails) override {
    return universe_.Locked([&](UniverseState& state, auto&) {
      return state.leaderboards.GetEntry(user_, entries, index, entry, details, maxDetails);
    });
  }

  int32_t GetLeaderboardEntryCount(LeaderboardHandle board) override {
    return universe_.Locked(
        [&](UniverseState& state, auto&) { return state.leaderboards.GetEntryCount(board); });
  }

 private:
  // Runs `work` on the leaderboards and queues its result for this user's pump.
  template <typename F>
  PlatformCallHandle Answer(F&& work) {
    // The work finishes before PostResult is entered, so pointers captured from the caller are
    // used only during the call.
    return universe_.Locked([&](UniverseState& state, auto&) {
      return state.leaderboards.PostResult(user_, work(state.leaderboards));
    });
  }

  // Held by reference, so the universe must outlive this object.
  LocalUniverse& universe_;
  OnlineId user_;
};

}  // namespace

std::unique_ptr<PlatformUserStats> MakeLocalUserStatsInterface(const LocalClientLink& link) {
  return std::make_unique<LocalUserStats>(link);
}

}  // namespace qv
