#include "engine/render/renderer/RendererStandIns.h"

#include <cmath>
#include <thread>

#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/scenereport/VisibilityWalkReport.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/viewgather/SceneViewGathering.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/world/RenderWorld.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kStandInColour = 0xff7f7f7fu;

template <typename... Args>
void Note(const char* format, Args... args) {
  GetConsoleRepository().Print(kStandInColour, 0, format, args...);
}

const char* Name(const char* fileName) { return fileName != nullptr ? fileName : ""; }

void PublishSceneView(const SceneViewTally& tally) {
  RendererStandInCounts& counts = GetRendererStandInCounts();
  counts.sceneViewSequence.fetch_add(1, std::memory_order_acq_rel);
  counts.lastSections.store(tally.sections, std::memory_order_relaxed);
  counts.lastParts.store(tally.parts, std::memory_order_relaxed);
  counts.lastInstances.store(tally.instances, std::memory_order_relaxed);
  counts.lastObjects.store(tally.objects, std::memory_order_relaxed);
  counts.lastBatches.store(tally.batches, std::memory_order_relaxed);
  counts.lastOrderedBatches.store(tally.orderedBatches, std::memory_order_relaxed);
  counts.lastStateChanges.store(tally.StateChanges(), std::memory_order_relaxed);
  counts.gatheredSceneViews.fetch_add(1, std::memory_order_relaxed);
  counts.sceneViewSequence.fetch_add(1, std::memory_order_release);
}

}  // namespace

SceneViewRecord ReadLastSceneView() {
  const RendererStandInCounts& counts = GetRendererStandInCounts();
  SceneViewRecord record;
  for (;;) {
    const uint64_t before = counts.sceneViewSequence.load(std::memory_order_acquire);
    if ((before & 1u) == 0) {
      record.views = counts.gatheredSceneViews.load(std::memory_order_relaxed);
      record.sections = counts.lastSections.load(std::memory_order_relaxed);
      record.parts = counts.lastParts.load(std::memory_order_relaxed);
      record.instances = counts.lastInstances.load(std::memory_order_relaxed);
      record.objects = counts.lastObjects.load(std::memory_order_relaxed);
      record.batches = counts.lastBatches.load(std::memory_order_relaxed);
      record.orderedBatches = counts.lastOrderedBatches.load(std::memory_order_relaxed);
      record.stateChanges = counts.lastStateChanges.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (counts.sceneViewSequence.load(std::memory_order_relaxed) == before) return record;
    }
    std::this_thread::yield();
  }
}

RendererStandInCounts& GetRendererStandInCounts() {
  static RendererStandInCounts counts;
  return counts;
}

CStaticLightVolumeBaker* GetStandInLightBakeTool() {
  static CStaticLightVolumeBaker tool;
  return &tool;
}

bool StandInRenderSceneView(CSceneObject* const* objects, uint32_t count, const float* viewPoint,
                            const RenderSceneParams& params) {
  GetRendererStandInCounts().sceneViews.fetch_add(1, std::memory_order_relaxed);
  const CRenderStateMachine& machine = GetRenderStateMachine();
  if (machine.GetState() != RenderMachineState::kViewSet) return true;
  CViewState state = machine.GetView();
  // A given view point moves the eye; the view keeps its direction and shape.
  if (viewPoint != nullptr && std::isfinite(viewPoint[0]) && std::isfinite(viewPoint[1]) &&
      std::isfinite(viewPoint[2])) {
    state.camera.position = Vec3{viewPoint[0], viewPoint[1], viewPoint[2]};
  }
  GatherViewSettings view;
  if (!MakeGatherViewFromState(state, params.values[2], &view)) return true;
  if (objects != nullptr && count > 0) {
    view.explicitObjects = objects;
    view.explicitObjectCount = count;
  }
  // Built for each view: the frame pipeline will own long-lived ones.
  CVisibilityWalker walker(GetRenderWorld());
  VisibilityFrameLists lists;
  CEngineBatchBackend backend;
  CRenderBatchQueue queue(backend);
  const SceneViewTally tally = GatherSceneView(view, walker, lists, queue, kPassGroupFullDeferred, nullptr);
  queue.Clear();
  PublishSceneView(tally);
  RecordVisibilityView({GetRenderFrameCount() + 1, tally.sections, tally.objects, tally.batches, tally.StateChanges()});
  return true;
}

