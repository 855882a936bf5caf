// Runs one request of a connection on its client, by area.
#include "engine/online/local/daemon/server/DaemonCalls.h"

#include "engine/online/local/daemon/server/DaemonSession.h"
#include "engine/online/local/leaderboards/UniverseLeaderboards.h"
#include "engine/online/local/lobbies/UniverseLobbies.h"
#include "engine/online/local/servers/UniverseServers.h"
#include "engine/online/local/users/UniverseUsers.h"

namespace qv {

// A client cuts a text longer than a request carries; what it sends must still be over every cap
// the universe applies, so the call answers as it would in process (refused, or cut there).
static_assert(kMaxTextBytes > kLobbyValueMaxBytes && kMaxTextBytes > kLobbyKeyMaxBytes);
static_assert(kMaxTextBytes > kServerTextMaxBytes && kMaxTextBytes > kServerRuleValueMaxBytes);
static_assert(kMaxTextBytes > kLeaderboardMaxNameBytes && kMaxTextBytes > UniverseUsers::kMaxPersonaBytes);
static_assert(kMaxTextBytes > UniverseUsers::kMaxPresenceValueBytes);

bool ServeDaemonCall(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using daemon_calls::Served;
  for (auto serve : {daemon_calls::ServeCoreAndUser, daemon_calls::ServeFriends,
                     daemon_calls::ServeLobbiesAndPeers, daemon_calls::ServeServersAndFiles}) {
    const Served served = serve(client, type, in, out);
    if (served == Served::kBad) return false;
    if (served == Served::kDone) return true;
  }
  return false;
}

}  // namespace qv
