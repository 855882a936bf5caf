// A puppet's game servers and scores, written straight into the universe's parts.
#include "tests/online/puppets/PuppetServers.h"

namespace qv {

OnlineId PuppetRunGameServer(LocalPuppet& puppet, const PuppetServerSettings& settings) {
  LocalUniverse& universe = puppet.Universe();
  // An appId of 0 takes the application from the universe's configuration; a nonzero one is kept,
  // so a puppet can announce a server of another application.
  const uint32_t appId = settings.appId != 0 ? settings.appId : universe.Config().appId;
  GameServerParams params;
  params.ip = settings.ip;
  params.gamePort = settings.gamePort;
  params.queryPort = settings.queryPort;
  // Starting the server and filling in its fields share one lock, so another thread that locks the
  // universe finds it either absent or fully described.
  return universe.Locked([&](UniverseState& state, auto&) {
    const OnlineId id = state.servers.Start(puppet.Id(), appId, params);
    // The id was issued just above under the same lock, so the lookup is dereferenced without a
    // null test.
    UniverseServer& server = *state.servers.Find(id);
    server.name = settings.name;
    server.description = settings.description;
    server.modDir = settings.modDir;
    server.maxPlayers = settings.maxPlayers;
    server.botPlayers = settings.botPlayers;
    server.password = settings.password;
    server.loggedOn = settings.logOn;
    for (const auto& [key, value] : settings.rules) state.servers.SetRule(id, key.c_str(), value.c_str());
    return id;
  });
}

void PuppetStopGameServer(LocalPuppet& puppet, OnlineId server) {
  puppet.Universe().Locked([&](UniverseState& state, auto&) { state.servers.Stop(server); });
}

void PuppetSetGameServerLoggedOn(LocalPuppet& puppet, OnlineId server, bool loggedOn) {
  puppet.Universe().Locked([&](UniverseState& state, auto&) {
    // An id that Find does not know is ignored: nothing changes and the caller is not told.
    if (UniverseServer* running = state.servers.Find(server)) running->loggedOn = loggedOn;
  });
}

LeaderboardScoreUploadedResult PuppetUploadScore(LocalPuppet& puppet, const std::string& board, int32_t score,
                                                 const std::vector<int32_t>& details,
                                                 LeaderboardUploadMethod method) {
  return puppet.Universe().Locked([&](UniverseState& state, auto&) {
    const LeaderboardHandle handle = state.leaderboards.Find(board);
    // The score is recorded under the puppet's own id. Empty details pass a count of 0.
    return state.leaderboards.Upload(puppet.Id(), handle, method, score, details.data(),
                                     static_cast<uint32_t>(details.size()));
  });
}

}  // namespace qv
