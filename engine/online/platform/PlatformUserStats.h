// Leaderboards: find one by name, upload a score, download entries.
// Contract: the asynchronous calls answer a call handle (0: not made) whose result arrives
// through RunCallbacks; GetDownloadedLeaderboardEntry reads a set of entries named by a 1105
// result and copies at most `maxDetails` detail words.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {

struct LeaderboardEntry {
  OnlineId user;
  int32_t globalRank = 0;
  int32_t score = 0;
  uint32_t detailCount = 0;  // words the entry holds (may exceed what was copied)
};

inline constexpr uint32_t kLeaderboardMaxDetails = 64;

class PlatformUserStats {
 public:
  virtual ~PlatformUserStats() = default;
  virtual PlatformCallHandle FindLeaderboard(const char* name) = 0;  // -> 1104
  // At most kLeaderboardMaxDetails detail words.
  virtual PlatformCallHandle UploadLeaderboardScore(LeaderboardHandle board, LeaderboardUploadMethod method,
                                                    int32_t score, const int32_t* details,
                                                    uint32_t detailCount) = 0;  // -> 1106
  // kGlobal: ranks first..last; kGlobalAroundUser: offsets from the user's rank.
  virtual PlatformCallHandle DownloadLeaderboardEntries(LeaderboardHandle board,
                                                        LeaderboardDataRequest request, int32_t first,
                                                        int32_t last) = 0;  // -> 1105
  virtual PlatformCallHandle DownloadLeaderboardEntriesForUsers(LeaderboardHandle board,
                                                                const OnlineId* users,
                                                                uint32_t count) = 0;  // -> 1105
  virtual bool GetDownloadedLeaderboardEntry(LeaderboardEntriesHandle entries, uint32_t index,
                                             LeaderboardEntry* entry, int32_t* details,
                                             uint32_t maxDetails) = 0;
  virtual int32_t GetLeaderboardEntryCount(LeaderboardHandle board) = 0;
};

}  // namespace qv
