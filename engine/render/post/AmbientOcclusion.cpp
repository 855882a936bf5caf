// Ambient occlusion: the depth downscale, the occlusion with its two blurs, and the blend.
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassHelpers.h"
#include "engine/render/post/PostSettings.h"
#include "engine/render/post/PostTargets.h"

namespace qv {
namespace {

// The group when the set has flag 0x200 and its group was made.
CAmbientOcclusionTargets* TargetsOf(const PostView& view) {
  if (view.set == nullptr || (view.set->GetFlags() & target_flags::kAmbientOcclusion) == 0) return nullptr;
  return GetAmbientOcclusionTargets(*view.set);
}

bool OcclusionWanted(const PostView& view) {
  return view.params != nullptr && ReadPostSwitches(*view.params).ambientOcclusion &&
         GetAmbientOcclusionConsoleVar().GetRender();
}

}  // namespace

void ComputeAmbientOcclusion(const PostView& view) {
  using namespace post_detail;
  CAmbientOcclusionTargets* targets = TargetsOf(view);
  CParameterBlock* block = GetAmbientOcclusionBlock();
  if (targets == nullptr || block == nullptr) return;
  IPostPassBackend& backend = GetPostPassBackend();
  ScopedPostMarker effect("Post.AmbientOcclusion");
  const SavedPostTarget saved = backend.SaveTarget();

  SetSize(*block, "k_vBufferSize", view.set->GetWidth(), view.set->GetHeight());
  SetSize(*block, "k_vSourceBufferSize", view.set->GetWidth(), view.set->GetHeight());
  SetSizeOf(*block, "k_vRenderTargetSize", *targets->depth);
  {
    // The depth target binds with its extra target (layout 6) and is cleared; the view set's
    // frame maps (its depth) are what the downscale reads.
    ScopedPostMarker pass("Post.AmbientOcclusion.DepthDownscale");
    if (backend.BindTarget(targets->depth, 6, 2)) {
      backend.BindFrameMapConstants(*view.set);
      backend.DrawPass(PostMaterial::kDepthDownscale, block, 0);
      backend.ForgetTarget();
      backend.ClearFrameMapConstants();
    }
  }
  if (OcclusionWanted(view)) {
    SetColourTexture(*block, "tDownscaledDepthMap", targets->depth);
    FullScreenPass("Post.AmbientOcclusion.Occlusion", PostMaterial::kSsao, targets->occlusion[0], block, 0);
    SetColourTexture(*block, "tFrameMap", targets->occlusion[0]);
    FullScreenPass("Post.AmbientOcclusion.BlurHorizontal", PostMaterial::kSsaoBlurHorizontal,
                   targets->occlusion[1], block, 0);
    SetColourTexture(*block, "tFrameMap", targets->occlusion[1]);
    FullScreenPass("Post.AmbientOcclusion.BlurVertical", PostMaterial::kSsaoBlurVertical,
                   targets->occlusion[2], block, 0);
  }
  backend.RestoreTarget(saved);
}

void ApplyAmbientOcclusion(const PostView& view) {
  CAmbientOcclusionTargets* targets = TargetsOf(view);
  CParameterBlock* block = GetAmbientOcclusionBlock();
  if (targets == nullptr || block == nullptr || !OcclusionWanted(view)) return;
  ScopedPostMarker pass("Post.AmbientOcclusion.Blend");
  post_detail::SetColourTexture(*block, "tAmbientOcclusion", targets->occlusion[2]);
  GetPostPassBackend().DrawPass(PostMaterial::kSsaoBlend, block, 0);
}

}  // namespace qv
