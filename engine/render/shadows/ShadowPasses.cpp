/*
 * Draws a view's shadow maps and then resolves the cascades into a screen mask, working entirely
 * on the state held in ShadowPassFrame. The cascades claim their slots in the shared table first,
 * and the per-light maps take what is left. Each cascade writes its sphere, matrix and distances
 * into the shared records, from which the mask pass computes its constants, so the mask must run
 * after the cascades of the same view. The visibility lists and the caster queue are reused by one
 * map after another and are emptied between them, or one map's casters would be drawn into the
 * next.
 */
#include "engine/render/shadows/ShadowPasses.h"

#include <algorithm>
#include <cmath>

#include "engine/render/culling/VectorOps.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shadows/ShadowCasters.h"
#include "engine/render/shadows/ShadowConstants.h"
#include "engine/render/shadows/ShadowMaskConstants.h"
#include "engine/render/shadows/ShadowMatrices.h"
#include "engine/render/shadows/ShadowPassDevice.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv {

namespace {

// Indexed by cascade number, not by shadow map slot.
const char* const kCascadeMarkers[kMaxShadowCascades] = {"Shadows.Cascade0", "Shadows.Cascade1",
                                                         "Shadows.Cascade2", "Shadows.Cascade3"};

// Ends the marker in the destructor, so that the early returns in the passes below still leave
// BeginMarker and EndMarker balanced.
class ScopedMarker {
 public:
  ScopedMarker(IShadowPassDevice& device, const char* name) : device_(device) { device_.BeginMarker(name); }
  ~ScopedMarker() { device_.EndMarker(); }
  ScopedMarker(const ScopedMarker&) = delete;
  ScopedMarker& operator=(const ScopedMarker&) = delete;

