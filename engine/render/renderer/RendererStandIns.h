// Stand-ins for the render-thread services the renderer's commands reach before they are built:
// the static-light-volume bake, the light-bake tool and the hardware report. Each counts the call, logs one
// console line naming what it was given, and neither draws nor writes a file; the pixel work replaces them.
//
// Threads: the bake on the render thread; the hardware report and the light-bake
// tool on the caller's; the counts on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

struct HardwareReport;

// What each stand-in was asked for since start.
struct RendererStandInCounts {
  std::atomic<uint64_t> bakes{0};
  std::atomic<uint64_t> hardwareReports{0};
};
RendererStandInCounts& GetRendererStandInCounts();

// The light-bake tool object (nothing it can do yet).
class CStaticLightVolumeBaker {
 public:
  const char* GetName() const { return "light-bake tool (stand-in)"; }
};
CStaticLightVolumeBaker* GetStandInLightBakeTool();

bool StandInBakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX,
                                  uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                  const RenderSceneParams& params, const char* fileName);
// Fills the report with zeros and answers true.
bool StandInGetHardwareReport(HardwareReport* report, uint8_t flag);

}  // namespace qv
