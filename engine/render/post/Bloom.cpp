// Bloom with its optional radial blur: three downsample levels, their blurs, the combine and the
// blend over the scene.
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassHelpers.h"
#include "engine/render/post/PostTargets.h"

namespace qv {
namespace {

// Each table is indexed by the level counter of the loops in RenderBloom, so its entries follow
// level order, and a change to kLevels needs matching strings here.
constexpr const char* kDownsampleMarkers[CBloomTargets::kLevels] = {
    "Post.Bloom.Downsample0", "Post.Bloom.Downsample1", "Post.Bloom.Downsample2"};
constexpr const char* kBlurHorizontalMarkers[CBloomTargets::kLevels] = {
    "Post.Bloom.BlurHorizontal0", "Post.Bloom.BlurHorizontal1", "Post.Bloom.BlurHorizontal2"};
constexpr const char* kBlurVerticalMarkers[CBloomTargets::kLevels] = {
    "Post.Bloom.BlurVertical0", "Post.Bloom.BlurVertical1", "Post.Bloom.BlurVertical2"};
// The combine reads the three blurred levels in one draw, so each level goes into a parameter of
// its own.
constexpr const char* kResultNames[CBloomTargets::kLevels] = {"tBloomResult0", "tBloomResult1",
                                                              "tBloomResult2"};

// Leaves its result in the radial level's second target, which the blend reads as
// tRadialBlurResult whether or not the effect is enabled. The four passes alternate between the
// radial level's two targets, so no pass samples the texture it is writing. It reads level 0's
// first target, which must still hold the plain downsample.
void RadialBlur(const PostView& view, CBloomTargets& targets, CParameterBlock& block) {
  using namespace post_detail;
  const CBloomTargets::Level& level0 = targets.levels[0];
  const CBloomTargets::Level& radial = targets.levels[CBloomTargets::kRadialLevel];
  const RadialBlurState& state = GetRadialBlurState();
  if (!state.enable) {
    // Left empty: cleared and resolved, so the blend adds nothing.
    ScopedPostMarker pass("Post.RadialBlur.Clear");
    IPostPassBackend& backend = GetPostPassBackend();
    if (backend.BindTarget(radial.second, 0, 1)) backend.ResolveTarget(0);
    return;
  }
  // Both sizes are set once and hold for all four passes below, which run with level 0's size.
  SetSizeOf(block, "k_vSourceBufferSize", *level0.first);
  SetSizeOf(block, "k_vRenderTargetSize", *level0.first);
  SetColourTexture(block, "tSourceScreen", level0.first);
  SetColourTexture(block, "tSourceMask", view.set);
  FullScreenPass("Post.RadialBlur.Filter", PostMaterial::kRadialBlurFilter, radial.first, &block, 0);
  // The blur needs the light in texture space, where a light in the middle of the view lands on
  // (0.5, 0.5). The matrix is the one last given to SetRadialBlurMatrix, so that call has to come
  // before the chain runs.
  const Vec4 light = RadialBlurLightOnScreen(state.matrix, state.light);
  block.SetFloat4(PostParam("k_vRadialBlurLight"), light.x, light.y, light.z, light.w);
  SetColourTexture(block, "tSourceScreen", radial.first);
  FullScreenPass("Post.RadialBlur.Blur", PostMaterial::kRadialBlurBlur, radial.second, &block, 0);
  // From here the first target is reused as scratch: its filter output was consumed by the blur
  // above, and the vertical pass brings the final image back to the second.
  SetColourTexture(block, "tSourceScreen", radial.second);
  FullScreenPass("Post.RadialBlur.BlurHorizontal", PostMaterial::kRadialBlurBlurHorizontal, radial.first,
                 &block, 0);
  SetColourTexture(block, "tSourceScreen", radial.first);
  FullScreenPass("Post.RadialBlur.BlurVertical", PostMaterial::kRadialBlurBlurVertical, radial.second, &block,
                 0);
}

}  // namespace

// Builds a chain of ever more filtered copies of the scene, then draws the sum of the work over
// the scene itself. Passes share one parameter block, so each has to set again every texture and
// size that an earlier pass left different.
void RenderBloom(const PostView& view) {
  using namespace post_detail;
  if (view.set == nullptr || (view.set->GetFlags() & target_flags::kBloom) == 0) return;
  CBloomTargets* targets = GetBloomTargets(*view.set);
  CParameterBlock* block = GetBloomBlock();
  if (targets == nullptr || block == nullptr) return;
  IPostPassBackend& backend = GetPostPassBackend();
  ScopedPostMarker effect("Post.Bloom");
  const SavedPostTarget saved = backend.SaveTarget();
  // The first downsample samples the view set's colour, so what has been drawn so far must be
  // resolved before the loop starts.
  backend.ResolveTarget((view.set->GetFlags() & target_flags::kLastFrame) != 0 ? 2u : 0u);

  for (uint32_t i = 0; i < CBloomTargets::kLevels; ++i) {
    // Level 0 reads the scene, level 1 reads level 0 and level 2 reads level 1. Only the first
    // step uses the decoding material, since later levels read output that it has already
    // produced.
    CRenderTargetSet* source = i == 0 ? view.set : targets->levels[i - 1].first;
    CRenderTargetSet* target = targets->levels[i].first;
    SetColourTexture(*block, "tSourceScreen", source);
    SetSizeOf(*block, "k_vSourceBufferSize", *source);
    SetSizeOf(*block, "k_vRenderTargetSize", *target);
    FullScreenPass(kDownsampleMarkers[i],
                   i == 0 ? PostMaterial::kBloomDecodeAndDownsample : PostMaterial::kBloomDownsample, target,
                   block, 0);
  }
  // This has to stay between the two loops: the downsample loop fills level 0, and the blur loop
  // below overwrites it with its blurred version.
  RadialBlur(view, *targets, *block);
  for (uint32_t i = 0; i < CBloomTargets::kLevels; ++i) {
    const CBloomTargets::Level& level = targets->levels[i];
    // The blurs read and write one level's size.
    SetSizeOf(*block, "k_vSourceBufferSize", *level.first);
    SetSizeOf(*block, "k_vRenderTargetSize", *level.first);
    SetColourTexture(*block, "tSourceScreen", level.first);
    FullScreenPass(kBlurHorizontalMarkers[i], PostMaterial::kBloomBlurHorizontal, level.second, block, 0);
    // The vertical pass writes back into the first target, so afterwards each first target holds
    // the finished level and each second target is free.
    SetColourTexture(*block, "tSourceScreen", level.second);
    FullScreenPass(kBlurVerticalMarkers[i], PostMaterial::kBloomBlurVertical, level.first, block, 0);
  }
  for (uint32_t i = 0; i < CBloomTargets::kLevels; ++i) {
    SetColourTexture(*block, kResultNames[i], targets->levels[i].first);
  }
  // Level 0's second target can take the result because its horizontal blur is no longer needed,
  // while its first target is being read here as tBloomResult0.
  FullScreenPass("Post.Bloom.Combine", PostMaterial::kBloomCombine, targets->levels[0].second, block, 0);

  // The blend is a bare DrawPass into whatever is bound, unlike FullScreenPass with its own
  // target, so the scene's target must be back first.
  backend.RestoreTarget(saved);
  ScopedPostMarker pass("Post.Bloom.Blend");
  SetColourTexture(*block, "tBloomResult", targets->levels[0].second);
  SetColourTexture(*block, "tRadialBlurResult", targets->levels[CBloomTargets::kRadialLevel].second);
  // The block still holds the size of the last blurred level, so the view's full size is put back
  // for the blend.
  SetSize(*block, "k_vRenderTargetSize", view.set->GetWidth(), view.set->GetHeight());
  backend.DrawPass(PostMaterial::kBloomBlend, block, 0);
}

}  // namespace qv
