/*
 * Carries the post effects' binds, resolves and draws to the render state machine and the current
 * draw primitives' renderer, and their markers to CRenderMarker objects. Its own state is small: a
 * constant table from PostMaterial to engine material and name, the markers open now, and a
 * pointer to an installed backend, which takes precedence over the static default. Passes reach
 * the active one through GetPostPassBackend. Marker begins and ends must pair up on one backend
 * object, because the default one counts its nesting itself.
 */
#include "engine/render/post/PostPassBackend.h"

#include <array>
#include <optional>

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/render/targets/RenderTargetSet.h"

namespace qv {
namespace {

// DrawPass looks up the engine material; the name serves PostMaterialName alone and plays no part
// in choosing what is drawn.
struct MaterialEntry {
  EngineMaterial engine;
  const char* name;
};

// By PostMaterial; the velocity slot has no engine material.
constexpr MaterialEntry kMaterials[] = {
    {EngineMaterial::kDepthDownscale, "depth_downscale.mat"},
    {EngineMaterial::kSsaoPrototype2, "SSAO_Prototype_2.mat"},
    {EngineMaterial::kSsaoBlurHorizontal, "SSAO_blurhorizontal.mat"},
    {EngineMaterial::kSsaoBlurVertical, "SSAO_blurvertical.mat"},
    {EngineMaterial::kSsaoBlend, "SSAO_blend.mat"},
    {EngineMaterial::kBloomDecodeAndDownsample, "bloom_decodeanddownsample.mat"},
    {EngineMaterial::kBloomDownsample, "bloom_downsample.mat"},
    {EngineMaterial::kBloomBlurHorizontal, "bloom_blurhorizontal.mat"},
    {EngineMaterial::kBloomBlurVertical, "bloom_blurvertical.mat"},
    {EngineMaterial::kBloomCombine, "bloom_combine.mat"},
    {EngineMaterial::kBloomBlend, "bloom_blend.mat"},
    {EngineMaterial::kRadialBlurFilter, "radialblur_filter.mat"},
    {EngineMaterial::kRadialBlurBlur, "radialblur_blur.mat"},
    {EngineMaterial::kRadialBlurBlurHorizontal, "radialblur_blurhorizontal.mat"},
    {EngineMaterial::kRadialBlurBlurVertical, "radialblur_blurvertical.mat"},
    {EngineMaterial::kDofColorDownsample, "dof_colordownsample.mat"},
    {EngineMaterial::kDofNearCircleOfConfusion, "dof_nearcircleofconfusion.mat"},
    {EngineMaterial::kDofGaussianBlur, "dof_gaussianblur.mat"},
    {EngineMaterial::kDofApplyDepthOfField, "dof_applydepthoffield.mat"},
    {EngineMaterial::kFogOverlay, "fog_overlay.mat"},
    {EngineMaterial::kCount, "(velocity)"},
};
// Both lookups index the table by enumerator without a range check, so it needs one row per
// PostMaterial, in the enum's order. This catches a missing or extra row, but not two swapped
// ones.
static_assert(sizeof kMaterials / sizeof kMaterials[0] == static_cast<size_t>(PostMaterial::kVelocity) + 1);

class CRendererPostPassBackend final : public IPostPassBackend {
 public:
  RenderMachineState GetState() override { return GetRenderStateMachine().GetState(); }

  SavedPostTarget SaveTarget() override {
    SavedPostTarget saved;
    saved.record = GetRenderStateMachine().GetTarget();
    const CRenderTargetSet* set = saved.record.set.Get();
    // With no set, or a set whose bound layout is not below kTargetLayoutNone, layout 0 is saved,
    // so RestoreTarget gets a real layout index from here.
    saved.layout = set != nullptr && set->GetBoundLayout() < kTargetLayoutNone ? set->GetBoundLayout() : 0;
    return saved;
  }

  bool RestoreTarget(const SavedPostTarget& saved) override {
    return GetRenderStateMachine().BindViewTargetRecord(saved.record, saved.layout, 0, 0);
  }

  bool BindTarget(CRenderTargetSet* set, int32_t layout, uint32_t clearFlags) override {
    return GetRenderStateMachine().BindViewTarget(set, layout, clearFlags, IntPair{}, 0);
  }

  bool ResolveTarget(uint32_t flags) override { return GetRenderStateMachine().ResolveViewTarget(flags); }

  bool ForgetTarget() override { return GetRenderStateMachine().ForgetViewTargetBinding(6, 0, 0); }

  bool CopyViewToLastFrame() override { return GetRenderStateMachine().CopyViewToLastFrame(); }

  void BindFrameMapConstants(CRenderTargetSet& set) override { set.BindFrameMapConstants(); }

  // The qualifier selects the free function; an unqualified call would find this member first and
  // recurse without end.
  void ClearFrameMapConstants() override { qv::ClearFrameMapConstants(); }

  void DrawPass(PostMaterial material, const CParameterBlock* block, uint32_t technique) override {
    CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer();
    // Without a current renderer the pass is skipped silently: FullScreenPass still resolves its
    // target and returns true.
    if (renderer == nullptr) return;
    const EngineMaterial engine = kMaterials[static_cast<size_t>(material)].engine;
    // The velocity slot: a draw without a material, which draws nothing.
    ResourceHandle* resource =
        engine == EngineMaterial::kCount ? nullptr : GetSystemResources().GetMaterial(engine);
    renderer->DrawScreenPass(resource, block, technique, 0, 0);
  }

  // The scene's pass markers (RenderMarker.h), kept open until their end. Effects nest their
  // passes one level deep; deeper markers than the slots hold are left out (their ends still
  // match).
  void BeginMarker(const char* name) override {
    // With 8 slots, a ninth nested marker stores nothing and only raises the depth from 8 to 9.
    // Its end brings the depth back to 8 and resets nothing, and the next end closes slot 7.
    if (depth_ < markers_.size()) markers_[depth_].emplace(name);
    ++depth_;
  }
  void EndMarker() override {
    // A surplus end is ignored; otherwise the unsigned depth would wrap round and later begins
    // would find no slot.
    if (depth_ == 0) return;
    --depth_;
    if (depth_ < markers_.size()) markers_[depth_].reset();
  }

 private:
  // Optionals, because a marker object opens in one call and closes in another; resetting the slot
  // destroys it.
  std::array<std::optional<CRenderMarker>, 8> markers_;
  size_t depth_ = 0;
};

CRendererPostPassBackend g_default;
// Not owned: whoever installs a backend keeps it alive until it is replaced or null is set.
IPostPassBackend* g_installed = nullptr;

}  // namespace

const char* PostMaterialName(PostMaterial material) { return kMaterials[static_cast<size_t>(material)].name; }

IPostPassBackend& GetDefaultPostPassBackend() { return g_default; }
IPostPassBackend& GetPostPassBackend() { return g_installed != nullptr ? *g_installed : g_default; }
void SetPostPassBackend(IPostPassBackend* backend) { g_installed = backend; }

}  // namespace qv
