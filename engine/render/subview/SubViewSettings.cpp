/*
 * Builds a sub-view's settings from copies of the main view's parameters, so the main settings
 * stay unchanged.
 */
#include "engine/render/subview/SubViewSettings.h"

namespace qv {

RenderSceneParams SubViewSceneParams(const RenderSceneParams& scene) {
  RenderSceneParams params = scene;
  params.clipPlane = RenderSceneParams::ClipPlane{};
  return params;
}

void BuildSubViewSettings(const SceneViewSettings& main, const CViewState& view, SceneViewSettings* out) {
  SceneViewParams viewParams = main.viewParams;
  // The clip plane is held in both parameter sets, so each copy is reset separately.
  viewParams.params.clipPlane = RenderSceneParams::ClipPlane{};
  viewParams.viewPoint = view.camera.position;
  SceneViewSettings::Build(*out, 1, viewParams, SubViewSceneParams(main.scene), view, main.target);
}

}  // namespace qv
