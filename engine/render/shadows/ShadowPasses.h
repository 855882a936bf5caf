// The shadow passes of a view, as the scene renderer runs them after the G-buffer when shadows are
// drawn:
// - RenderShadowCascadePasses: the outdoor light's cascades (up to four slots of the shadow map),
//   each fitted to the bounding sphere of its slice of the view and drawn with the casters found
//   in the slice's volume extruded towards the light; then one map per shadowed box light and spot
//   projector of the first light list while slots are left; the depth bias ends at (0, 0).
// - RenderShadowMaskPass: the screen-space mask the cascades resolve into (nothing unless the
//   cascades took slots this view).
//
// Failure handling: too few slots for all cascades gives no cascades (the outdoor light draws
// unshadowed); a light that finds no slot gets no map; a set that does not bind in the shadow
// layout skips that cascade or light; a light whose matrix cannot be formed is skipped.
//
// The per-light decisions (which lights draw, how bright, which cast shadows, the distance fade)
// are the deferred lights' own, reached through ShadowLightRules so that both passes decide alike.
//
// Threads: render thread only; the cascade records are process-wide (GetCascadeRecords).
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/render/shadows/CascadeSplits.h"
#include "engine/render/shadows/FrustumSlice.h"
#include "engine/render/shadows/ShadowLightTable.h"

namespace qv {

class CSceneLight;
class CVisibilityWalker;
class IGatherBatchSink;
class IShadowPassDevice;
struct GatherViewSettings;
struct RenderSceneParams;
struct VisibilityFrameLists;

// The deferred lights' per-light rules (null members: the light is never given a map).
struct ShadowLightRules {
  float (*intensity)(const RenderSceneParams& params, const CSceneLight& light, const Vec3& eye) = nullptr;
  bool (*shouldDraw)(uint32_t lightDetail, const CSceneLight& light, float intensity) = nullptr;
  bool (*castsShadow)(uint32_t shadowDetail, const CSceneLight& light) = nullptr;
  // The fade at `distance` between two fade distances (as the light intensity's).
  float (*distanceFade)(float first, float second, float distance) = nullptr;
};

// The pipeline's built-in switches the shadow passes consult (all on in a normal frame).
struct ShadowSwitches {
  bool lights = true;
  bool shadowMaps = true;  // the cascades
  bool outdoor = true;
  bool directional = true;
  bool spot = true;
};

// Everything one view's shadow passes read and write.
struct ShadowPassFrame {
  const RenderSceneParams* scene = nullptr;  // the scene parameters
  SliceView view;                            // eye, axes, size pair, orthographic
  float viewNear = 0.0f;
  Matrix3x4 viewToWorld;
  Matrix4 worldToClip;
  const GatherViewSettings* gatherView = nullptr;
  CVisibilityWalker* walker = nullptr;
  VisibilityFrameLists* lists = nullptr;  // the second lists
  IGatherBatchSink* sink = nullptr;       // into the queue the device draws
  ShadowLightTable* table = nullptr;
  uint32_t slotCount = 0;  // N
  uint32_t slotSize = 0;   // S
  ShadowSwitches switches;
  ShadowLightRules rules;
  IShadowPassDevice* device = nullptr;
  CascadeRecords* records = nullptr;  // GetCascadeRecords() in a frame
};

// The cascade count of the frame: the scene parameters' through ResolveCascadeCount.
uint32_t FrameCascadeCount(const ShadowPassFrame& frame);

void RenderShadowCascadePasses(ShadowPassFrame& frame, std::span<const CSceneLight* const> firstLightList);
void RenderShadowMaskPass(ShadowPassFrame& frame);

// The weight of a light's own shadow map at `distance` from the eye: its float parameter times
// the fade between the light kind's shadow fade distances (0 for a light of another kind).
float LightShadowWeight(const ShadowLightRules& rules, const CSceneLight& light, float distance);

}  // namespace qv