bool StandInCaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ, float farZ,
                                 const RenderSceneParams& /*params*/, const char* fileName) {
  GetRendererStandInCounts().cubeMapCaptures.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: cube map capture at %.3f (%g %g %g), faces %u, depth %g..%g to \"%s\"\n", time,
       position.x, position.y, position.z, faceSize, nearZ, farZ, Name(fileName));
  return true;
}

bool StandInCaptureSphereMapToFile(double time, const Vec3& position, const Vec3& /*axisX*/, const Vec3& /*axisY*/,
                                   const Vec3& /*axisZ*/, uint32_t faceSize, uint32_t size, uint32_t samplesPerAxis,
                                   float nearZ, float farZ, const RenderSceneParams& /*params*/,
                                   const char* fileName) {
  GetRendererStandInCounts().sphereMapCaptures.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: sphere map capture at %.3f (%g %g %g), faces %u, size %u, samples %u, depth %g..%g "
       "to \"%s\"\n",
       time, position.x, position.y, position.z, faceSize, size, samplesPerAxis, nearZ, farZ, Name(fileName));
  return true;
}

bool StandInCaptureTiledViewToFile(double time, const RigidTransform& /*camera*/, float fovX, float fovY, float nearZ,
                                   float farZ, const RenderSceneParams& /*params*/, uint32_t supersampling,
                                   uint32_t guardBorder, uint32_t width, uint32_t height, const char* fileName) {
  GetRendererStandInCounts().tiledViewCaptures.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: tiled view capture at %.3f, fov %g x %g, depth %g..%g, %ux supersampling, border %u, "
       "%u x %u to \"%s\"\n",
       time, fovX, fovY, nearZ, farZ, supersampling, guardBorder, width, height, Name(fileName));
  return true;
}

bool StandInCaptureOrthoViewToFile(double time, const RigidTransform& /*camera*/, float nearZ, float farZ,
                                   const RenderSceneParams& /*params*/, float halfWidth, float halfHeight,
                                   uint32_t width, uint32_t height, const char* fileName) {
  GetRendererStandInCounts().orthoViewCaptures.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: ortho view capture at %.3f, depth %g..%g, half size %g x %g, %u x %u to \"%s\"\n", time,
       nearZ, farZ, halfWidth, halfHeight, width, height, Name(fileName));
  return true;
}

bool StandInSaveTargetSetToFile(const char* fileName, CRenderTargetSet* /*set*/) {
  GetRendererStandInCounts().targetSetSaves.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: target set saved to \"%s\"\n", Name(fileName));
  return true;
}

bool StandInSaveFrontBufferToFile(const char* fileName) {
  GetRendererStandInCounts().frontBufferSaves.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: front buffer saved to \"%s\"\n", Name(fileName));
  return true;
}

bool StandInBakeStaticLightVolume(const RigidTransform& /*volume*/, const Vec3& halfExtents, uint32_t gridX,
                                  uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                  const RenderSceneParams& /*params*/, const char* fileName) {
  GetRendererStandInCounts().bakes.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: light volume bake, half extents (%g %g %g), grid %u x %u x %u, faces %u, depth %g..%g "
       "to \"%s\"\n",
       halfExtents.x, halfExtents.y, halfExtents.z, gridX, gridY, gridZ, faceSize, nearZ, farZ, Name(fileName));
  return true;
}

bool StandInGetHardwareReport(HardwareReport* report, uint8_t flag) {
  GetRendererStandInCounts().hardwareReports.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: hardware report%s\n", flag != 0 ? " with fill rate" : "");
  if (report != nullptr) *report = HardwareReport{};
  return true;
}

}  // namespace qv
