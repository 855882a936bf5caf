#include "engine/render/renderer/RendererRenderSide.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/render/capture/CaptureTools.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/lightbake/LightBake.h"
#include "engine/render/lightbake/SlvdFile.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/scenereport/SceneFrameReport.h"
#include "engine/render/scenereport/VisibilityWalkReport.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/render/view/RenderStateMachine.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Render-thread data (the main thread touches it only while the render thread idles).
CRenderTargetSet* g_backBufferSet = nullptr;
// Whether the back buffer's set has had its shadow map widened (false again with a new set).
bool g_shadowMapFitted = false;

// The back buffer's set carries every target the scene pipeline binds: depth, the G-buffer and
// light accumulation, linear depth, the shadow map and mask, and the post effects' targets.
constexpr uint32_t kBackBufferSetFlags =
    target_flags::kBackBuffer | target_flags::kDepth | target_flags::kSceneBuffers |
    target_flags::kLinearDepth | target_flags::kShadowMaps | target_flags::kLastFrame | target_flags::kBloom |
    target_flags::kVelocity | target_flags::kAmbientOcclusion;
// Shadow-map slots tried in turn, widest first: four cascades and two lights, then fewer until one fits.
constexpr uint32_t kBackBufferShadowSlots[] = {6, 5, 4, 3, 2, 1};

// What a drawn scene view counted, for the run report's visibility and scene-frame lines.
void RecordForRunReport(const SceneFrameCounts& counts) {
  const uint64_t frame = GetRenderFrameCount() + 1;
  // The batches the G-buffer drew (those whose material and effect had loaded) with the state
  // changes they cost.
  RecordVisibilityView(
      {frame, counts.sections, counts.objects, counts.gbufferDrawn, counts.gbufferStateChanges});
  RecordSceneFrameView({frame, counts.passes, counts.draws, counts.lightsDrawn, counts.shadowLights});
}

// The shadow map holds the outdoor light's cascades and a few lights' maps side by side; a device
// that cannot make it that wide gets fewer slots (fewer cascades) rather than none. The set lives
// as long as the back buffer, so shadows turned on after it was made get their map from the next
// frame that binds it; the render thread's copy of "DrawShadows" decides (the client's value is
// the main thread's to change at any time).
void FitBackBufferShadowMap(CRenderTargetSet& set) {
  if ((set.GetFlags() & target_flags::kShadowMaps) == 0 || !IsDrawShadowsOn()) return;
  if (g_shadowMapFitted && set.GetTexture9() != nullptr) return;
  const uint32_t size = set.GetShadowMapSize();
  for (uint32_t slots : kBackBufferShadowSlots) {
    if (set.SetShadowMapSize(size, slots)) break;
  }
  g_shadowMapFitted = true;
}

constexpr uint32_t kReportColour = 0xff007f7fu;
constexpr uint32_t kFailureColour = 0xffff7f00u;

// The bake runs on the render thread after its command was posted: the console tells whether its
// file was written.
void ReportBake(bool baked, uint32_t gridX, uint32_t gridY, uint32_t gridZ, uint32_t faceSize,
                const char* fileName) {
  const std::string name = MakeSlvdFileName(fileName);
  if (baked) {
    GetConsoleRepository().Print(
        kReportColour, 0,
        "[render] static light volume baked: %u x %u x %u points, faces of %u pixels, "
        "written to \"%s\"\n",
        gridX, gridY, gridZ, faceSize, name.c_str());
  } else {
    GetConsoleRepository().Print(kFailureColour, 0, "[render] static light volume bake to \"%s\" failed\n",
                                 name.c_str());
  }
}

