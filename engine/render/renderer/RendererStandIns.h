// Stand-ins for the render-thread services the renderer's commands reach before they are built:
// the four captures, the screenshots, the static-light-volume bake and the light-bake tool. Each counts the
// call, logs one console line naming what it was given, and neither draws nor writes a file; the pixel work
// replaces them.
//
// Threads: the captures and the bake on the render thread; the light-bake tool on the caller's; the counts on
// any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

class CRenderTargetSet;

// What each stand-in was asked for since start.
struct RendererStandInCounts {
  std::atomic<uint64_t> cubeMapCaptures{0};
  std::atomic<uint64_t> sphereMapCaptures{0};
  std::atomic<uint64_t> tiledViewCaptures{0};
  std::atomic<uint64_t> orthoViewCaptures{0};
  std::atomic<uint64_t> targetSetSaves{0};
  std::atomic<uint64_t> frontBufferSaves{0};
  std::atomic<uint64_t> bakes{0};
};
RendererStandInCounts& GetRendererStandInCounts();

// The light-bake tool object (nothing it can do yet).
class CStaticLightVolumeBaker {
 public:
  const char* GetName() const { return "light-bake tool (stand-in)"; }
};
CStaticLightVolumeBaker* GetStandInLightBakeTool();

bool StandInCaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ,
                                 float farZ, const RenderSceneParams& params, const char* fileName);
bool StandInCaptureSphereMapToFile(double time, const Vec3& position, const Vec3& axisX, const Vec3& axisY,
                                   const Vec3& axisZ, uint32_t faceSize, uint32_t size,
                                   uint32_t samplesPerAxis, float nearZ, float farZ,
                                   const RenderSceneParams& params, const char* fileName);
bool StandInCaptureTiledViewToFile(double time, const RigidTransform& camera, float fovX, float fovY,
                                   float nearZ, float farZ, const RenderSceneParams& params,
                                   uint32_t supersampling, uint32_t guardBorder, uint32_t width,
                                   uint32_t height, const char* fileName);
bool StandInCaptureOrthoViewToFile(double time, const RigidTransform& camera, float nearZ, float farZ,
                                   const RenderSceneParams& params, float halfWidth, float halfHeight,
                                   uint32_t width, uint32_t height, const char* fileName);
bool StandInSaveTargetSetToFile(const char* fileName, CRenderTargetSet* set);
bool StandInSaveFrontBufferToFile(const char* fileName);
bool StandInBakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX,
                                  uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                  const RenderSceneParams& params, const char* fileName);

}  // namespace qv
