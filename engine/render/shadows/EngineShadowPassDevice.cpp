/*
 * Carries out the steps of the shadow-map pass and the shadow-mask pass on the engine's targets,
 * batch queue and global shader constants. The first pass binds the shadow layout, clears a slot
 * and draws the queued casters with that cascade's matrix. The second binds the mask layout,
 * publishes constants and shadow-map textures, and draws a full-screen pass that reads them. The
 * order is up to the caller, as no method checks that an earlier one has run. Target record, queue
 * and view are held by reference and must outlive the object.
 */
#include "engine/render/shadows/EngineShadowPassDevice.h"

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/shadows/ShadowConstants.h"
#include "engine/render/shadows/ShadowMaskConstants.h"
#include "engine/render/shadows/ShadowMatrices.h"
#include "engine/render/states/DepthAndFillStates.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace sc = shader_constants;

namespace {

// Used both for binding the shadow layout and for the slot clear, so the two agree on the value
// that stands for the far end.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

bool CEngineShadowPassDevice::BindShadowMapLayout() {
  if (target_.set.Get() == nullptr) return false;
  return BindTargetSet(target_, kTargetLayoutShadow, 0, kWhite);
}

void CEngineShadowPassDevice::ClearShadowSlot(uint32_t slot) {
  const CRenderTargetSet* set = target_.set.Get();
  if (set == nullptr || !ClearShadowCascade(*set, slot)) return;
  // The cascade clear leaves the colour: the slot's depths are cleared to white (the far end) too,
  // so that texels no caster covers this frame never keep the last frame's depths.
  const int32_t size = static_cast<int32_t>(set->GetShadowMapSize());
  // The slots lie side by side in one row: slot 2 of a map with 1024-texel slots covers x from
  // 2048 to 3072 and y from 0 to 1024. Limiting the clear to this rectangle keeps the depths
  // already drawn for other cascades.
  const int32_t left = static_cast<int32_t>(slot) * size;
  const devicekit::Rect rect{left, 0, left + size, size};
  ClearTarget(devicekit::clear::kTarget, kWhite, *set, &rect);
}

void CEngineShadowPassDevice::SetDepthBias(float bias, float slopeScale) {
  // The qv:: qualifier is needed: an unqualified call would find this member function first and
  // recurse without end.
  qv::SetDepthBias(bias, slopeScale);
}

void CEngineShadowPassDevice::DrawCasters(const Matrix4& shadowMatrix) {
  // The context lives on this stack frame and is handed over by address, so the callback must not
  // keep the pointer beyond the Draw call.
  ShadowDrawContext context;
  context.shadowMatrix = shadowMatrix;
  context.backend = backend_;
  queue_.Draw(view_, kShadowMapPassGroup, &ShadowDrawCallback, &context);
}

// Kept apart from DrawCasters, which takes one cascade's matrix per call: clearing between two
// cascades would take the casters away from the later one.
void CEngineShadowPassDevice::ClearCasters() { queue_.Clear(); }

void CEngineShadowPassDevice::ForgetBinding() { ForgetTargetSetBinding(target_); }

bool CEngineShadowPassDevice::BindMaskLayout() {
  // The null test has to come first, and a failed bind returns before this method touches the
  // viewport.
  if (target_.set.Get() == nullptr || !BindTargetSet(target_, kTargetLayoutShadowMask, 0)) return false;
  const IntPair origin = GetTargetViewportOrigin(target_);
  // The origin is added to all four edges, so the rectangle moves without changing size: a 1280 by
  // 720 view at 0, 0 with an origin of 16, 8 covers 16, 8 to 1296, 728.
  SetDeviceViewport({viewRect_.left + origin.x, viewRect_.top + origin.y, viewRect_.right + origin.x,
                     viewRect_.bottom + origin.y});
  return true;
}

void CEngineShadowPassDevice::BeginMaskDraw() {
  // The renderer is looked up again on each call, so it has to stay current from here to
  // EndMaskDraw for Begin and End to reach the same one. Without a current renderer both do
  // nothing.
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer(); renderer != nullptr) renderer->Begin();
}

