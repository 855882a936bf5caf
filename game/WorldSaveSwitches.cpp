#include "game/WorldSaveSwitches.h"

#include <cstring>
#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "game/GameObjects.h"
#include "modules/console/ConsoleRepository.h"

namespace game {
namespace {

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr uint32_t kSaveFlags = 0;

qv::CConsoleVarUInt g_saveAfterFrames("Game.Server.SaveWorldAfterFrames", 0,
                                      "Server frame after which the server saves its world once to the user file "
                                      "Game.Server.WorldSaveFile (0 = never)");
qv::CConsoleVarBool g_restoreWorld("Game.Server.RestoreWorld", false,
                                   "Restore the user file Game.Server.WorldSaveFile into the server when it "
                                   "starts, after its world is loaded");
qv::CConsoleVarString g_saveFile("Game.Server.WorldSaveFile", "world.qvsave",
                                 "Plain file name (in the user folder) of the server world's save");

qv::TInterfaceHolder<qv::IFileMgr> g_files(qv::kFileMgrInterfaceName);

// Only for checking that a restore gives back what was saved: a second save, taken the frame the
// restore ran, before the game moves anything.
qv::CConsoleVarString g_resaveFile("Game.Server.ResaveWorldFile", "",
                                   "Plain file name (in the user folder) of a save of the server world taken "
                                   "right after Game.Server.RestoreWorld restored it (empty = none)");

// `name` when it is a plain file name; null (and a console line) otherwise.
const char* CheckedSaveName(const char* name) {
  if (IsPlainFileName(name)) return name;
  qv::GetConsoleRepository().Print(kGameColour, 0,
                                   "Game: world save file name \"%s\" refused: a plain file name is needed\n",
                                   name != nullptr ? name : "");
  return nullptr;
}

void Print(const char* format, const char* name, int32_t value = 0) {
  qv::GetConsoleRepository().Print(kGameColour, 0, format, name, value);
}

void SaveWorldTo(qv::IEngineServer& engine, const char* name) {
  qv::IStreamOut* stream = g_files ? g_files.GetInterface()->OpenUserFileWrite(name, true) : nullptr;
  if (stream == nullptr) {
    Print("Game: world save %s could not be created\n", name);
    return;
  }
  ResetSavedSampleObjects();
  engine.SaveWorld(stream, kSaveFlags);
  const uint32_t objects = GetSavedSampleObjects();
  const bool failed = stream->HasError();
  const auto size = static_cast<int32_t>(stream->Tell());
  // Release puts the whole file in place, or leaves the old one when anything failed.
  stream->Release();
  if (failed) {
    Print("Game: world save %s failed\n", name);
  } else {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: world saved to %s (%d bytes, %u objects)\n", name,
                                     size, objects);
  }
}

}  // namespace

bool IsPlainFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strpbrk(name, "/\\:") != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strstr(name, "..") == nullptr;
}

bool IsWorldRestoreAsked() { return g_restoreWorld.Get(); }

void RestoreWorldNow(qv::IEngineServer& engine, std::vector<qv::CEngineObject*>& restored) {
  restored.clear();
  if (!g_restoreWorld.Get()) return;
  const char* name = CheckedSaveName(g_saveFile.Get());
  if (name == nullptr) return;
  qv::IStreamIn* stream = g_files ? g_files.GetInterface()->OpenUserFileRead(name, true) : nullptr;
  if (stream == nullptr) {
    Print("Game: world save %s could not be opened\n", name);
    return;
  }
  // Every object the restore brings back with its game state lands in `restored`.
  CollectRestoredObjects(&restored);
  const int32_t result = engine.RestoreWorld(stream, kSaveFlags);
  CollectRestoredObjects(nullptr);
  stream->Release();
  if (result == 0) {
    Print("Game: world restored from %s (result %d)\n", name, result);
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %u objects restored\n",
                                     static_cast<uint32_t>(restored.size()));
    const char* again = g_resaveFile.Get();
    if (again != nullptr && again[0] != '\0' && CheckedSaveName(again) != nullptr) SaveWorldTo(engine, again);
  } else {
    // Objects a failed restore made before it stopped stay in the world, but the game starts its own.
    Print("Game: world save %s refused (result %d)\n", name, result);
    restored.clear();
  }
}

void SaveWorldAtFrame(qv::IEngineServer& engine, uint64_t frame) {
  const uint32_t at = g_saveAfterFrames.Get();
  if (at == 0 || frame != at) return;
  const char* name = CheckedSaveName(g_saveFile.Get());
  if (name != nullptr) SaveWorldTo(engine, name);
}

}  // namespace game
