// Offline lighting tools that run inside the renderer: the static-light-volume bake and the
// light-bake tool.
//
// The bake (CStaticLightVolumeBaker::Bake, the body of the renderer's bake command) renders the
// scene in six 90-degree views from every point of a box-shaped grid and writes, per grid point, the
// average colour arriving from each of the six axis directions into an "SLVD" user file
// (SlvdFile.h). The light-bake tool (the slots Create, Sample, Write, Destroy of the object the
// renderer hands out) renders the scene orthographically onto a polygon, splats what it sees into a
// lightmap grid through the polygon's texture coordinates (LightMapGrid.h), and writes the lightmap
// as a DDS user file of the caller's name.
//
// Both draw through a capture render step (engine/render/capture/CaptureRenderStep.h): the
// device's by default, a test's when one is given.
//
// Contract
// - Bake answers false, having made nothing, for a grid dimension under 2, a face size under 2 or
//   above kLightBakeMaxSide, a bloom exposure or luminance weight of 0 or less (or not finite), a
//   name that leaves the user folder, or a step that is not in state 1 (device ready). It answers
//   false when the file or the target cannot be made and when any step of the render fails; the
//   open view, target and frame are then closed, the target released and the unfinished file
//   dropped (an earlier file of the name stays). On success the file holds every record.
// - Create answers null for a side or render size under 2 or above kLightBakeMaxSide, or when the
//   grid or the target cannot be made. Sample ignores a null state, fewer than three vertices, a
//   polygon without area in view, a step that is not in state 1 (whose open frame it leaves as it
//   is) and a failing render (whose brackets it closes). Write answers
//   false for a null state, a name that leaves the user folder, or a file that cannot be written
//   (the grid is kept then); otherwise the grid is cleared. Destroy takes a null state.
//
// Threads: render thread only (the renderer's tool object posts each slot to it and waits). A tool
// state belongs to one caller at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/math/Transform.h"
#include "engine/render/capture/CaptureRenderStep.h"
#include "engine/render/lightbake/LightMapGrid.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

// Target flags of the bake's and the tool's render-target sets.
inline constexpr uint32_t kLightBakeTargetFlags = 223;
// The largest face, render and lightmap side taken (the largest texture side the engine reads).
inline constexpr uint32_t kLightBakeMaxSide = 16384;

struct BakeGridSize {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
};

struct LightBakeState;

// Makes the render step a bake or a tool state draws through.
using CaptureStepMaker = std::function<std::unique_ptr<ICaptureRenderStep>()>;

class CStaticLightVolumeBaker {
 public:
  // A null maker draws through the device (CDeviceCaptureRenderStep).
  explicit CStaticLightVolumeBaker(CaptureStepMaker makeStep = nullptr);
  virtual ~CStaticLightVolumeBaker() = default;

  // The bake through the device's step, and through a given one.
  static bool Bake(const RigidTransform& volume, const Vec3& halfExtents, const BakeGridSize& grid,
                   uint32_t faceSize, float nearZ, float farZ, const RenderSceneParams& params,
                   const char* outputName);
  static bool Bake(ICaptureRenderStep& step, const RigidTransform& volume, const Vec3& halfExtents,
                   const BakeGridSize& grid, uint32_t faceSize, float nearZ, float farZ,
                   const RenderSceneParams& params, const char* outputName);

  // The light-bake tool's slots, in order. `fileName` of Write is where the lightmap goes (a DDS
  // user file); mips are generated when asked for.
  virtual LightBakeState* Create(uint32_t width, uint32_t height, uint32_t renderSize);
  virtual void Sample(LightBakeState* state, const RenderSceneParams& params, float distance, float nearZ,
                      float farZ, uint32_t vertexCount, const LightBakeVertex* vertices);
  virtual bool Write(LightBakeState* state, uint32_t dilationPasses, bool makeMips, const char* fileName);
  virtual void Destroy(LightBakeState* state);

 private:
  CaptureStepMaker makeStep_;
};

}  // namespace qv
