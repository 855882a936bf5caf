#include "engine/core/console/ConsoleVars.h"
#include "game/SampleGame.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

// Headless runs have no window to close: this ends them after a fixed number of frames.
qv::CConsoleVarUInt g_quitAfterFrames("Game.Headless.QuitAfterFrames", 0,
                                      "Number of client frames after which the game asks the engine to quit "
                                      "(0 = never); meant for headless runs");

constexpr uint32_t kGameColour = 0xffffffffu;

}  // namespace

int32_t CGameClientShell::OnEngineInitialized(qv::DriverSettings*, const qv::DeviceSettings*) {
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: client shell initialised\n");
  return 0;
}

void CGameClientShell::Update() {
  ++frames_;
  const uint32_t quitAfter = g_quitAfterFrames.Get();
  if (askedToQuit_ || quitAfter == 0 || frames_ < quitAfter) return;
  askedToQuit_ = true;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %llu frames run, asking the engine to quit\n",
                                   static_cast<unsigned long long>(frames_));
}

void CGameClientShell::OnEngineTerm() {
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: client shell ends after %llu frames\n",
                                   static_cast<unsigned long long>(frames_));
}

void CGameClientShell::OnDisconnected(uint32_t code, const char16_t*) {
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: disconnected (code %u)\n", code);
}

void CGameClientShell::GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) {
  // The sample game declares no object classes yet.
  if (classes != nullptr) *classes = nullptr;
  if (count != nullptr) *count = 0;
}

void CGameServerShell::GetObjectClasses(const qv::GameObjectClassDescriptor** classes, uint32_t* count) {
  if (classes != nullptr) *classes = nullptr;
  if (count != nullptr) *count = 0;
}

}  // namespace game