class CDefaultRendererRenderSide final : public IRendererRenderSide {
 public:
  bool BeginFrame(double seconds) override { return GetRenderStateMachine().BeginFrame(seconds); }
  bool EndFrame() override { return GetRenderStateMachine().EndFrame(); }
  bool SetTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair& origin,
                 uint8_t extra) override {
    CRenderTargetSet* target = set != nullptr ? set : GetBackBufferTargetSet();
    return GetRenderStateMachine().SetTarget(target, layout, flags, origin, extra);
  }
  bool EndTarget(uint32_t flags) override { return GetRenderStateMachine().EndTarget(flags); }
  bool CopyViewToLastFrame() override { return GetRenderStateMachine().CopyViewToLastFrame(); }
  bool SetPerspectiveView(const RigidTransform& camera, float fovX, float fovY, const NormalisedRect& rect,
                          float nearZ, float farZ) override {
    return GetRenderStateMachine().SetPerspectiveView(camera, fovX, fovY, rect, nearZ, farZ);
  }
  bool SetOrthoView(const RigidTransform& camera, const ViewPair& halfSize, const NormalisedRect& rect,
                    float nearZ, float farZ) override {
    return GetRenderStateMachine().SetOrthoView(camera, halfSize, rect, nearZ, farZ);
  }
  bool SetScreenView(const NormalisedRect& rect) override {
    return GetRenderStateMachine().SetScreenView(rect);
  }
  bool EndView() override { return GetRenderStateMachine().EndView(); }
  void Clear(uint32_t flags, uint32_t colour) override {
    const CRenderStateMachine& machine = GetRenderStateMachine();
    const CRenderTargetSet* set = machine.GetTarget().set.Get();
    if (machine.GetState() != RenderMachineState::kViewSet || set == nullptr) return;
    ClearTarget(flags, colour, *set, nullptr);
  }
  bool PresentFindsDeviceLost(uint8_t /*flags*/) override {
    // Only a frame that closed all its brackets is shown.
    if (GetRenderStateMachine().GetState() != RenderMachineState::kDeviceReady) return false;
    return !GetRenderDevice().Present();
  }

  bool RenderSceneView(CSceneObject* const* objects, uint32_t count, const float* viewPoint,
                       const RenderSceneParams& params) override {
    Vec3 point;
    if (viewPoint != nullptr) point = Vec3{viewPoint[0], viewPoint[1], viewPoint[2]};
    if (!qv::RenderSceneView(objects, count, viewPoint != nullptr ? &point : nullptr, params)) return false;
    RecordForRunReport(GetFrameStatsTarget().counts);
    return true;
  }
  bool CaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ, float farZ,
                            const RenderSceneParams& params, const char* fileName) override {
    CDeviceCaptureRenderStep step;
    return qv::CaptureCubeMapToFile(step, time, position, faceSize, nearZ, farZ, params, fileName);
  }
  bool CaptureSphereMapToFile(double time, const Vec3& position, const Vec3& axisX, const Vec3& axisY,
                              const Vec3& axisZ, uint32_t faceSize, uint32_t size, uint32_t samplesPerAxis,
                              float nearZ, float farZ, const RenderSceneParams& params,
                              const char* fileName) override {
    CDeviceCaptureRenderStep step;
    return qv::CaptureSphereMapToFile(step, time, position, axisX, axisY, axisZ, faceSize, size,
                                      samplesPerAxis, nearZ, farZ, params, fileName);
  }
  bool CaptureTiledViewToFile(double time, const RigidTransform& camera, float fovX, float fovY, float nearZ,
                              float farZ, const RenderSceneParams& params, uint32_t supersampling,
                              uint32_t guardBorder, uint32_t width, uint32_t height,
                              const char* fileName) override {
    CDeviceCaptureRenderStep step;
    return qv::CaptureTiledViewToFile(step, time, camera, fovX, fovY, nearZ, farZ, params, supersampling,
                                      guardBorder, width, height, fileName);
  }
  bool CaptureOrthoViewToFile(double time, const RigidTransform& camera, float nearZ, float farZ,
                              const RenderSceneParams& params, float halfWidth, float halfHeight,
                              uint32_t width, uint32_t height, const char* fileName) override {
    CDeviceCaptureRenderStep step;
    return qv::CaptureOrthoViewToFile(step, time, camera, nearZ, farZ, params, halfWidth, halfHeight, width,
                                      height, fileName);
  }
  bool SaveTargetSetToFile(const char* fileName, CRenderTargetSet* set) override {
    return qv::SaveTargetSetToFile(fileName, set);
  }
  bool SaveFrontBufferToFile(const char* fileName) override { return qv::SaveFrontBufferToFile(fileName); }
  bool BakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX,
                             uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                             const RenderSceneParams& params, const char* fileName) override {
    const bool baked = CStaticLightVolumeBaker::Bake(volume, halfExtents, BakeGridSize{gridX, gridY, gridZ},
                                                     faceSize, nearZ, farZ, params, fileName);
    ReportBake(baked, gridX, gridY, gridZ, faceSize, fileName);
    return baked;
  }
  bool UpdateGammaRamp(float gamma, float scale, float offset) override {
    return qv::UpdateGammaRamp(gamma, scale, offset);
  }
};

IRendererRenderSide* g_installed = nullptr;

}  // namespace

IRendererRenderSide& GetDefaultRendererRenderSide() {
  static CDefaultRendererRenderSide side;
  return side;
}

IRendererRenderSide& GetRendererRenderSide() {
  return g_installed != nullptr ? *g_installed : GetDefaultRendererRenderSide();
}

void SetRendererRenderSide(IRendererRenderSide* side) { g_installed = side; }

CRenderTargetSet* GetBackBufferTargetSet() {
  if (g_backBufferSet == nullptr) {
    const CRenderDevice& device = GetRenderDevice();
    if (device.GetDevice() == nullptr) return nullptr;
    const devicekit::PresentParameters& present = device.GetPresentParameters();
    // A set that cannot be made is tried again by the next frame that needs it.
    if (!CreateRenderTargetSet(present.backBufferWidth, present.backBufferHeight, kBackBufferSetFlags,
                               devicekit::Format::A8R8G8B8, g_backBufferSet)) {
      return nullptr;
    }
    g_shadowMapFitted = false;
  }
  FitBackBufferShadowMap(*g_backBufferSet);
  return g_backBufferSet;
}

void ReleaseBackBufferTargetSet() {
  if (CRenderTargetSet* set = std::exchange(g_backBufferSet, nullptr)) set->Release();
}

}  // namespace qv
