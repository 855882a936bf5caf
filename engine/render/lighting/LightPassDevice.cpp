/*
 * Carries out the light passes' requests on the real device by forwarding each one to the bound
 * target set, the saved state blocks or the current draw-primitive renderer. The target record is
 * held by reference, so it must outlive this object, and its set is looked up again on each call.
 * A missing set or renderer turns a call into a no-op, a false or a null instead of a crash.
 * Callers pair BeginStates with EndStates on the same block, and BeginMarker with EndMarker.
 */
#include "engine/render/lighting/LightPassDevice.h"

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/material/Material.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/states/RenderStateBlocks.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {
namespace {

// The device's stencil clear flag.
constexpr uint32_t kClearStencil = 0x4;

}  // namespace

int32_t CDeviceLightPassDevice::GetBoundLayout() {
  const CRenderTargetSet* set = target_.set.Get();
  return set != nullptr ? set->GetBoundLayout() : kTargetLayoutNone;
}

bool CDeviceLightPassDevice::BindLayout(int32_t layout) {
  if (target_.set.Get() == nullptr) return false;
  // A refused bind returns before the viewport is touched.
  if (!BindTargetSet(target_, layout, 0)) return false;
  const IntPair origin = GetTargetViewportOrigin(target_);
  // The view rectangle is relative to the view, so the target's origin is added to both corners,
  // which keeps the size. With an origin of (0, 720), a view of (0, 0, 1280, 720) becomes (0, 720,
  // 1280, 1440).
  const PixelRect rect{viewRect_.left + origin.x, viewRect_.top + origin.y, viewRect_.right + origin.x,
                       viewRect_.bottom + origin.y};
  return SetDeviceViewport(rect);
}

bool CDeviceLightPassDevice::BeginStates(LightStateBlock block) {
  switch (block) {
    case LightStateBlock::kDeferredLighting:
      return BeginDeferredLightingStates();
    case LightStateBlock::kVolumeStencil:
      return BeginLightVolumeStencilStates();
    case LightStateBlock::kVolumeInside:
      return BeginLightVolumeInsideStates();
    case LightStateBlock::kVolumeOutside:
      return BeginLightVolumeOutsideStates();
  }
  // Reached only by a value outside the four enumerators; no states were begun, so the caller gets
  // false.
  return false;
}

void CDeviceLightPassDevice::EndStates(LightStateBlock block) {
  switch (block) {
    case LightStateBlock::kDeferredLighting:
      EndDeferredLightingStates();
      break;
    case LightStateBlock::kVolumeStencil:
      EndLightVolumeStencilStates();
      break;
    case LightStateBlock::kVolumeInside:
      EndLightVolumeInsideStates();
      break;
    case LightStateBlock::kVolumeOutside:
      EndLightVolumeOutsideStates();
      break;
  }
}

void CDeviceLightPassDevice::ClearStencil() {
  if (const CRenderTargetSet* set = target_.set.Get(); set != nullptr)
    ClearTarget(kClearStencil, 0, *set, nullptr);
}

bool CDeviceLightPassDevice::IsMaterialLoaded(ResourceHandle* material) {
  if (material == nullptr) return false;
  CMaterialBinding* binding = GetLoadedMaterial(material);
  if (binding == nullptr) {
    // A null binding does not prove that the material is unloaded, so the load is requested only
    // when the handle itself says so. The answer is false either way, and the caller has to ask
    // again later.
    if (!material->IsLoaded()) material->RequestLoad();
    return false;
  }
  if (binding->GetBoundEffect() != nullptr) return true;
  // Nothing else asks for a light material's effect (the light volumes are drawn here alone):
  // ask for it, so that the light draws once it has loaded.
  ResourceHandle* effect = binding->GetActiveEffect();
  // The effect handle may be null, in which case nothing can be requested and the material stays
  // unready.
  if (effect != nullptr && !effect->IsLoaded()) effect->RequestLoad();
  return false;
}

void CDeviceLightPassDevice::BeginScreenPasses() {
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer(); renderer != nullptr) renderer->Begin();
}

void CDeviceLightPassDevice::EndScreenPasses() {
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer(); renderer != nullptr) renderer->End();
}

void CDeviceLightPassDevice::Draw(LightDrawShape shape, ResourceHandle* material, uint32_t technique,
                                  uint32_t flags) {
  CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer();
  if (renderer == nullptr) return;
  switch (shape) {
    case LightDrawShape::kScreen:
      renderer->DrawScreenPass(material, nullptr, technique, flags, 0);
      break;
    case LightDrawShape::kSphere:
      renderer->DrawSphereVolume(material, nullptr, technique, flags);
      break;
    case LightDrawShape::kBox:
      renderer->DrawBoxVolume(material, nullptr, technique, flags);
      break;
    case LightDrawShape::kCone:
      renderer->DrawConeVolume(material, nullptr, technique, flags);
      break;
  }
}

IDeviceTexture* CDeviceLightPassDevice::GetTargetTexture(uint32_t kind) {
  CRenderTargetSet* set = target_.set.Get();
  return set != nullptr ? set->GetTexture(kind) : nullptr;
}

IDeviceTexture* CDeviceLightPassDevice::GetUnshadowedTexture() {
  return GetSystemResources().GetTexture(SystemTexture::kWhite);
}

// The set pointer in the context is null when no set is bound.
ParameterDrawContext CDeviceLightPassDevice::GetDrawContext() {
  return ParameterDrawContext{target_.set.Get(), GetRenderStateMachine().GetFrameTimeMs()};
}

// Popped one by one because a vector does not specify the order in which it destroys its elements,
// and nested markers must close innermost first.
CDeviceLightPassDevice::~CDeviceLightPassDevice() {
  while (!markers_.empty()) markers_.pop_back();
}

void CDeviceLightPassDevice::BeginMarker(const char* name) {
  // Held by pointer so that growth of the vector moves only pointers and leaves the open markers
  // alone.
  markers_.push_back(std::make_unique<CRenderMarker>(name));
}

void CDeviceLightPassDevice::EndMarker() {
  // An end without a begin is ignored, since pop_back on an empty vector is undefined.
  if (!markers_.empty()) markers_.pop_back();
}

}  // namespace qv
