// Leaderboard requests (OnlineRequests.h): names, blocks, values, details and column lists are the
// request's copies.
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/requests/RequestCapture.h"

namespace qv {

namespace {
using Columns = TCapturedArray<const StatsColumn*>;
}  // namespace

// The block is copied whole here and the board name is read from that copy only when the request
// runs, so the caller may reuse the block, the values and the details once this returns.
OnlineRequestPtr MakeWriteLeaderboardRequest(uint8_t user, const OnlinePlayerId& player, const uint8_t* block,
                                             uint32_t count, const OnlineTypedValue* values,
                                             const LeaderboardDetail* details,
                                             ILeaderboardListener* listener) {
  // Without both arrays there are no columns to pass on: the count becomes 0 rather than a count
  // the provider would read past.
  const uint32_t columns = values != nullptr && details != nullptr ? count : 0;
  // Both arrays are captured with the same adjusted count, so the one count passed on holds for
  // the values and the details alike. With a count of 5 and null details, columns is 0 and both
  // copies are empty.
  return MakeProviderCallRequest(
      kOnlineRequestLeaderboard,
      [user, player, block = CCapturedLeaderboardBlock(block),
       values = TCapturedArray<OnlineTypedValue>(values, columns),
       details = TCapturedArray<LeaderboardDetail>(details, columns), listener](IOnlineProvider& p) {
        return p.WriteLeaderboard(user, block.GetBoardName(), player, 0, values.Count(), details.Get(),
                                  values.Get(), listener);
      });
}

OnlineRequestPtr MakeGetLeaderboardEntryCountRequest(const char* board, ILeaderboardListener* listener) {
  // The name is copied because the call runs later on the worker, when the caller's string may be
  // gone. The listener is kept as a bare pointer and must still exist then.
  return MakeProviderCallRequest(kOnlineRequestLeaderboard,
                                 [board = CCapturedName(board), listener](IOnlineProvider& p) {
                                   return p.GetLeaderboardEntryCount(board.Get(), listener);
                                 });
}

OnlineRequestPtr MakeReadLeaderboardRangeRequest(const char* board, uint32_t firstRank, uint32_t rows,
                                                 uint32_t columnCount, const StatsColumn* const* columns,
                                                 ILeaderboardListener* listener) {
  // The column list is copied as an array of pointers: the StatsColumn objects behind them are
  // not, so they must stay alive until the provider has read them. The first rank and the row
  // count pass through unchecked.
  return MakeProviderCallRequest(
      kOnlineRequestLeaderboard, [board = CCapturedName(board), firstRank, rows,
                                  columns = Columns(columns, columnCount), listener](IOnlineProvider& p) {
        // The count comes from the captured list, not from columnCount: a null list with a
        // columnCount of 4 passes 0.
        return p.ReadLeaderboard(board.Get(), firstRank, rows, columns.Count(), columns.Get(), listener);
      });
}

OnlineRequestPtr MakeReadLeaderboardAroundUserRequest(const char* board, const OnlinePlayerId& player,
                                                      uint32_t rows, uint32_t columnCount,
                                                      const StatsColumn* const* columns,
                                                      ILeaderboardListener* listener) {
  // The player arrives by reference but is captured by value, so the request holds its own
  // identity and does not depend on the caller's.
  return MakeProviderCallRequest(kOnlineRequestLeaderboard, [board = CCapturedName(board), player, rows,
                                                             columns = Columns(columns, columnCount),
                                                             listener](IOnlineProvider& p) {
    return p.ReadLeaderboardAroundUser(board.Get(), player, rows, columns.Count(), columns.Get(), listener);
  });
}

OnlineRequestPtr MakeReadLeaderboardForUsersRequest(const char* board, uint32_t playerCount,
                                                    const OnlinePlayerId* players, uint32_t columnCount,
                                                    const StatsColumn* const* columns,
                                                    ILeaderboardListener* listener) {
  // Players and columns are captured separately, each with its own count. A null player array with
  // a playerCount of 8 becomes 0 players while the columns stay as given.
  return MakeProviderCallRequest(
      kOnlineRequestLeaderboard,
      [board = CCapturedName(board), players = TCapturedArray<OnlinePlayerId>(players, playerCount),
       columns = Columns(columns, columnCount), listener](IOnlineProvider& p) {
        return p.ReadLeaderboardForUsers(board.Get(), players.Count(), players.Get(), columns.Count(),
                                         columns.Get(), listener);
      });
}

}  // namespace qv
