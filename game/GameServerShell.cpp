#include <algorithm>

#include "engine/core/console/ConsoleVars.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "game/GameReach.h"
#include "game/SampleGame.h"
#include "game/ServerFrameTime.h"
#include "game/WorldSaveSwitches.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr char kWorldName[] = "worlds\\arena.wld";
// Frames a freeze waits beyond Game.Server.FreezeAfterFrames for the physics scene to come to rest.
constexpr uint64_t kRestGraceFrames = 600;

const CGameServerShell* g_serverShell = nullptr;

// Lets a test compare a client's mirror with a world that has stopped changing.
qv::CConsoleVarUInt g_freezeAfterFrames("Game.Server.FreezeAfterFrames", 0,
                                        "Number of server frames after the latest client joined at which the "
                                        "server world stops changing (once the physics scene is at rest too, or "
                                        "600 frames later with its bodies held still) "
                                        "and lists its objects (0 = never); a client joining later sets it "
                                        "moving again");

// The "+" switch of the error path: the server shell gives up with an error text, the client
// shows it and drops its link.
qv::CConsoleVarUInt g_failServer("Game.FailServer", 0,
                                 "Server frame at which the server shell fails on purpose with an error text "
                                 "that the client then shows (0 = never)");
// Lets a test with a second process be sure that process has joined before the server fails.
qv::CConsoleVarUInt g_failServerPlayers("Game.FailServer.Players", 0,
                                        "Players that must be in the server's world for Game.FailServer to "
                                        "fail it: the server fails at that frame or the first later one with "
                                        "this many (0 = fail regardless)");

constexpr uint64_t kPlaceFrames = 60;    // every this many frames the players are placed again
constexpr uint64_t kConsoleFrames = 60;  // and the console values written and read back
constexpr uint32_t kConsoleValuesChecked = 2;

}  // namespace

const CGameServerShell* GetServerShell() { return g_serverShell; }

CGameServerShell::ReachStats CGameServerShell::GetReachStats() const {
  ReachStats stats = reach_;
  stats.attachments = world_.Stats().attached;
  return stats;
}

void CGameServerShell::PlacePlayer(qv::IEngineServer& engine, qv::PlayerEntry* player) {
  // Updates are ranked by their distance from the player: the arena's centre, where it watches.
  if (Answered("SetPlayerPosition", engine.SetPlayerPosition(player, qv::Vec3{0.0f, 10.0f, 0.0f}))) {
    ++reach_.playersPlaced;
  }
}

void CGameServerShell::OnClientEnterWorld(qv::PlayerEntry* player) {
  if (player == nullptr) return;
  players_.push_back(Player{player, 0});
  if (qv::IEngineServer* engine = EngineServer()) PlacePlayer(*engine, player);
  characters_.AddPlayer(player);
  if (world_.IsFrozen()) toTellFrozen_.push_back(player);
}

void CGameServerShell::OnClientExitWorld(qv::PlayerEntry* player) {
  characters_.RemovePlayer(player);
  players_.erase(std::remove_if(players_.begin(), players_.end(),
                                [player](const Player& p) { return p.entry == player; }),
                 players_.end());
}

void CGameServerShell::OnClientMessage(qv::CClientLink* client, qv::PlayerEntry*,
                                       qv::CNetMessageRead* message) {
  switch (ReadGameMark(message)) {
    case kPlayerMark: {
      // The sequence number, then the player's position (a short message reads as zeros, which
      // leaves the character near the arena's centre). The message names its client; the
      // client's player is the one this shell gave it.
      message->ReadBits(32);
      const qv::Vec3 position = message->ReadVector();
      for (const auto& [link, player] : clientPlayers_) {
        if (link == client) characters_.MovePlayer(player, position);
      }
      break;
    }
    case kToServerMark:
      ++reach_.messagesReceived;
      break;
    case kReadyMark:
      if (qv::IEngineServer* engine = EngineServer())
        Answered("SetClientReady", engine->SetClientReady(client));
      break;
    default:
      break;
  }
}

void CGameServerShell::ReachFrame(qv::IEngineServer& engine) {
  const uint32_t failAt = g_failServer.Get();
  if (failAt != 0 && frames_ >= failAt && !failedOnPurpose_ && players_.size() >= g_failServerPlayers.Get()) {
    failedOnPurpose_ = true;
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server failing on purpose at frame %u\n",
                                     static_cast<uint32_t>(frames_));
    Answered("SetErrorMessage",
             engine.SetErrorMessage(u"The sample server stopped on purpose at frame %u (%hs)",
                                    static_cast<uint32_t>(frames_), "Game.FailServer"));
  }
  if (frames_ % kPlaceFrames == 0) {
    for (const Player& player : players_) PlacePlayer(engine, player.entry);
  }
  if (frames_ % kConsoleFrames == 0) {
    reach_.consoleGood +=
        CheckConsoleValues(engine, "Game.Server.Frames", static_cast<float>(frames_), "Game.Server.Running");
    reach_.consoleAsked += kConsoleValuesChecked;
  }
  if (frames_ % kMessageFrames != 0) return;
  for (Player& player : players_) {
    if (player.messagesSent >= kMessagesEachWay) continue;
    qv::CNetMessageWrite* message = MakeGameMessage(engine, "server", kToClientMark, player.messagesSent);
    if (message == nullptr) continue;
    if (Answered("SendToClientOf", engine.SendToClientOf(message, player.entry, 0))) {
      ++player.messagesSent;
      ++reach_.messagesSent;
    }
    message->Release();
  }
}

