// CNetOnlineService 129-148: the game's stats definitions (the core's lookups) and leaderboards.
#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/requests/OnlineRequests.h"

namespace qv {

// Answers questions about the game's stats definitions and starts leaderboard work. The lookups go
// straight to the core and return its result in the same call: a table is found by name or index,
// and the entry it yields is then passed back in to reach a column and that column's value, label
// and flags. The leaderboard operations instead wrap their arguments in a request and queue it on
// list 0, so their return value says nothing about the outcome on the board. Two rows go directly
// to the provider. No row here tests the user gate.
bool CNetOnlineService::GetStatsTableCount(uint32_t* count) { return Core().GetStatsTableCount(count); }
bool CNetOnlineService::FindStatsTable(const char* name, const StatsEntry** entry) {
  return Core().FindStatsTable(name, entry);
}
bool CNetOnlineService::GetStatsTable(uint32_t index, const StatsEntry** entry) {
  return Core().GetStatsTable(index, entry);
}
bool CNetOnlineService::CopyStatsLabel(const StatsLabel* source, StatsLabel* label) {
  return Core().CopyStatsLabel(source, label);
}
bool CNetOnlineService::GetStatsTableLabel(const StatsEntry* entry, StatsLabel* label) {
  return Core().GetStatsTableLabel(entry, label);
}
bool CNetOnlineService::GetStatsColumnCount(const StatsEntry* entry, uint32_t* count) {
  return Core().GetStatsColumnCount(entry, count);
}
bool CNetOnlineService::FindStatsColumn(const StatsEntry* entry, const char* name,
                                        const StatsColumn** column) {
  return Core().FindStatsColumn(entry, name, column);
}
bool CNetOnlineService::GetStatsColumn(const StatsEntry* entry, uint32_t index, const StatsColumn** column) {
  return Core().GetStatsColumn(entry, index, column);
}
bool CNetOnlineService::GetStatsColumnValue(const StatsColumn* column, uint32_t* value) {
  return Core().GetStatsColumnValue(column, value);
}
// Runs the same core call as CopyStatsLabel, because the interface has two rows for this one
// operation. A change to how labels are copied belongs in the core, where both rows pick it up.
bool CNetOnlineService::CopyStatsLabel2(const StatsLabel* source, StatsLabel* label) {
  return Core().CopyStatsLabel(source, label);
}
bool CNetOnlineService::GetStatsColumnLabel(const StatsColumn* column, StatsLabel* label) {
  return Core().GetStatsColumnLabel(column, label);
}
bool CNetOnlineService::GetStatsColumnFlag1(const StatsColumn* column, bool* flag) {
  return Core().GetStatsColumnFlag1(column, flag);
}
bool CNetOnlineService::GetStatsColumnFlag2(const StatsColumn* column, bool* flag) {
  return Core().GetStatsColumnFlag2(column, flag);
}

// Returns as soon as the request is queued, so true does not mean that the board has been written.
// The listener goes along with the request.
bool CNetOnlineService::WriteLeaderboard(uint8_t user, OnlinePlayerId player, const uint8_t* block,
                                         uint32_t count, const OnlineTypedValue* values,
                                         const LeaderboardDetail* details, ILeaderboardListener* listener) {
  return QueueRequest(MakeWriteLeaderboardRequest(user, player, block, count, values, details, listener),
                      false);
}
// Unlike the rows around it this calls the provider at once and queues nothing.
void CNetOnlineService::UnsupportedOp143(bool* flag) { Provider().UnsupportedOp143(flag); }
bool CNetOnlineService::GetLeaderboardEntryCount(const char* board, ILeaderboardListener* listener) {
  return QueueRequest(MakeGetLeaderboardEntryCountRequest(board, listener), false);
}
// Takes an absolute starting rank, while the two reads below pick rows by player. The columns are
// an array of the pointers that FindStatsColumn and GetStatsColumn hand out, with columnCount as
// its length.
bool CNetOnlineService::ReadLeaderboardRange(const char* board, uint32_t firstRank, uint32_t rows,
                                             uint32_t columnCount, const StatsColumn* const* columns,
                                             ILeaderboardListener* listener) {
  return QueueRequest(MakeReadLeaderboardRangeRequest(board, firstRank, rows, columnCount, columns, listener),
                      false);
}
bool CNetOnlineService::ReadLeaderboardAroundUser(const char* board, OnlinePlayerId player, uint32_t rows,
                                                  uint32_t columnCount, const StatsColumn* const* columns,
                                                  ILeaderboardListener* listener) {
  return QueueRequest(
      MakeReadLeaderboardAroundUserRequest(board, player, rows, columnCount, columns, listener), false);
}
// Carries two counted arrays, the players and the columns. Both counts are uint32_t, so swapping
// them would still compile.
bool CNetOnlineService::ReadLeaderboardForUsers(const char* board, uint32_t playerCount,
                                                const OnlinePlayerId* players, uint32_t columnCount,
                                                const StatsColumn* const* columns,
                                                ILeaderboardListener* listener) {
  return QueueRequest(
      MakeReadLeaderboardForUsersRequest(board, playerCount, players, columnCount, columns, listener), false);
}
void CNetOnlineService::UnsupportedOp148(bool* flag) { Provider().UnsupportedOp148(flag); }

}  // namespace qv
