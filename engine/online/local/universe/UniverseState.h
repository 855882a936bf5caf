// Everything a local universe keeps, one part per area. Reached only through
// LocalUniverse::Locked (the universe's lock held) or, from inside a part, UniverseContext::State.
#pragma once

#include "engine/online/local/cloud/UniverseCloud.h"
#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/local/leaderboards/UniverseLeaderboards.h"
#include "engine/online/local/lobbies/UniverseLobbies.h"
#include "engine/online/local/p2p/UniverseP2P.h"
#include "engine/online/local/servers/UniverseServers.h"
#include "engine/online/local/tickets/UniverseTickets.h"
#include "engine/online/local/users/UniverseUsers.h"
#include "engine/online/local/voice/UniverseVoice.h"

namespace qv {

struct UniverseState {
  explicit UniverseState(UniverseContext& context)
      : users(context),
        tickets(context),
        voice(context),
        cloud(context),
        p2p(context),
        lobbies(context),
        servers(context),
        leaderboards(context) {}

  UniverseUsers users;
  UniverseTickets tickets;
  UniverseVoice voice;
  UniverseCloud cloud;
  UniverseP2P p2p;
  UniverseLobbies lobbies;
  UniverseServers servers;
  UniverseLeaderboards leaderboards;
};

}  // namespace qv