uint32_t CGameServerShell::OnInit() {
  g_serverShell = this;
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return 1;
  if (engine->LoadWorld(kWorldName) != 0 || engine->RunWorld() != 0) return 1;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server runs %s\n", kWorldName);
  if (!arena_.Start(engine)) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the arena bundle %s could not be requested\n",
                                     kArenaBundle);
  }
  animations_.Start(engine->GetResourceMgr(), "server");
  return 0;
}

void CGameServerShell::OnClientAdded(qv::CClientLink* client) {
  if (qv::IEngineServer* engine = EngineServer()) {
    // One player for each client; it enters the world with its client (OnClientEnterWorld).
    constexpr int32_t kNoPlayer = 1;
    qv::PlayerEntry* player = engine->AddPlayerOp(client, 0, 0);
    if (Answered("AddPlayerOp", player != nullptr ? 0 : kNoPlayer)) clientPlayers_.emplace_back(client, player);
    Answered("AdmitClient", engine->AdmitClient(client));
  }
  // Whoever joins sees the world change for a while before it stands still again.
  lastJoinFrame_ = frames_;
  if (world_.IsFrozen()) {
    world_.Thaw();
    toTellFrozen_.clear();
    characters_.Freeze(false);
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server world moving again\n");
  }
}

void CGameServerShell::OnClientRemoved(qv::CClientLink* client) {
  for (auto it = clientPlayers_.begin(); it != clientPlayers_.end();) {
    if (it->first != client) {
      ++it;
      continue;
    }
    qv::PlayerEntry* player = it->second;
    std::erase_if(players_, [player](const Player& p) { return p.entry == player; });
    characters_.RemovePlayer(player);
    it = clientPlayers_.erase(it);
  }
}

void CGameServerShell::OnTerm() {
  animations_.End();
  const ServerWorldStats stats = world_.Stats();
  qv::GetConsoleRepository().Print(
      kGameColour, 0, "Game: server shell ends after %llu frames (%u objects created, %u removed)\n",
      static_cast<unsigned long long>(frames_), stats.created, stats.removed);
  const ReachStats reach = GetReachStats();
  qv::GetConsoleRepository().Print(
      kGameColour, 0,
      "Game: server reach: players placed %u, attachments %u, messages %u sent to clients, %u received from "
      "clients, console values %u/%u\n",
      reach.playersPlaced, reach.attachments, reach.messagesSent, reach.messagesReceived, reach.consoleGood,
      reach.consoleAsked);
  const RoverStats rovers = rovers_.Stats();
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: rovers landed %u/%u, wall turns %u\n", rovers.landed,
                                   rovers.rovers, rovers.wallTurns);
  rovers_.Stop();
  characters_.Stop();
  EndPhysicsScene();
  world_.Stop();
  arena_.Stop();
  players_.clear();
  clientPlayers_.clear();
  if (g_serverShell == this) g_serverShell = nullptr;
}

void CGameServerShell::OnLoadWorld() { ApplyServerFrameTime(); }

void CGameServerShell::OnUnloadWorld() {
  arena_.ReleaseWorld();
  EndPhysicsScene();
  sceneStarted_ = false;
}

void CGameServerShell::EndPhysicsScene() {
  const PhysicsSceneStats physics = scene_.Stats();
  if (physics.bodies != 0) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %u bodies, %u asleep\n", physics.bodies,
                                     physics.asleep);
  }
  scene_.Stop();
  const ContraptionStats contraptions = contraptions_.Stats();
  if (contraptions.started) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: chain links holding %u/%u\n", contraptions.linksHolding,
                                     contraptions.links);
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: breakable joint %s, break callbacks %u\n",
                                     contraptions.jointBroken ? "broken" : "holding", contraptions.breakCallbacks);
  }
  contraptions_.Stop();
  const WalkerStats walker = walker_.Stats();
  if (walker.made) {
    qv::GetConsoleRepository().Print(kGameColour, 0,
                                     "Game: character walked from (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f), %s\n",
                                     walker.start.x, walker.start.y, walker.start.z, walker.end.x, walker.end.y,
                                     walker.end.z, walker.supported ? "standing" : "not standing");
  } else if (walker.started) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: character: none was made\n");
  }
  walker_.Stop();
  const TrackVehicleStats vehicle = vehicle_.Stats();
  if (vehicle.made) {
    qv::GetConsoleRepository().Print(
        kGameColour, 0,
        "Game: vehicle drove from (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f), top gear %u, top speed %.0f units/s\n",
        vehicle.start.x, vehicle.start.y, vehicle.start.z, vehicle.end.x, vehicle.end.y, vehicle.end.z,
        vehicle.topGear, vehicle.topSpeed);
  } else if (vehicle.started) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: vehicle: none was made\n");
  }
  vehicle_.Stop();
}

