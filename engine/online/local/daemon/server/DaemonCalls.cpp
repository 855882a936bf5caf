// Runs one request of a connection on its client, by area.
#include "engine/online/local/daemon/server/DaemonCalls.h"

#include "engine/online/local/daemon/server/DaemonSession.h"

namespace qv {

bool ServeDaemonCall(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out) {
  using daemon_calls::Served;
  for (auto serve : {daemon_calls::ServeCoreAndUser, daemon_calls::ServeFriends, daemon_calls::ServeLobbiesAndPeers,
                     daemon_calls::ServeServersAndFiles}) {
    const Served served = serve(client, type, in, out);
    if (served == Served::kBad) return false;
    if (served == Served::kDone) return true;
  }
  return false;
}

}  // namespace qv
