#include "game/LightVolumeBake.h"

#include "engine/client/EngineClientInterface.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "game/SampleSceneLights.h"
#include "game/WorldSaveSwitches.h"
#include "modules/console/ConsoleRepository.h"

namespace game {
namespace {

constexpr uint32_t kGameColour = 0xffffffffu;

qv::CConsoleVarString g_bakeLightVolume(
    "BakeLightVolume", "",
    "Plain file name (in the user folder) into which the game bakes the rooms' "
    "static light volume once its world has loaded (empty = no bake)");

qv::TInterfaceHolder<qv::IFileMgr> g_files(qv::kFileMgrInterfaceName);

// Frames in the world before the bake: the rooms' sections and the scene's lights are there.
constexpr uint32_t kFramesBeforeBake = 10;
// 3 x 2 x 3 points: the rooms' middle line (x 0; z 0 lies in the south room) and both sides of it.
constexpr uint32_t kGrid[3] = {3, 2, 3};
constexpr uint32_t kFaceSize = 16;
constexpr float kNear = 1.0f;
constexpr float kFar = 5000.0f;
// The grid keeps this far inside the rooms' east and west walls, and kInset inside the others,
// the floor and the top.
constexpr float kInsetX = 400.0f;
constexpr float kInset = 40.0f;

}  // namespace

std::string LightVolumeFileName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".sldv";
}

void CLightVolumeBake::Frame(qv::IEngineClient& engine, qv::IRenderer& renderer,
                             const qv::RenderSceneParams& params) {
  if (done_) return;
  const char* name = g_bakeLightVolume.Get();
  if (name == nullptr || name[0] == '\0') return;
  if (!engine.IsInWorld()) return;
  if (++framesInWorld_ < kFramesBeforeBake) return;
  done_ = true;
  if (!IsPlainFileName(name)) {
    qv::GetConsoleRepository().Print(
        kGameColour, 0, "Game: light volume file name \"%s\" refused: a plain file name is needed\n", name);
    return;
  }
  // Both rooms: the south room's floor to the north room's far wall.
  const qv::Vec3 low = kSouthRoom.min;
  const qv::Vec3 high = kNorthRoom.max;
  const qv::Vec3 centre{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
  const qv::Vec3 half{(high.x - low.x) * 0.5f - kInsetX, (high.y - low.y) * 0.5f - kInset,
                      (high.z - low.z) * 0.5f - kInset};
  const qv::RigidTransform volume(centre, qv::Quaternion{});
  if (!renderer.BakeStaticLightVolume(volume, half, kGrid[0], kGrid[1], kGrid[2], kFaceSize, kNear, kFar,
                                      params, name)) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: static light volume bake to %s refused\n", name);
    return;
  }
  renderer.Sync();
  const std::string file = LightVolumeFileName(name);
  qv::IStreamIn* in = g_files ? g_files.GetInterface()->OpenUserFileRead(file.c_str(), true) : nullptr;
  if (in == nullptr) {
    qv::GetConsoleRepository().Print(
        kGameColour, 0, "Game: static light volume of the rooms not written to %s\n", file.c_str());
    return;
  }
  const uint64_t size = in->Size();
  in->Release();
  qv::GetConsoleRepository().Print(
      kGameColour, 0,
      "Game: static light volume of the rooms baked to %s (%llu bytes, %u x %u x %u "
      "points)\n",
      file.c_str(), static_cast<unsigned long long>(size), kGrid[0], kGrid[1], kGrid[2]);
}

}  // namespace game
