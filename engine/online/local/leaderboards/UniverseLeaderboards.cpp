// Leaderboards: boards by name, uploads that keep the ranking sorted, and sets of downloaded entries.
#include "engine/online/local/leaderboards/UniverseLeaderboards.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

// Better first: a higher score, then the earlier upload.
bool RanksBefore(const LeaderboardStoredEntry& a, const LeaderboardStoredEntry& b) {
  if (a.score != b.score) return a.score > b.score;
  // Makes the order total as long as no two entries share an upload number. Of two scores of 50
  // uploaded as 3 and 7, number 3 stands first.
  return a.uploadOrder < b.uploadOrder;
}

// The 0-based position of `user` on the board, or -1.
int64_t PositionOf(const std::vector<LeaderboardStoredEntry>& ranked, OnlineId user) {
  // A linear scan, because the vector is sorted by score and not by user.
  for (size_t i = 0; i < ranked.size(); ++i) {
    if (ranked[i].user.Equals(user)) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

// Creates the board on first use, so a lookup fails only for an empty name or one of
// kLeaderboardMaxNameBytes or more. The 0 returned then stands for no board, so nextBoard_ must
// never hand it out.
LeaderboardHandle UniverseLeaderboards::Find(const std::string& name) {
  if (name.empty() || name.size() >= kLeaderboardMaxNameBytes) return 0;
  auto found = byName_.find(name);
  if (found != byName_.end()) return found->second;
  const LeaderboardHandle handle = nextBoard_++;
  byName_.emplace(name, handle);
  boards_[handle].name = name;
  return handle;
}

UniverseLeaderboards::Board* UniverseLeaderboards::FindBoard(LeaderboardHandle board) {
  auto found = boards_.find(board);
  return found != boards_.end() ? &found->second : nullptr;
}

LeaderboardScoreUploadedResult UniverseLeaderboards::Upload(OnlineId user, LeaderboardHandle handle,
                                                            LeaderboardUploadMethod method, int32_t score,
                                                            const int32_t* details, uint32_t detailCount) {
  LeaderboardScoreUploadedResult result;
  // Filled in before the checks, so that a refused upload still says which board and score it was
  // about.
  result.board = handle;
  result.score = score;
  Board* board = FindBoard(handle);
  if (board == nullptr ||
      (method != LeaderboardUploadMethod::kKeepBest && method != LeaderboardUploadMethod::kForceUpdate)) {
    return result;
  }
  result.success = true;
  auto& ranked = board->ranked;
  const int64_t previous = PositionOf(ranked, user);
  // Turns the position into a 1-based rank, and the -1 of a user without an entry into 0.
  result.previousGlobalRank = static_cast<int32_t>(previous + 1);
  // The test for a missing entry comes first and keeps -1 from being used as an index. Under
  // kKeepBest an equal score does not replace, so the older entry keeps its place and details.
  const bool replace = previous < 0 || method == LeaderboardUploadMethod::kForceUpdate ||
                       score > ranked[static_cast<size_t>(previous)].score;
  if (!replace) {
    result.newGlobalRank = result.previousGlobalRank;
    return result;
  }
  // Must come before the erase, as it reads the old entry. A forced upload of the same score
  // reports no change, yet still replaces the details and moves behind its ties.
  result.scoreChanged = previous < 0 || ranked[static_cast<size_t>(previous)].score != score;
  // Keeps one entry per user, and keeps the old entry from counting in the new rank.
  if (previous >= 0) ranked.erase(ranked.begin() + previous);

  LeaderboardStoredEntry entry;
  entry.user = user;
  entry.score = score;
  entry.uploadOrder = nextUpload_++;
  const uint32_t kept = details != nullptr ? std::min(detailCount, kLeaderboardMaxDetails) : 0;
  entry.details.assign(details, details + kept);
  // Finds the first entry that the new one beats. On a board of 90, 70, 70, 50 a new 70 lands at
  // position 3, which is rank 4. The rank is taken before the insert, which invalidates the
  // iterator.
  const auto at = std::upper_bound(ranked.begin(), ranked.end(), entry, RanksBefore);
  result.newGlobalRank = static_cast<int32_t>(at - ranked.begin()) + 1;
  ranked.insert(at, std::move(entry));
  return result;
}

// Copies the chosen entries, so later uploads do not change the ranks or scores of a set already
// downloaded. Positions must be valid indexes into the board.
LeaderboardEntriesResult UniverseLeaderboards::MakeSet(OnlineId user, LeaderboardHandle handle,
                                                       const Board& board,
                                                       const std::vector<size_t>& positions) {
  EntrySet set;
  set.user = user;
  for (size_t position : positions) {
    const LeaderboardStoredEntry& stored = board.ranked[position];
    LeaderboardEntry entry;
    entry.user = stored.user;
    entry.globalRank = static_cast<int32_t>(position + 1);
    entry.score = stored.score;
    entry.detailCount = static_cast<uint32_t>(stored.details.size());
    set.entries.push_back(entry);
    set.details.push_back(stored.details);
  }
  LeaderboardEntriesResult result;
  result.board = handle;
  result.entries = context_.NewCallHandle();
  // Read before the set is moved into the map on the next line.
  result.entryCount = static_cast<uint32_t>(set.entries.size());
  sets_.emplace(result.entries, std::move(set));
  auto& kept = setsOfUser_[user.ToU64()];
  kept.push_back(result.entries);
  // Drops the user's oldest sets beyond the limit; GetEntry then returns false for their handles.
  while (kept.size() > kLeaderboardKeptEntrySets) {
    sets_.erase(kept.front());
    kept.pop_front();
  }
  return result;
}

LeaderboardEntriesResult UniverseLeaderboards::Download(OnlineId user, LeaderboardHandle handle,
                                                        LeaderboardDataRequest request, int32_t first,
                                                        int32_t last, const std::vector<OnlineId>& friends) {
  if (request == LeaderboardDataRequest::kFriends) {
    std::vector<OnlineId> users = friends;
    // The user is ranked among the friends. A duplicate does no harm, as DownloadForUsers removes
    // repeats.
    users.push_back(user);
    return DownloadForUsers(user, handle, users.data(), static_cast<uint32_t>(users.size()));
  }
  Board* board = FindBoard(handle);
  if (board == nullptr) return LeaderboardEntriesResult{handle, 0, 0};
  const int64_t size = static_cast<int64_t>(board->ranked.size());
  // Both windows in 0-based positions [from, to], clipped below.
  int64_t from = 0;
  // An empty window by default: an unranked user gets a stored set with no entries.
  int64_t to = -1;
  if (request == LeaderboardDataRequest::kGlobal) {
    // Widened before the subtraction, so the lowest int32_t does not overflow.
    from = int64_t{first} - 1;
    to = int64_t{last} - 1;
  } else if (request == LeaderboardDataRequest::kGlobalAroundUser) {
    const int64_t position = PositionOf(board->ranked, user);
    if (position >= 0) {
      // The bounds are offsets from the user: at position 5, -2 and 2 give positions 3 to 7, ranks
      // 4 to 8.
      from = position + first;
      to = position + last;
    }
  }
  std::vector<size_t> positions;
  // On a board of 10, global ranks 8 to 20 become positions 7 to 19 and are clipped to 7 to 9.
  for (int64_t p = std::max<int64_t>(from, 0); p <= std::min(to, size - 1); ++p) {
    positions.push_back(static_cast<size_t>(p));
  }
  return MakeSet(user, handle, *board, positions);
}

LeaderboardEntriesResult UniverseLeaderboards::DownloadForUsers(OnlineId user, LeaderboardHandle handle,
                                                                const OnlineId* users, uint32_t count) {
  Board* board = FindBoard(handle);
  if (board == nullptr) return LeaderboardEntriesResult{handle, 0, 0};
  std::vector<size_t> positions;
  for (uint32_t i = 0; users != nullptr && i < count; ++i) {
    const int64_t position = PositionOf(board->ranked, users[i]);
    if (position >= 0) positions.push_back(static_cast<size_t>(position));
  }
  // Puts the set in rank order whatever the order of the users, and brings repeats together, which
  // std::unique needs.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return MakeSet(user, handle, *board, positions);
}

bool UniverseLeaderboards::GetEntry(OnlineId user, LeaderboardEntriesHandle entries, uint32_t index,
                                    LeaderboardEntry* entry, int32_t* details, uint32_t maxDetails) const {
  auto found = sets_.find(entries);
  // A set can be read only by the user it was made for; others get the same answer as for an
  // unknown handle.
  if (found == sets_.end() || !found->second.user.Equals(user)) return false;
  const EntrySet& set = found->second;
  if (index >= set.entries.size()) return false;
  if (entry != nullptr) *entry = set.entries[index];
  if (details != nullptr) {
    const auto& words = set.details[index];
    const size_t copied = std::min<size_t>(words.size(), maxDetails);
    // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
    if (copied != 0) std::memcpy(details, words.data(), copied * sizeof(int32_t));
  }
  return true;
}

int32_t UniverseLeaderboards::GetEntryCount(LeaderboardHandle handle) const {
  auto found = boards_.find(handle);
  // An unknown board gives 0, just like an empty one.
  return found != boards_.end() ? static_cast<int32_t>(found->second.ranked.size()) : 0;
}

}  // namespace qv
