/*
 * Drives one scene view from the caller's raw parameters to the drawn result, and keeps the last
 * applied gamma ramp. RenderSceneView tests the state machine first, clears the counts of the
 * current statistics record, has BuildSceneViewSettings sanitise the parameters and fill a
 * settings record, uploads the bloom and velocity constants from that record and then runs the
 * scene renderer. Passes and draws are booked as differences of running counters read on both
 * sides of the render. The statistics target, the ramp applier and the gamma values are file-level
 * state without a lock.
 */
#include "engine/render/sceneframe/SceneView.h"

#include <cmath>
#include <cstring>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/post/PostPass.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneViewSettings.h"
#include "engine/render/states/GammaRamp.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {

SceneFrameStats g_builtInStats;
// Never null, because SetFrameStatsTarget maps null to the built-in record; the code below
// dereferences it unchecked. A redirected record stays the caller's and must outlive its use as
// the target.
SceneFrameStats* g_stats = &g_builtInStats;

// The values last applied with success. With all three at zero, a first request such as (1, 1, 0)
// differs by 1 and reaches the applier.
struct GammaState {
  float gamma = 0.0f;
  float scale = 0.0f;
  float offset = 0.0f;
};
GammaState g_gamma;
GammaRampApplier g_applier = nullptr;

// The device's draw calls so far (0 without a device: a device made during the view is not counted).
uint64_t DrawCallCount() {
  const devicekit::IDevice* device = GetRenderDevice().GetDevice();
  return device != nullptr ? device->GetDrawCallCount() : 0;
}

// A NaN or infinite difference compares false, so such input never passes for unchanged and goes
// on to the finite test in UpdateGammaRamp.
bool Near(float a, float b) { return std::fabs(a - b) < 0.001f; }

}  // namespace

void SetFrameStatsTarget(SceneFrameStats* stats) { g_stats = stats != nullptr ? stats : &g_builtInStats; }

SceneFrameStats& GetFrameStatsTarget() { return *g_stats; }

RenderSceneParams SanitizeSceneParams(const RenderSceneParams& params) {
  static const RenderSceneParams kDefaults;
  RenderSceneParams p = params;
  // Replaces NaN and infinities only; a finite value passes whatever its size.
  const auto fix = [](float& value, float fallback) {
    if (!std::isfinite(value)) value = fallback;
  };
  const auto fixN = [&fix](float* values, const float* fallback, int count) {
    for (int i = 0; i < count; ++i) fix(values[i], fallback[i]);
  };
  const auto fix3 = [&fix](Vec3& v, const Vec3& fallback) {
    fix(v.x, fallback.x);
    fix(v.y, fallback.y);
    fix(v.z, fallback.z);
  };
  // One bad component replaces the whole rotation, since mixing components of two quaternions
  // would give an unrelated, generally non-unit one. The position is still mended component by
  // component.
  const auto fixTransform = [&fix3](RigidTransform& t, const RigidTransform& fallback) {
    fix3(t.position, fallback.position);
    const Quaternion& q = t.rotation;
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
      t.rotation = fallback.rotation;
    }
  };
  const RenderSceneParams& d = kDefaults;
  // One non-finite value resets the whole clip plane record. The loop then goes on over the
  // default values just copied in.
  for (float value : p.clipPlane.plane) {
    if (!std::isfinite(value)) p.clipPlane = d.clipPlane;
  }
  fix3(p.ambientColour, d.ambientColour);
  fix3(p.secondColour, d.secondColour);
  fixN(p.values, d.values, 3);
  fix3(p.translucentLightColour, d.translucentLightColour);
  fix3(p.translucentFaceScales[0], d.translucentFaceScales[0]);
  fix3(p.translucentFaceScales[1], d.translucentFaceScales[1]);
  fix(p.velocitySampleScale, d.velocitySampleScale);
  RenderSceneParams::Bloom& b = p.bloom;
  fix(b.exposure, d.bloom.exposure);
  fix(b.luminanceWeight, d.bloom.luminanceWeight);
  fix(b.imageBlend, d.bloom.imageBlend);
  fix(b.imageWeight, d.bloom.imageWeight);
  fixN(b.values, d.bloom.values, 3);
  fix3(b.radialBlurLight, d.bloom.radialBlurLight);
  fix(b.filterScale, d.bloom.filterScale);
  fixN(b.radialBlurValues, d.bloom.radialBlurValues, 4);
  RenderSceneParams::Fog& f = p.fog;
  fix(f.fogA, d.fog.fogA);
  fix(f.lightA, d.fog.lightA);
  fix(f.fogB, d.fog.fogB);
  fix(f.lightB, d.fog.lightB);
  fix(f.fogC, d.fog.fogC);
  fix(f.lightC, d.fog.lightC);
  fix(f.fogD, d.fog.fogD);
  fix(f.lightD, d.fog.lightD);
  fix3(f.lightDirection, d.fog.lightDirection);
  RenderSceneParams::DepthOfField& dof = p.depthOfField;
  fix(dof.farStart, d.depthOfField.farStart);
  fix(dof.farEnd, d.depthOfField.farEnd);
  fix(dof.farValue, d.depthOfField.farValue);
  fix(dof.nearStart, d.depthOfField.nearStart);
  fix(dof.nearEnd, d.depthOfField.nearEnd);
  fix(dof.nearValue, d.depthOfField.nearValue);
  fix(p.boxBlur.start, d.boxBlur.start);
  fix(p.boxBlur.end, d.boxBlur.end);
  fixN(p.boxBlur.values, d.boxBlur.values, 2);
  fix(p.vignette.start, d.vignette.start);
  fix(p.vignette.end, d.vignette.end);
  fix(p.vignette.value, d.vignette.value);
  RenderSceneParams::OutdoorLight& o = p.outdoorLight;
  fix(o.strength, d.outdoorLight.strength);
  fix3(o.direction, d.outdoorLight.direction);
  fix(o.parameter, d.outdoorLight.parameter);
  fix(o.shadowDistance, d.outdoorLight.shadowDistance);
  fix(o.splitBlend, d.outdoorLight.splitBlend);
  fix(o.depthBias, d.outdoorLight.depthBias);
  for (uint32_t i = 0; i < 3; ++i) {
    RenderSceneParams::Entry& e = p.subViews[i];
    fixTransform(e.transform, d.subViews[i].transform);
    fix3(e.referencePoint, d.subViews[i].referencePoint);
    fix(e.scale, d.subViews[i].scale);
  }
  fixTransform(p.previousCamera, d.previousCamera);
  fixN(p.previousFieldOfView, d.previousFieldOfView, 2);
  return p;
}

