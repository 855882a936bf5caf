// Stand-ins for the render-thread services the renderer's commands reach before they are built:
// the scene view, the four captures, the screenshots, the static-light-volume bake, the light-bake
// tool and the hardware report. Each counts the call and none draws or writes a file; the frame
// pipeline and the pixel work replace them.
//
// The scene view already does everything before drawing: for the view the state machine has set
// (perspective or orthographic; a given view point moves its eye there) it walks the render world's active worlds from the eye
// (FindEyeSection, or VisitVisibleSections where no section holds the eye), gathers the lists
// (GatherSceneObjects with area culling), turns the opaque lists into batches of a render batch
// queue (GatherOpaqueBatches), orders them as the G-buffer pass would and counts what it would
// draw: sections, parts, prefab instances, objects, batches and the state changes of the order
// (technique plus material changes). The queue is cleared again; the counts are published as the
// last scene view (ReadLastSceneView) and recorded for the run report (VisibilityWalkReport.h). A call with no view set, or a screen view, counts nothing
// but the call. The other stand-ins log one console line naming what they were given.
//
// Threads: the captures, the scene view and the bake on the render thread; the hardware report and
// the light-bake tool on the caller's; the counts and ReadLastSceneView on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

class CRenderTargetSet;
class CSceneObject;
struct HardwareReport;

// What each stand-in was asked for since start.
struct RendererStandInCounts {
  std::atomic<uint64_t> sceneViews{0};
  std::atomic<uint64_t> cubeMapCaptures{0};
  std::atomic<uint64_t> sphereMapCaptures{0};
  std::atomic<uint64_t> tiledViewCaptures{0};
  std::atomic<uint64_t> orthoViewCaptures{0};
  std::atomic<uint64_t> targetSetSaves{0};
  std::atomic<uint64_t> frontBufferSaves{0};
  std::atomic<uint64_t> bakes{0};
  std::atomic<uint64_t> hardwareReports{0};

  // The last scene view that had a view to gather for, as written by the render thread under
  // sceneViewSequence (odd while a write is under way); read it whole with ReadLastSceneView.
  std::atomic<uint64_t> sceneViewSequence{0};
  std::atomic<uint64_t> gatheredSceneViews{0};
  std::atomic<uint32_t> lastSections{0};
  std::atomic<uint32_t> lastParts{0};
  std::atomic<uint32_t> lastInstances{0};
  std::atomic<uint32_t> lastObjects{0};
  std::atomic<uint32_t> lastBatches{0};
  std::atomic<uint32_t> lastOrderedBatches{0};
  std::atomic<uint32_t> lastStateChanges{0};
};
RendererStandInCounts& GetRendererStandInCounts();

// What the last gathered scene view would draw; `views` counts the gathered views so far (0: none
// yet, and the rest is zero).
struct SceneViewRecord {
  uint64_t views = 0;
  uint32_t sections = 0;
  uint32_t parts = 0;
  uint32_t instances = 0;
  uint32_t objects = 0;
  uint32_t batches = 0;
  uint32_t orderedBatches = 0;
  uint32_t stateChanges = 0;
};
// A consistent copy (all fields from the same view), from any thread.
SceneViewRecord ReadLastSceneView();

// The light-bake tool object (nothing it can do yet).
class CStaticLightVolumeBaker {
 public:
  const char* GetName() const { return "light-bake tool (stand-in)"; }
};
CStaticLightVolumeBaker* GetStandInLightBakeTool();

bool StandInRenderSceneView(CSceneObject* const* objects, uint32_t count, const float* viewPoint,
                            const RenderSceneParams& params);
bool StandInCaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ, float farZ,
                                 const RenderSceneParams& params, const char* fileName);
bool StandInCaptureSphereMapToFile(double time, const Vec3& position, const Vec3& axisX, const Vec3& axisY,
                                   const Vec3& axisZ, uint32_t faceSize, uint32_t size, uint32_t samplesPerAxis,
                                   float nearZ, float farZ, const RenderSceneParams& params, const char* fileName);
bool StandInCaptureTiledViewToFile(double time, const RigidTransform& camera, float fovX, float fovY, float nearZ,
                                   float farZ, const RenderSceneParams& params, uint32_t supersampling,
                                   uint32_t guardBorder, uint32_t width, uint32_t height, const char* fileName);
bool StandInCaptureOrthoViewToFile(double time, const RigidTransform& camera, float nearZ, float farZ,
                                   const RenderSceneParams& params, float halfWidth, float halfHeight,
                                   uint32_t width, uint32_t height, const char* fileName);
bool StandInSaveTargetSetToFile(const char* fileName, CRenderTargetSet* set);
bool StandInSaveFrontBufferToFile(const char* fileName);
bool StandInBakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX,
                                  uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                  const RenderSceneParams& params, const char* fileName);
// Fills the report with zeros and answers true.
bool StandInGetHardwareReport(HardwareReport* report, uint8_t flag);

}  // namespace qv
