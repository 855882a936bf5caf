#include "engine/render/sceneframe/SceneView.h"

#include <cmath>
#include <cstring>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/post/PostPass.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneViewSettings.h"
#include "engine/render/states/GammaRamp.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {

SceneFrameStats g_builtInStats;
SceneFrameStats* g_stats = &g_builtInStats;

struct GammaState {
  float gamma = 0.0f;
  float scale = 0.0f;
  float offset = 0.0f;
};
GammaState g_gamma;
GammaRampApplier g_applier = nullptr;

bool Near(float a, float b) { return std::fabs(a - b) < 0.001f; }

}  // namespace

void SetFrameStatsTarget(SceneFrameStats* stats) { g_stats = stats != nullptr ? stats : &g_builtInStats; }

SceneFrameStats& GetFrameStatsTarget() { return *g_stats; }

bool RenderSceneView(CSceneObject* const* objects, uint32_t count, const Vec3* viewPoint,
                     const RenderSceneParams& params) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  if (machine.GetState() != RenderMachineState::kViewSet) return false;
  const CViewState& view = machine.GetView();
  if (view.mode == ViewMode::kScreen) return false;

  SceneFrameStats& stats = *g_stats;
  stats.counts = SceneFrameCounts();
  ++stats.views;

  GetRenderDevice().ApplyDefaultStates();

  SceneViewParams viewParams;
  viewParams.objects = count != 0 ? objects : nullptr;
  viewParams.objectCount = objects != nullptr ? count : 0;
  viewParams.explicitList = viewParams.objectCount != 0 ? 1 : 0;
  viewParams.viewPoint = viewPoint != nullptr ? *viewPoint : view.camera.position;

  SetBloomConstants(params.bloom);
  SetVelocityConstants(params.velocitySampleScale);

  SceneViewSettings settings;
  SceneViewSettings::Build(settings, 0, viewParams, params, view, machine.GetTarget());
  GetRenderScene().Render(settings);
  return true;
}

bool UpdateGammaRamp(float gamma, float scale, float offset) {
  if (Near(gamma, g_gamma.gamma) && Near(scale, g_gamma.scale) && Near(offset, g_gamma.offset)) return true;
  // The ramp takes values to the power 1 / gamma: nothing sensible comes of a gamma of 0 or less.
  if (!(gamma > 0.0f) || !std::isfinite(gamma) || !std::isfinite(scale) || !std::isfinite(offset)) return false;
  const bool applied = g_applier != nullptr ? g_applier(gamma, scale, offset) : ApplyGammaRamp(gamma, scale, offset);
  if (!applied) return false;
  g_gamma = {gamma, scale, offset};
  return true;
}

void SetGammaRampApplier(GammaRampApplier applier) { g_applier = applier; }

void ResetGammaState() { g_gamma = GammaState(); }

}  // namespace qv
