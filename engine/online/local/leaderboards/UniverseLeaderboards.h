// UniverseLeaderboards: leaderboards found or created by name, score uploads and downloads of
// entries.
//
// Contract
// - Find creates a board on first use of a name (sorted descending: a higher score is better) and
//   answers its handle (never 0). A name is refused (handle 0) when empty or of
//   kLeaderboardMaxNameBytes or more.
// - A user has at most one entry per board. Upload with kKeepBest replaces it only with a higher
//   score; kForceUpdate always replaces it. At most kLeaderboardMaxDetails detail words are kept
//   (more are cut). The upload answers success, whether the score changed, and the user's global
//   rank after and before (0: none).
// - Ranks are 1-based and dense: the best score is rank 1, equal scores are ranked by the time of
//   their upload (earlier first), and no two entries share a rank.
// - Downloads make a set of entries (copies) that its user reads until it is dropped: global
//   (ranks first..last), around the user (offsets first..last from the user's rank, nothing when
//   the user has no entry), or for users (the listed users that have an entry, in rank order).
//   Windows are clipped to the board. A kFriends download holds the user and the friends the
//   caller names (the users part knows them), in rank order; a kUsers download through Download
//   names nobody and answers an empty set. Only the last kLeaderboardKeptEntrySets sets of a user
//   are kept.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/platform/PlatformCallbacks.h"
#include "engine/online/platform/PlatformUserStats.h"

namespace qv {

inline constexpr size_t kLeaderboardMaxNameBytes = 128;
inline constexpr size_t kLeaderboardKeptEntrySets = 32;

struct LeaderboardStoredEntry {
  OnlineId user;
  int32_t score = 0;
  std::vector<int32_t> details;
  uint64_t uploadOrder = 0;  // ties: earlier uploads rank first
};

class UniverseLeaderboards {
 public:
  explicit UniverseLeaderboards(UniverseContext& context) : context_(context) {}

  // The board named `name`, created when new; 0 for a refused name.
  LeaderboardHandle Find(const std::string& name);

  LeaderboardScoreUploadedResult Upload(OnlineId user, LeaderboardHandle board,
                                        LeaderboardUploadMethod method, int32_t score, const int32_t* details,
                                        uint32_t detailCount);

  // A new set of entries for `user`; its result names the set (entries 0 and count 0 for an
  // unknown board).
  // `friends`: whom a kFriends download holds besides `user` (ignored by other requests).
  LeaderboardEntriesResult Download(OnlineId user, LeaderboardHandle board, LeaderboardDataRequest request,
                                    int32_t first, int32_t last, const std::vector<OnlineId>& friends = {});
  LeaderboardEntriesResult DownloadForUsers(OnlineId user, LeaderboardHandle board, const OnlineId* users,
                                            uint32_t count);

  // Copies entry `index` of `user`'s set and at most `maxDetails` of its detail words.
  bool GetEntry(OnlineId user, LeaderboardEntriesHandle entries, uint32_t index, LeaderboardEntry* entry,
                int32_t* details, uint32_t maxDetails) const;

  int32_t GetEntryCount(LeaderboardHandle board) const;

  // Queues `result` for `user`'s pump under a fresh call handle and answers the handle.
  template <typename Result>
  PlatformCallHandle PostResult(OnlineId user, const Result& result) {
    const PlatformCallHandle handle = context_.NewCallHandle();
    context_.Post(user, UniverseItem::CallResult(handle, result));
    return handle;
  }

 private:
  struct Board {
    std::string name;
    std::vector<LeaderboardStoredEntry> ranked;  // best first
  };
  struct EntrySet {
    OnlineId user;
    std::vector<LeaderboardEntry> entries;
    std::vector<std::vector<int32_t>> details;
  };

  Board* FindBoard(LeaderboardHandle board);
  // Makes a set for `user` of the board's entries at `positions` (0-based, in rank order).
  LeaderboardEntriesResult MakeSet(OnlineId user, LeaderboardHandle handle, const Board& board,
                                   const std::vector<size_t>& positions);

  UniverseContext& context_;
  std::map<std::string, LeaderboardHandle> byName_;
  std::map<LeaderboardHandle, Board> boards_;
  std::map<LeaderboardEntriesHandle, EntrySet> sets_;
  std::map<uint64_t, std::deque<LeaderboardEntriesHandle>> setsOfUser_;
  LeaderboardHandle nextBoard_ = 1;
  uint64_t nextUpload_ = 1;
};

}  // namespace qv
