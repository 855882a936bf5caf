#include "engine/render/renderer/RendererStandIns.h"

#include "engine/render/renderer/Renderer.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kStandInColour = 0xff7f7f7fu;

template <typename... Args>
void Note(const char* format, Args... args) {
  GetConsoleRepository().Print(kStandInColour, 0, format, args...);
}

const char* Name(const char* fileName) { return fileName != nullptr ? fileName : ""; }

}  // namespace

RendererStandInCounts& GetRendererStandInCounts() {
  static RendererStandInCounts counts;
  return counts;
}

CStaticLightVolumeBaker* GetStandInLightBakeTool() {
  static CStaticLightVolumeBaker tool;
  return &tool;
}

bool StandInBakeStaticLightVolume(const RigidTransform& /*volume*/, const Vec3& halfExtents, uint32_t gridX,
                                  uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                  const RenderSceneParams& /*params*/, const char* fileName) {
  GetRendererStandInCounts().bakes.fetch_add(1, std::memory_order_relaxed);
  Note(
      "[render] stand-in: light volume bake, half extents (%g %g %g), grid %u x %u x %u, faces %u, depth "
      "%g..%g "
      "to \"%s\"\n",
      halfExtents.x, halfExtents.y, halfExtents.z, gridX, gridY, gridZ, faceSize, nearZ, farZ,
      Name(fileName));
  return true;
}

bool StandInGetHardwareReport(HardwareReport* report, uint8_t flag) {
  GetRendererStandInCounts().hardwareReports.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: hardware report%s\n", flag != 0 ? " with fill rate" : "");
  if (report != nullptr) *report = HardwareReport{};
  return true;
}

}  // namespace qv
