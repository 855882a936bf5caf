// Puppet operations of the game-server and leaderboard areas: a puppet runs a game server with
// rules (as a client's InitGameServer would, without an engine client) and uploads scores.
//
// Threads: as LocalPuppet (any thread; the universe is locked inside).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/online/platform/PlatformCallbacks.h"
#include "tests/online/puppets/LocalPuppet.h"

namespace qv {

// How a puppet's game server is announced.
struct PuppetServerSettings {
  uint32_t appId = 0;  // 0: the universe's application
  uint32_t ip = 0;     // 0: any address (reported as 127.0.0.1)
  uint16_t gamePort = 7777;
  uint16_t queryPort = 27016;
  std::string name = "puppet server";
  std::string description;
  std::string modDir;
  uint32_t maxPlayers = 8;
  uint32_t botPlayers = 0;
  bool password = false;
  bool logOn = true;
  std::map<std::string, std::string> rules;
};

// Starts a server run by `puppet`; answers its id. It runs until PuppetStopGameServer.
OnlineId PuppetRunGameServer(LocalPuppet& puppet, const PuppetServerSettings& settings);
void PuppetStopGameServer(LocalPuppet& puppet, OnlineId server);
// Logs the puppet's server on or off (the LAN list shows only servers logged on).
void PuppetSetGameServerLoggedOn(LocalPuppet& puppet, OnlineId server, bool loggedOn);

// Uploads `score` for `puppet` to the board named `board` (created when new); the answer is
// returned at once instead of being posted.
LeaderboardScoreUploadedResult PuppetUploadScore(
    LocalPuppet& puppet, const std::string& board, int32_t score, const std::vector<int32_t>& details = {},
    LeaderboardUploadMethod method = LeaderboardUploadMethod::kKeepBest);

}  // namespace qv