void CGameServerShell::StartServerWorld() {
  if (!world_.Start()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server objects could not be created\n");
  }
}

void CGameServerShell::StartRovers() {
  if (!rovers_.Start()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the rovers could not be made\n");
  }
}

void CGameServerShell::StartServerObjects() {
  StartServerWorld();
  StartRovers();
}

void CGameServerShell::Update() {
  ++frames_;
  // The online service's results for the server's side (the client shell starts the service).
  if (qv::INetOnlineService* online = OnlineService()) online->Update(1);
  // Again every frame: a restored world brings its own timers.
  ApplyServerFrameTime();
  animations_.Frame();
  // A server that starts from a save waits for the arena world, so its objects have their world
  // back, and makes its own objects only when the save brought none.
  const bool restoring = IsWorldRestoreAsked();
  if (frames_ == 1 && !restoring) StartServerObjects();
  // The characters are never saved: a restored server makes them too.
  if (frames_ == 1 && !characters_.Start()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the characters could not be made\n");
  }
  // The tumblers land on the arena's world models, so they wait for the arena world.
  if (!sceneStarted_ && arena_.HasWorld()) {
    sceneStarted_ = true;
    std::vector<qv::CEngineObject*> restored;
    if (qv::IEngineServer* engine = EngineServer(); engine != nullptr && restoring) {
      RestoreWorldNow(*engine, restored);
    }
    if (restored.empty()) {
      if (restoring) StartServerObjects();
      scene_.Start();
    } else {
      if (!world_.Adopt(restored)) StartServerWorld();
      if (!rovers_.Adopt(restored)) StartRovers();
      if (!scene_.Adopt(restored)) scene_.Start();
    }
    // The contraptions own no game objects: a restore brings none back, so they are made anew.
    contraptions_.Start();
    walker_.Start();
    vehicle_.Start();
  }
  if (!toTellFrozen_.empty()) {
    if (qv::IEngineServer* engine = EngineServer()) AnnounceFreeze(*engine);
    toTellFrozen_.clear();
  }
  world_.Frame(frames_);
  walker_.Frame();
  vehicle_.Frame();
  if (!world_.IsFrozen()) rovers_.Frame();
  characters_.Frame(frames_, arena_.HasWorld());
  if (qv::IEngineServer* engine = EngineServer()) {
    ReachFrame(*engine);
    SaveWorldAtFrame(*engine, frames_);
  }
  const uint32_t freezeAfter = g_freezeAfterFrames.Get();
  // The tumblers normally sleep within a few hundred frames; a loaded machine's long frames can
  // keep one rocking, so after a grace period the world freezes anyway and holds them still.
  const uint64_t sinceJoin = frames_ - lastJoinFrame_;
  if (freezeAfter != 0 && !world_.IsFrozen() && sinceJoin >= freezeAfter &&
      ((sceneStarted_ && scene_.AtRest()) || sinceJoin >= freezeAfter + kRestGraceFrames)) {
    scene_.Hold();
    world_.Freeze();
    characters_.Freeze(true);
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server world frozen after %llu frames\n",
                                     static_cast<unsigned long long>(frames_));
    world_.Report();
    scene_.Report();
    characters_.Report();
    // The clients hear of it next frame, once this frame's changes have gone out to them.
    frozenFrame_ = frames_;
    for (const Player& player : players_) toTellFrozen_.push_back(player.entry);
  }
}

void CGameServerShell::AnnounceFreeze(qv::IEngineServer& engine) {
  for (qv::PlayerEntry* player : toTellFrozen_) {
    // Only players still in the world: a client that left took its player with it.
    if (std::none_of(players_.begin(), players_.end(), [player](const Player& p) { return p.entry == player; }))
      continue;
    qv::CNetMessageWrite* message =
        MakeGameMessage(engine, "server", kFrozenMark, static_cast<uint32_t>(frozenFrame_));
    if (message == nullptr) continue;
    Answered("SendToClientOf", engine.SendToClientOf(message, player, qv::kNetSendGuaranteed));
    message->Release();
  }
}

void CGameServerShell::GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) {
  uint32_t n = 0;
  const qv::GameObjectClassDescriptor* descriptors = GetSampleClasses(&n);
  if (classes != nullptr) *classes = descriptors;
  if (count != nullptr) *count = n;
}

}  // namespace game