bool BuildSceneViewSettings(CSceneObject* const* objects, uint32_t count, const Vec3* viewPoint,
                            const RenderSceneParams& params, SceneViewSettings& settings) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  if (machine.GetState() != RenderMachineState::kViewSet) return false;
  const CViewState& view = machine.GetView();
  if (view.mode == ViewMode::kScreen) return false;
  SceneViewParams viewParams;
  // Pointer and count are made to agree: a null list with a count of 5 becomes null, 0 and no
  // explicit list, the same as a count of 0.
  viewParams.objects = count != 0 ? objects : nullptr;
  viewParams.objectCount = objects != nullptr ? count : 0;
  viewParams.explicitList = viewParams.objectCount != 0 ? 1 : 0;
  const bool pointUsable = viewPoint != nullptr && std::isfinite(viewPoint->x) &&
                           std::isfinite(viewPoint->y) && std::isfinite(viewPoint->z);
  // A view point with a non-finite component counts as absent and is not mended in part.
  viewParams.viewPoint = pointUsable ? *viewPoint : view.camera.position;
  SceneViewSettings::Build(settings, 0, viewParams, SanitizeSceneParams(params), view, machine.GetTarget());
  return true;
}

bool RenderSceneView(CSceneObject* const* objects, uint32_t count, const Vec3* viewPoint,
                     const RenderSceneParams& params) {
  // The test comes before the statistics are touched. BuildSceneViewSettings makes the same one,
  // so its result is not looked at below.
  const CRenderStateMachine& machine = GetRenderStateMachine();
  if (machine.GetState() != RenderMachineState::kViewSet || machine.GetView().mode == ViewMode::kScreen) {
    return false;
  }
  // Bound once, so the totals at the end go into the record cleared here.
  SceneFrameStats& stats = *g_stats;
  // The counts describe the latest view while `views` runs on: after three views it reads 3 and
  // the counts are those of the third.
  stats.counts = SceneFrameCounts();
  ++stats.views;

  GetRenderDevice().ApplyDefaultStates();

  SceneViewSettings settings;
  BuildSceneViewSettings(objects, count, viewPoint, params, settings);
  // Both uploads read settings.scene, the sanitised copy, rather than `params`.
  SetBloomConstants(settings.scene.bloom);
  SetVelocityConstants(settings.scene.velocitySampleScale);
  const uint64_t markersBefore = GetRenderMarkerCount();
  const uint64_t drawsBefore = DrawCallCount();
  GetRenderScene().Render(settings);
  stats.counts.passes = static_cast<uint32_t>(GetRenderMarkerCount() - markersBefore);
  const uint64_t drawsAfter = DrawCallCount();
  // A device counter that fell during the view would wrap the unsigned difference; 500 before and
  // 20 after gives 0 draws.
  stats.counts.draws = static_cast<uint32_t>(drawsAfter >= drawsBefore ? drawsAfter - drawsBefore : 0);
  return true;
}

bool UpdateGammaRamp(float gamma, float scale, float offset) {
  // Compared with the last applied values, not the last requested, so small steps add up: after
  // 1.0, a gamma of 1.0008 is skipped but 1.0012 is applied.
  if (Near(gamma, g_gamma.gamma) && Near(scale, g_gamma.scale) && Near(offset, g_gamma.offset)) return true;
  // The ramp takes values to the power 1 / gamma: nothing sensible comes of a gamma of 0 or less.
  if (!(gamma > 0.0f) || !std::isfinite(gamma) || !std::isfinite(scale) || !std::isfinite(offset))
    return false;
  const bool applied =
      g_applier != nullptr ? g_applier(gamma, scale, offset) : ApplyGammaRamp(gamma, scale, offset);
  if (!applied) return false;
  g_gamma = {gamma, scale, offset};
  return true;
}

void SetGammaRampApplier(GammaRampApplier applier) { g_applier = applier; }

void ResetGammaState() { g_gamma = GammaState(); }

}  // namespace qv
