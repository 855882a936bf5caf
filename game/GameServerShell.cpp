#include "engine/core/console/ConsoleVars.h"
#include "game/SampleGame.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr char kWorldName[] = "worlds\\arena.wld";

const CGameServerShell* g_serverShell = nullptr;

// Lets a test compare a client's mirror with a world that has stopped changing.
qv::CConsoleVarUInt g_freezeAfterFrames("Game.Server.FreezeAfterFrames", 0,
                                        "Number of server frames after the latest client joined at which the "
                                        "server world stops changing (once the physics scene is at rest too) "
                                        "and lists its objects (0 = never); a client joining later sets it "
                                        "moving again");

}  // namespace

const CGameServerShell* GetServerShell() { return g_serverShell; }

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
  return 0;
}

void CGameServerShell::OnClientAdded(qv::CClientLink* client) {
  if (qv::IEngineServer* engine = EngineServer()) engine->AdmitClient(client);
  // Whoever joins sees the world change for a while before it stands still again.
  lastJoinFrame_ = frames_;
  if (world_.IsFrozen()) {
    world_.Thaw();
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server world moving again\n");
  }
}

void CGameServerShell::OnTerm() {
  const ServerWorldStats stats = world_.Stats();
  qv::GetConsoleRepository().Print(
      kGameColour, 0, "Game: server shell ends after %llu frames (%u objects created, %u removed)\n",
      static_cast<unsigned long long>(frames_), stats.created, stats.removed);
  EndPhysicsScene();
  world_.Stop();
  arena_.Stop();
  if (g_serverShell == this) g_serverShell = nullptr;
}

void CGameServerShell::OnUnloadWorld() {
  arena_.ReleaseWorld();
  EndPhysicsScene();
}

void CGameServerShell::EndPhysicsScene() {
  const PhysicsSceneStats physics = scene_.Stats();
  if (physics.bodies != 0) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %u bodies, %u asleep\n", physics.bodies,
                                     physics.asleep);
  }
  scene_.Stop();
}

void CGameServerShell::Update() {
  ++frames_;
  if (frames_ == 1) {
    if (!world_.Start()) {
      qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server objects could not be created\n");
    }
    scene_.Start();
  }
  world_.Frame(frames_);
  const uint32_t freezeAfter = g_freezeAfterFrames.Get();
  if (freezeAfter != 0 && !world_.IsFrozen() && frames_ - lastJoinFrame_ >= freezeAfter && scene_.AtRest()) {
    world_.Freeze();
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server world frozen after %llu frames\n",
                                     static_cast<unsigned long long>(frames_));
    world_.Report();
    scene_.Report();
  }
}

void CGameServerShell::GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) {
  uint32_t n = 0;
  const qv::GameObjectClassDescriptor* descriptors = GetSampleClasses(&n);
  if (classes != nullptr) *classes = descriptors;
  if (count != nullptr) *count = n;
}

}  // namespace game