 private:
  IShadowPassDevice& device_;
};

// The slice's sphere, computed around the eye at the origin (so that its radius depends on the
// slice's shape alone, not on how far from the world's origin the eye is), then placed.
Sphere PlacedSliceSphere(const SliceView& view, float d0, float d1) {
  SliceView local = view;
  local.eye = {};
  Sphere sphere = SliceBoundingSphere(FrustumSlice(local, d0, d1));
  sphere.centre = sphere.centre + view.eye;
  return sphere;
}

// With the eye moved to the origin, the distance is measured from the zero vector, which keeps
// precision when the eye is far out in the world.
float SliceFarthestCorner(const SliceView& view, float d0, float d1) {
  SliceView local = view;
  local.eye = {};
  return SliceFarthestCornerDistance(FrustumSlice(local, d0, d1), {});
}

// Fits, fills and draws one cascade between splits[i] and splits[i + 1]; `light` must already be
// normalized. The slot is cleared before casters are gathered, so a cascade that ends up drawing
// nothing still holds cleared depth and white.
void RenderCascade(ShadowPassFrame& frame, uint32_t i, uint32_t slot, const float* splits,
                   const Vec3& light) {
  IShadowPassDevice& device = *frame.device;
  ScopedMarker marker(device, kCascadeMarkers[i]);
  if (!device.BindShadowMapLayout()) return;
  device.ClearShadowSlot(slot);
  const SliceView& view = frame.view;
  const float d0 = splits[i];
  const float d1 = splits[i + 1];
  Sphere sphere = PlacedSliceSphere(view, d0, d1);
  CascadeRecords& records = *frame.records;
  records.cascades[i].centre = sphere.centre;
  records.cascades[i].radius = sphere.radius;
  // Each cascade writes two entries, and the next cascade overwrites the second with its own far
  // split. With two cascades, i = 0 writes entries 1 and 2, then i = 1 writes 2 and 3, so only the
  // last cascade's farthest corner distance survives, in entry 3.
  records.distances[i + 1] = d1;
  records.distances[i + 2] = SliceFarthestCorner(view, d0, d1);

  // Casters: the slice out to the sphere's far side, extruded towards the light.
  const float casterFar = Dot(sphere.centre - view.eye, view.forward) + sphere.radius;
  frame.lists->Clear();
  // The far limit is a distance along the view's forward axis: a centre 30 ahead with a radius of
  // 25 gives 55, even if the slice itself ends at 50. It uses the fitted radius, before the floor
  // below can raise it.
  WalkCasterVolume(*frame.walker, FrustumSlice(view, d0, casterFar), view.eye, light, kCasterExtrusion,
                   *frame.lists);
  const RenderSceneParams::OutdoorLight& outdoor = frame.scene->outdoorLight;
  const ShadowLevels levels = CombineShadowLevels(outdoor.sectionShadowLevels[i],
                                                  outdoor.objectShadowLevels[i], frame.scene->shadowDetail);
  // The casters go to the queue through the sink, while the returned bounds are kept for building
  // the matrix.
  const Aabb casters = GatherShadowCasters(*frame.gatherView, *frame.lists, levels, *frame.sink);

  // The floor keeps the cascade's size when the field of view narrows.
  const float aspect = view.sizeY > 0.0f ? view.sizeX / view.sizeY : 1.0f;
  sphere.radius = std::max(sphere.radius, FloorSliceRadius(aspect, d0, d1));
  // Replaces the fitted radius recorded above, so that the record agrees with the sphere the
  // matrix is built from.
  records.cascades[i].radius = sphere.radius;
  // The negated comparison also catches a NaN radius, which std::max passes through when it is the
  // first argument; isfinite catches infinity.
  if (!(sphere.radius > 0.0f) || !std::isfinite(sphere.radius)) {
    // A slice without extent (numbers out of range) has no projection: nothing is drawn.
    device.ClearCasters();
    // The casters were already queued, so this exit needs the same clean-up as the normal end of
    // the function.
    frame.lists->Clear();
    device.ForgetBinding();
    return;
  }
  const CascadeMatrix matrix = StableCascadeMatrix(sphere, light, casters, frame.slotSize);
  // The mask pass reads these records later, so they must describe exactly the matrix the casters
  // are drawn with.
  records.cascades[i].matrix = matrix.matrix;
  records.cascades[i].scale = matrix.scale;

  device.DrawCasters(matrix.matrix);
  device.ClearCasters();
  frame.lists->Clear();
  device.ForgetBinding();
}

// Cascades are all or nothing: every condition is collected and tested before any slot is taken,
// and one allocation then covers the whole count.
void RenderCascades(ShadowPassFrame& frame) {
  const RenderSceneParams::OutdoorLight& outdoor = frame.scene->outdoorLight;
  CascadeConditions conditions;
  conditions.count = FrameCascadeCount(frame);
  conditions.slotsFit = ShadowSlotsFit(*frame.table, frame.slotCount, conditions.count);
  conditions.viewNear = frame.viewNear;
  conditions.shadowDistance = outdoor.shadowDistance;
  conditions.strength = outdoor.strength;
  conditions.direction = outdoor.direction;
  conditions.depthBias = OutdoorDepthBias(outdoor.depthBias);
  if (!frame.switches.shadowMaps || !frame.switches.outdoor || !CascadesEnabled(conditions)) return;
  const uint32_t c = conditions.count;

  Vec3 light;
  NormalizeTo(outdoor.direction, light);
  frame.device->SetDepthBias(conditions.depthBias, kShadowSlopeScaledBias);
  // The null light is the key under which the cascades own their slots; RenderShadowMaskPass looks
  // for the same key. The slots are used consecutively: with first = 0 and c = 4, cascades 0 to 3
  // draw into slots 0 to 3.
  const int32_t first = AllocShadowSlots(*frame.table, frame.slotCount, nullptr, c);
  if (first < 0) return;
  // c cascades have c + 1 boundaries, so c must not exceed kMaxShadowCascades, which also sizes
  // the marker names.
  float splits[kMaxShadowCascades + 1];
  const float far = std::min(kLargestOutdoorShadowDistance, outdoor.shadowDistance);
  ComputeCascadeSplits(splits, c, outdoor.splitBlend, frame.viewNear, far,
                       frame.records->distances[kCascadeStartEntry]);
  for (uint32_t i = 0; i < c; ++i) RenderCascade(frame, i, static_cast<uint32_t>(first) + i, splits, light);
}

// The light's own map: casters, a slot, the matrix, the draw.
template <typename Light>
void RenderLightShadow(ShadowPassFrame& frame, const Light& light, const char* marker, float depthBias,
                       bool (*gather)(const ShadowCasterSearch&, const Light&),
                       bool (*matrixOf)(const Light&, Matrix4&)) {
  IShadowPassDevice& device = *frame.device;
  ScopedMarker scoped(device, marker);
  device.SetDepthBias(depthBias, kShadowSlopeScaledBias);
  frame.lists->Clear();
  const ShadowCasterSearch search{frame.gatherView, frame.walker, frame.lists, frame.sink,
                                  frame.scene->shadowDetail};
  Matrix4 matrix;
  // The slot is requested only after both calls succeed, so a light whose gather or matrix fails
  // leaves its slot for a later light.
  if (gather(search, light) && matrixOf(light, matrix)) {
    const int32_t slot = AllocShadowSlots(*frame.table, frame.slotCount, &light, 1);
    if (slot >= 0 && device.BindShadowMapLayout()) {
      device.ClearShadowSlot(static_cast<uint32_t>(slot));
      device.DrawCasters(matrix);
      device.ForgetBinding();
    }
  }
  // Runs on the failing paths too, because casters may have been queued before the matrix, the
  // slot or the binding failed.
  device.ClearCasters();
  frame.lists->Clear();
}

// Walks the lights in list order, so earlier lights have first claim on the remaining slots. All
// four rules must be present, or no light gets a map.
void RenderLightShadows(ShadowPassFrame& frame, std::span<const CSceneLight* const> lights) {
  const ShadowLightRules& rules = frame.rules;
  if (rules.intensity == nullptr || rules.shouldDraw == nullptr || rules.castsShadow == nullptr ||
      rules.distanceFade == nullptr) {
    return;
  }
  const RenderSceneParams& scene = *frame.scene;
  const Vec3& eye = frame.view.eye;
  for (const CSceneLight* light : lights) {
    // Leaves the loop instead of skipping the light, because each remaining light would need a
    // free slot as well.
    if (!ShadowSlotsFit(*frame.table, frame.slotCount, 1)) break;
    if (light == nullptr || !rules.castsShadow(scene.shadowDetail, *light)) continue;
    if (!rules.shouldDraw(scene.lightDetail, *light, rules.intensity(scene, *light, eye))) continue;
    const float weight = LightShadowWeight(rules, *light, light->GetTransform().position.Distance(eye));
    // Written so that a NaN weight skips the light too.
    if (!(weight >= kShadowMinimumWeight)) continue;
    // The light type decides the cast, so the type test must stay paired with its class. A light
    // whose kind is switched off matches neither branch and gets no map.
    if (light->GetLightType() == kSceneLightDirectional && frame.switches.directional) {
      RenderLightShadow<CSceneDirectionalLight>(frame, static_cast<const CSceneDirectionalLight&>(*light),
                                                "Shadows.BoxLight", kDirectionalShadowDepthBias,
                                                &GatherDirectionalCasters, &DirectionalShadowMatrix);
    } else if (light->GetLightType() == kSceneLightSpotProjector && frame.switches.spot) {
      RenderLightShadow<CSceneSpotProjector>(frame, static_cast<const CSceneSpotProjector&>(*light),
                                             "Shadows.SpotLight", kSpotShadowDepthBias, &GatherSpotCasters,
                                             &SpotShadowMatrix);
    }
  }
}

}  // namespace

