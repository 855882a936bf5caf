// The daemon's default client of a connection: the universe's own LocalClient.
#include <memory>

#include "engine/online/local/daemon/server/DaemonSession.h"
#include "engine/online/local/universe/LocalClient.h"

namespace qv {

DaemonClientFactory LocalClientFactory() {
  return [](LocalUniverse& universe, OnlineId user) {
    auto client = std::make_unique<LocalClient>(universe, user);
    ClientDispatch* dispatch = &client->Dispatch();
    return DaemonClient{std::move(client), dispatch};
  };
}

}  // namespace qv
