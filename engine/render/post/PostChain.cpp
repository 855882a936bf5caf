// The post chain at the end of a scene view: bloom (or the last-frame copy), velocity, depth of
// field.
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassBackend.h"
#include "engine/render/post/PostSettings.h"
#include "engine/render/targets/RenderTargetSet.h"

namespace qv {

// Bloom runs first because depth of field reuses bloom's targets as scratch.
void RenderPostChain(const PostView& view) {
  IPostPassBackend& backend = GetPostPassBackend();
  if (view.set == nullptr || view.params == nullptr) return;
  // The states are compared as numbers, so this relies on the enum listing every state that may
  // draw after kInFrame.
  if (static_cast<uint32_t>(backend.GetState()) < static_cast<uint32_t>(RenderMachineState::kInFrame)) return;
  const uint32_t flags = view.set->GetFlags();
  const RenderSceneParams& params = *view.params;

  if ((flags & target_flags::kBloom) != 0 && ReadBloomSettings(params).enable) {
    RenderBloom(view);
  } else {
    backend.CopyViewToLastFrame();
  }

  const PostSwitches switches = ReadPostSwitches(params);
  const bool perspective = view.view != nullptr && view.view->mode == ViewMode::kPerspective;
  const bool cameraMotion =
      switches.cameraMotionBlur && (flags & target_flags::kVelocity) != 0 && perspective;
  // Technique 0 stands for no motion at all and skips the pass.
  if (const uint32_t technique = VelocityTechnique(cameraMotion, switches.objectMotionBlur); technique != 0) {
    RenderVelocityPass(view, technique);
  }

  // One effect applies all three, so any of them starts it; ComputeDepthOfFieldConstants fills in
  // fixed values for those that are disabled.
  if (ReadDepthOfFieldSettings(params).enable || ReadBoxBlurSettings(params).enable ||
      ReadVignetteSettings(params).enable) {
    RenderDepthOfField(view);
  }
}

}  // namespace qv