void CEngineShadowPassDevice::EndMaskDraw() {
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer(); renderer != nullptr) renderer->End();
}

void CEngineShadowPassDevice::SetMaskConstants(const ShadowMaskConstants& k, const Matrix4& worldToClip,
                                               const Vec3& eye) {
  WriteGlobalConstant(sc::k_vShadowSplitDistSquared, k.splitDistSquared);
  WriteGlobalConstant(sc::k_vShadowSplitDistSelect, k.splitDistSelect);
  WriteGlobalConstant(sc::k_vShadowFalloffParams, k.falloff);
  WriteGlobalConstant(sc::k_vShadowScaleX, k.scaleX);
  WriteGlobalConstant(sc::k_vShadowScaleY, k.scaleY);
  WriteGlobalConstant(sc::k_vShadowScaleZ, k.scaleZ);
  WriteGlobalConstant(sc::k_vShadowMoveX, k.moveX);
  WriteGlobalConstant(sc::k_vShadowMoveY, k.moveY);
  WriteGlobalConstant(sc::k_vShadowMoveZ, k.moveZ);
  WriteGlobalConstant(sc::k_vShadowScaleXY, k.scaleXY);
  WriteGlobalConstant(sc::k_mShadowMapMatrix, k.shadowMapMatrix);
  WriteGlobalConstant(sc::k_vShadowMapParams, k.params);
  WriteGlobalConstant(sc::k_vShadowMapParams2, k.params2);
  WriteGlobalConstant(sc::k_vShadowCascadeOffsetX, k.offsetX);
  WriteGlobalConstant(sc::k_vShadowCascadeOffsetZ, k.offsetZ);
  // The mask is computed with world space standing in for object space, so the object matrix and
  // the object-space eye both get world-space values and must be written together. Nothing here
  // restores the earlier values, so a later draw that uses these constants has to write its own.
  WriteGlobalConstant(sc::k_mObjectToClip, worldToClip);
  WriteGlobalConstant(sc::k_vObjectSpaceEyePos, eye);
}

void CEngineShadowPassDevice::BindShadowMapTextures(bool bind) {
  CRenderTargetSet* set = target_.set.Get();
  // One texture serves both constants, and a false argument or a missing set puts null in both.
  // The unbinding call matters because a texture must not be sampled while it is being rendered
  // to, as the next shadow-map pass does.
  devicekit::IBaseTexture* texture = bind && set != nullptr ? set->GetTexture9() : nullptr;
  SetGlobalTextureConstant(texture, sc::tShadowMapPoint);
  SetGlobalTextureConstant(texture, sc::tShadowMapLinear);
}

// The single-cascade flag goes with the draw's flags; the mask's shader also has the cascade
// count in k_vShadowMapParams.y.
void CEngineShadowPassDevice::DrawMask(bool singleCascade) {
  // Only the material and the flag are passed on, so the mask constants and the shadow-map
  // textures have to be in place before this call.
  CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer();
  if (renderer == nullptr) return;
  renderer->DrawScreenPass(GetSystemResources().GetMaterial(EngineMaterial::kDeferredShadowMask), nullptr, 0,
                           singleCascade ? 1u : 0u, 0);
}

void CEngineShadowPassDevice::BeginMarker(const char* name) {
  // A marker stays open for as long as its object lives. Holding it through a unique_ptr keeps
  // that object in place when the vector grows, so no marker is moved or closed early.
  markers_.push_back(std::make_unique<CRenderMarker>(name));
}

void CEngineShadowPassDevice::EndMarker() {
  // Destroying the last element closes the innermost marker, which keeps nesting in order; a
  // surplus call is ignored.
  if (!markers_.empty()) markers_.pop_back();
}

}  // namespace qv
