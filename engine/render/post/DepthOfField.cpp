// Depth of field with box blur and vignette: the colour downsample and near circle of confusion,
// three Gaussian blurs, and the apply pass over the scene.
#include <new>

#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassHelpers.h"
#include "engine/render/post/PostSettings.h"
#include "engine/render/post/PostTargets.h"

namespace qv {
namespace {

// Spreads the vector over the four separate floats that SetFloat4 takes.
void SetParams(CParameterBlock& block, const char* name, const Vec4& v) {
  block.SetFloat4(PostParam(name), v.x, v.y, v.z, v.w);
}

}  // namespace

// Owns no targets: it borrows bloom's level 0 and radial targets for its blurs and reads the
// downscaled depth that ComputeAmbientOcclusion made earlier in the frame. It overwrites bloom's
// results, so it must run after RenderBloom has blended them.
void RenderDepthOfField(const PostView& view) {
  using namespace post_detail;
  // Both groups are required, hence the comparison with the whole mask: a set with only the bloom
  // flag gives a nonzero result that still differs from kNeeded, and returns.
  constexpr uint32_t kNeeded = target_flags::kBloom | target_flags::kAmbientOcclusion;
  if (view.set == nullptr || view.params == nullptr || (view.set->GetFlags() & kNeeded) != kNeeded) return;
  CBloomTargets* bloom = GetBloomTargets(*view.set);
  CAmbientOcclusionTargets* occlusion = GetAmbientOcclusionTargets(*view.set);
  if (bloom == nullptr || occlusion == nullptr) return;
  // The last early return is just below, so every path past it reaches the release at the end. A
  // return added further down would have to release the block too.
  CParameterBlock* block = new (std::nothrow) CParameterBlock();
  if (block == nullptr) return;
  IPostPassBackend& backend = GetPostPassBackend();
  ScopedPostMarker effect("Post.DepthOfField");
  const SavedPostTarget saved = backend.SaveTarget();
  // The downsample samples the view set's colour, so the scene drawn so far is resolved first.
  backend.ResolveTarget(0);

  const DepthOfFieldConstants c =
      ComputeDepthOfFieldConstants(ReadDepthOfFieldSettings(*view.params), ReadBoxBlurSettings(*view.params),
                                   ReadVignetteSettings(*view.params));
  SetParams(*block, "k_fNearDOFParams", c.nearParams);
  SetParams(*block, "k_fFarDOFParams", c.farParams);
  SetParams(*block, "k_fBoxBlurParams", c.boxBlurParams);
  SetParams(*block, "k_fVignetteParams", c.vignetteParams);
  // Without a vignette the colour parameter is left unset in this fresh block.
  if (c.vignetteColourSet) block->SetFloat3(PostParam("k_fVignetteColor"), c.vignetteColour);

  const CBloomTargets::Level& level0 = bloom->levels[0];
  const CBloomTargets::Level& radial = bloom->levels[CBloomTargets::kRadialLevel];
  SetSize(*block, "k_vSourceBufferSize", view.set->GetWidth(), view.set->GetHeight());
  SetSizeOf(*block, "k_vRenderTargetSize", *level0.first);
  SetColourTexture(*block, "tSourceBuffer", view.set);
  {
    // Two passes into one bind: the colour downsample, then the near circle of confusion from the
    // downscaled depth.
    ScopedPostMarker pass("Post.DepthOfField.Downsample");
    if (backend.BindTarget(level0.second, 0, 0)) {
      backend.DrawPass(PostMaterial::kDofColorDownsample, block, 0);
      // Only the source changes between the two draws. The single resolve after them keeps both
      // results; a FullScreenPass for each would bind and resolve the target twice.
      SetColourTexture(*block, "tSourceBuffer", occlusion->depth);
      backend.DrawPass(PostMaterial::kDofNearCircleOfConfusion, block, 0);
      backend.ResolveTarget(0);
    }
  }
  SetColourTexture(*block, "tSourceBuffer", level0.second);
  SetSizeOf(*block, "k_vSourceBufferSize", *level0.first);
  FullScreenPass("Post.DepthOfField.Blur0", PostMaterial::kDofGaussianBlur, level0.first, block, 0);
  // The source is still level0.second, so this pass starts from the same image as Blur0 and not
  // from Blur0's output. Only Blur2 reads a blurred image, which makes radial.first the wider of
  // the two blurs.
  FullScreenPass("Post.DepthOfField.Blur1", PostMaterial::kDofGaussianBlur, radial.second, block, 1);
  SetColourTexture(*block, "tSourceBuffer", radial.second);
  FullScreenPass("Post.DepthOfField.Blur2", PostMaterial::kDofGaussianBlur, radial.first, block, 2);

  // The apply pass draws into the bound target, so the scene's target has to return before it.
  backend.RestoreTarget(saved);
  {
    ScopedPostMarker pass("Post.DepthOfField.Apply");
    SetColourTexture(*block, "tDownsampleMedium", level0.first);
    SetColourTexture(*block, "tDownsampleLarge", radial.first);
    // The blurs ran with level 0's size, while the apply pass covers the full view.
    SetSize(*block, "k_vSourceBufferSize", view.set->GetWidth(), view.set->GetHeight());
    SetSize(*block, "k_vRenderTargetSize", view.set->GetWidth(), view.set->GetHeight());
    // Technique 1 is used when box blur or vignette is enabled, and 0 for depth of field alone.
    backend.DrawPass(PostMaterial::kDofApplyDepthOfField, block, c.technique);
  }
  ReleaseParameterBlockRef(block);
}

}  // namespace qv
