// The velocity pass: the previous frame's motion transform and the buffer sizes, then one draw of
// the velocity material slot (which nothing fills, so the draw draws nothing).
#include <cstring>

#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassHelpers.h"
#include "engine/render/shader/StaticShaderConstants.h"

namespace qv {

void RenderVelocityPass(const PostView& view, uint32_t technique) {
  CParameterBlock* block = GetVelocityBlock();
  if (view.set == nullptr || view.view == nullptr || view.params == nullptr || block == nullptr) return;
  ScopedPostMarker pass("Post.Velocity");
  const CViewState& current = *view.view;
  CViewState previous;
  if (previous.BuildFromFieldOfView(view.params->previousCamera, view.params->previousFieldOfView[0],
                                    view.params->previousFieldOfView[1], current.offset, current.rect,
                                    current.mode, current.nearZ, current.farZ)) {
    const Matrix4 motion = MultiplyAffine(previous.worldToClip, current.viewToWorld);
    std::memcpy(shader_constants::k_mPreviousMotionTransform.GetValue(), motion.m, sizeof motion.m);
    shader_constants::k_mPreviousMotionTransform.Commit(sizeof motion.m);
  }
  const float w = static_cast<float>(view.set->GetWidth());
  const float h = static_cast<float>(view.set->GetHeight());
  for (const char* name : {"k_vScreenBufferSize", "k_vVelocityBufferSize"}) {
    block->SetFloat4(PostParam(name), w, h, 1.0f / w, 1.0f / h);
  }
  GetPostPassBackend().DrawPass(PostMaterial::kVelocity, block, technique);
}

}  // namespace qv
