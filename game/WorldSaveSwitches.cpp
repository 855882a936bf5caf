#include "game/WorldSaveSwitches.h"

#include <cstring>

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

// The save's name when it is a plain one; null (and a console line) otherwise.
const char* CheckedSaveName() {
  const char* name = g_saveFile.Get();
  if (IsPlainFileName(name)) return name;
  qv::GetConsoleRepository().Print(kGameColour, 0,
                                   "Game: world save file name \"%s\" refused: a plain file name is needed\n",
                                   name != nullptr ? name : "");
  return nullptr;
}

void Print(const char* format, const char* name, int32_t value = 0) {
  qv::GetConsoleRepository().Print(kGameColour, 0, format, name, value);
}

}  // namespace

bool IsPlainFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strpbrk(name, "/\\:") != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strstr(name, "..") == nullptr;
}

void RestoreWorldAtStart(qv::IEngineServer& engine) {
  if (!g_restoreWorld.Get()) return;
  const char* name = CheckedSaveName();
  if (name == nullptr) return;
  qv::IStreamIn* stream = g_files ? g_files.GetInterface()->OpenUserFileRead(name, true) : nullptr;
  if (stream == nullptr) {
    Print("Game: world save %s could not be opened\n", name);
    return;
  }
  // The restore makes each object it brings back through its class, so the instances made meanwhile
  // are the restored objects.
  const uint32_t before = GetLiveSampleObjects();
  const int32_t result = engine.RestoreWorld(stream, kSaveFlags);
  const uint32_t restored = GetLiveSampleObjects() - before;
  stream->Release();
  if (result == 0) {
    Print("Game: world restored from %s (result %d)\n", name, result);
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: %u objects restored\n", restored);
  } else {
    Print("Game: world save %s refused (result %d)\n", name, result);
  }
}

void SaveWorldAtFrame(qv::IEngineServer& engine, uint64_t frame) {
  const uint32_t at = g_saveAfterFrames.Get();
  if (at == 0 || frame != at) return;
  const char* name = CheckedSaveName();
  if (name == nullptr) return;
  qv::IStreamOut* stream = g_files ? g_files.GetInterface()->OpenUserFileWrite(name, true) : nullptr;
  if (stream == nullptr) {
    Print("Game: world save %s could not be created\n", name);
    return;
  }
  engine.SaveWorld(stream, kSaveFlags);
  const bool failed = stream->HasError();
  const auto size = static_cast<int32_t>(stream->Tell());
  // Release puts the whole file in place, or leaves the old one when anything failed.
  stream->Release();
  if (failed) {
    Print("Game: world save %s failed\n", name);
  } else {
    Print("Game: world saved to %s (%d bytes)\n", name, size);
  }
}

}  // namespace game
