#include "game/SampleGame.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr char kWorldName[] = "worlds\\arena.wld";

const CGameServerShell* g_serverShell = nullptr;

}  // namespace

const CGameServerShell* GetServerShell() { return g_serverShell; }

uint32_t CGameServerShell::OnInit() {
  g_serverShell = this;
  qv::IEngineServer* engine = EngineServer();
  if (engine == nullptr) return 1;
  if (engine->LoadWorld(kWorldName) != 0 || engine->RunWorld() != 0) return 1;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: server runs %s\n", kWorldName);
  return 0;
}

void CGameServerShell::OnClientAdded(qv::CClientLink* client) {
  if (qv::IEngineServer* engine = EngineServer()) engine->AdmitClient(client);
}

void CGameServerShell::OnTerm() {
  const ServerWorldStats stats = world_.Stats();
  qv::GetConsoleRepository().Print(
      kGameColour, 0, "Game: server shell ends after %llu frames (%u objects created, %u removed)\n",
      static_cast<unsigned long long>(frames_), stats.created, stats.removed);
  world_.Stop();
  if (g_serverShell == this) g_serverShell = nullptr;
}

void CGameServerShell::Update() {
  ++frames_;
  if (frames_ == 1 && !world_.Start()) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: the server objects could not be created\n");
  }
  world_.Frame(frames_);
}

void CGameServerShell::GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) {
  uint32_t n = 0;
  const qv::GameObjectClassDescriptor* descriptors = GetSampleClasses(&n);
  if (classes != nullptr) *classes = descriptors;
  if (count != nullptr) *count = n;
}

}  // namespace game
