/*
 * Load locks all the effects it finds before waiting once, so the loads are queued together, and
 * then goes through the materials again to find one that is not ready. The locked_ list holds one
 * reference for each lock taken, which lets Release unlock each effect exactly once.
 */
#include "engine/render/system/EngineMaterialEffects.h"

#include "engine/render/material/Material.h"
#include "engine/render/system/RenderLoadWait.h"
#include "engine/render/system/SystemResources.h"

namespace qv {

namespace {

const CMaterialBinding* EngineMaterialAt(uint32_t index) {
  return GetLoadedMaterial(GetSystemResources().GetMaterial(static_cast<EngineMaterial>(index)));
}

}  // namespace

const char* CEngineMaterialEffects::Load(uint32_t limitMs) {
  Release();
  constexpr uint32_t kCount = static_cast<uint32_t>(EngineMaterial::kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    const CMaterialBinding* material = EngineMaterialAt(i);
    ResourceHandle* effect = material != nullptr ? material->GetActiveEffect() : nullptr;
    if (effect == nullptr) continue;
    // Several materials share an effect: one lock each is enough.
    bool held = false;
    for (const ResourceHandleRef& ref : locked_) held = held || ref.Get() == effect;
    if (held) continue;
    effect->LockAndQueue();
    locked_.emplace_back();
    locked_.back().Assign(effect);
  }
  WaitForRenderLoads(limitMs);
  for (uint32_t i = 0; i < kCount; ++i) {
    const CMaterialBinding* material = EngineMaterialAt(i);
    const ResourceHandle* effect = material != nullptr ? material->GetActiveEffect() : nullptr;
    // A material skipped above for having no effect is reported here, unless it gained a loaded
    // one during the wait.
    if (effect == nullptr || !effect->IsLoaded())
      return GetEngineMaterialFileName(static_cast<EngineMaterial>(i));
  }
  return nullptr;
}

void CEngineMaterialEffects::Release() {
  // Unlocking goes through the held references, so it must come before the list is cleared.
  for (ResourceHandleRef& effect : locked_) effect->Unlock();
  locked_.clear();
}

}  // namespace qv
