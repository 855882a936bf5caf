// The settings a planar sub-view draws with: the main view's parameters with the view point moved
// to the sub-view's camera, the main view's scene parameters without their clip plane (a sub-view
// never clips: the plane belongs to the main view's world, and the sub-view shows another place),
// the main view's target, and the frustum of the view record the state machine now holds.
//
// Threads: render thread only.
#pragma once

#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/sceneframe/SceneViewSettings.h"

namespace qv {

// The main view's scene parameters with the clip plane removed.
RenderSceneParams SubViewSceneParams(const RenderSceneParams& scene);

// Sub-view settings (sub-view flag 1) for `view`, the sub-view's record, from the main view's.
void BuildSubViewSettings(const SceneViewSettings& main, const CViewState& view, SceneViewSettings* out);

}  // namespace qv