// Shared by the cascade and mask passes, so that the mask's constants are computed for the same
// number of cascades as were drawn.
uint32_t FrameCascadeCount(const ShadowPassFrame& frame) {
  return ResolveCascadeCount(frame.scene->outdoorLight.cascadeCount, kShadowCascadeCountOverride,
                             frame.slotCount);
}

// Multiplies the light's unit value by the fade for its kind's own pair of distances: a unit value
// of 0.8 with a fade of 0.5 weighs 0.4, which RenderLightShadows compares with
// kShadowMinimumWeight.
float LightShadowWeight(const ShadowLightRules& rules, const CSceneLight& light, float distance) {
  if (rules.distanceFade == nullptr) return 0.0f;
  float first = 0.0f;
  float second = 0.0f;
  if (light.GetLightType() == kSceneLightDirectional) {
    const auto& box = static_cast<const CSceneDirectionalLight&>(light);
    first = box.GetShadowFadeNear();
    second = box.GetShadowFadeFar();
  } else if (light.GetLightType() == kSceneLightSpotProjector) {
    const auto& spot = static_cast<const CSceneSpotProjector&>(light);
    first = spot.GetShadowFadeNear();
    second = spot.GetShadowFadeFar();
  } else {
    return 0.0f;
  }
  return light.GetUnitValue() * rules.distanceFade(first, second, distance);
}

// The cascades go first because both kinds of map draw from the same slot table. With lights
// switched off, neither the table nor the device is touched.
void RenderShadowCascadePasses(ShadowPassFrame& frame, std::span<const CSceneLight* const> firstLightList) {
  if (!frame.switches.lights) return;
  RenderCascades(frame);
  RenderLightShadows(frame, firstLightList);
  // Later passes would otherwise inherit the bias of the last map drawn.
  frame.device->SetDepthBias(0.0f, 0.0f);
}

void RenderShadowMaskPass(ShadowPassFrame& frame) {
  // No slot under the null key means no cascades were allocated, so the pass leaves before opening
  // a marker or changing the binding.
  if (FindShadowSlot(*frame.table, nullptr) < 0) return;
  IShadowPassDevice& device = *frame.device;
  ScopedMarker marker(device, "Shadows.Mask");
  if (!device.BindMaskLayout()) return;
  const uint32_t c = FrameCascadeCount(frame);
  // The depth bias comes from the same function and input as in RenderCascades, so the mask works
  // with the bias the cascades were drawn with.
  const ShadowMaskConstants constants =
      ComputeShadowMaskConstants(*frame.records, c, frame.slotCount, frame.slotSize,
                                 OutdoorDepthBias(frame.scene->outdoorLight.depthBias), frame.viewToWorld);
  device.BeginMaskDraw();
  device.SetMaskConstants(constants, frame.worldToClip, frame.view.eye);
  device.BindShadowMapTextures(true);
  device.DrawMask(constants.singleCascade);
  // The shadow map is also a render target, so it must not stay bound as a texture when slots are
  // next drawn.
  device.BindShadowMapTextures(false);
  device.EndMaskDraw();
  device.ForgetBinding();
}

}  // namespace qv
