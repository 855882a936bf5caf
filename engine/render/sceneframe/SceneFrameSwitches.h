// The frame pipeline's built-in switches and developer selectors. The switches are all on in a
// normal frame and the selectors all off; no setting reaches them. They exist so that a developer
// build or a test can take one stage out, or draw a debug view, without touching the stage.
//
// Threads: render thread only (a member of the scene renderer).
#pragma once

#include <cstdint>

#include "engine/render/gather/GatherView.h"

namespace qv {

// Light types as the scene's lights carry them.
inline constexpr uint32_t kSceneLightTypeCount = 5;

// The G-buffer debug views (off: none).
enum class GBufferDebugView : uint32_t {
  kOff = 0,
  kDiffuse,
  kSpecular,
  kNormals,
  kDepth,
  kEmissive,
};

struct SceneFrameSwitches {
  bool lights = true;
  bool firstLightList = true;
  bool secondLightList = true;
  bool outdoorLight = true;
  bool shadows = true;
  bool shadowMapDrawing = true;
  bool lightTypes[kSceneLightTypeCount] = {true, true, true, true, true};
  GatherSwitches gather;  // section parts, prefab instances, occluders, area culling
  bool translucentLists[3] = {true, true, true};

  // Developer selectors.
  GBufferDebugView gbufferDebugView = GBufferDebugView::kOff;
  bool diffuseOverride = false;   // full-screen k_vDiffuseColor override after the G-buffer
  bool specularOverride = false;  // full-screen k_vSpecularScales override after the G-buffer
  bool shadowCasterDebug = false;
  bool wireframe = false;
  bool frozenCulling = false;
  bool batchColourView = false;
};

}  // namespace qv
