// CMaterialBinding's life: after-load, the active effect and its binding, clearing.
#include <cstring>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterValue.h"

namespace qv {

namespace {

// The effect a loaded "fxo" resource holds; null for any other resource (a material file may
// name anything as its effect) and for a resource whose load failed.
CShaderEffect* LoadedEffect(ResourceHandle* resource) {
  if (resource == nullptr || !resource->IsLoaded() || !HasExtension(resource->GetName(), "fxo")) return nullptr;
  return static_cast<CShaderEffect*>(resource->PeekData());
}

}  // namespace

CMaterialBinding::~CMaterialBinding() {
  Clear();
  // Blocks that could not be parked (no registry any more) are given back here.
  for (uint32_t i = 0; i < overrideCount_; ++i) RenderSharedRef::Release(overrides_[i]);
  MemFree(overrides_);
  overrides_ = nullptr;
  overrideCount_ = overrideCapacity_ = 0;
}

const CMaterialBinding::Entry* CMaterialBinding::GetEntries() const {
  return reinterpret_cast<const Entry*>(table_);
}

const uint8_t* CMaterialBinding::GetEntryValue(uint32_t i) const {
  if (table_ == nullptr || i >= entryCount_) return nullptr;
  const uint8_t* value = table_ + entryCount_ * sizeof(Entry);
  const Entry* entries = GetEntries();
  for (uint32_t j = 0; j < i; ++j) value += entries[j].valueSize;
  return value;
}

void CMaterialBinding::OnLoaded(const char* resourceName) {
  materialKey_ = ComputeNameHash(resourceName);
  SetActiveEffect(nullptr);
  CMaterialRegistry& registry = GetMaterialRegistry();
  // A material that loads while effects are substituted or overridden follows them at once.
  registry.ChooseEffect(this);
  registry.AdoptPendingOverrides(this);
}

void CMaterialBinding::SetActiveEffect(ResourceHandle* effect) {
  ResourceHandle* target = effect != nullptr ? effect : defaultEffect_.Get();
  if (target == activeEffect_.Get() && linked_) return;
  CMaterialRegistry& registry = GetMaterialRegistry();
  registry.UnlinkMaterial(this);
  activeEffect_.Assign(target);
  activeEffectHash_ = target != nullptr ? target->GetNameHash() : 0;
  registry.LinkMaterial(this);
  // The binding always belongs to the active effect: an effect that is not loaded yet binds its
  // materials when it loads, and until then nothing is pushed (a binding kept to the previous
  // effect would outlive that effect: its unbinding only walks its own bucket).
  if (target != nullptr && target->IsLoaded()) {
    BindToEffect(LoadedEffect(target));
  } else {
    Unbind();
  }
}

void CMaterialBinding::BindToEffect(CShaderEffect* effect) {
  if (effect == nullptr) {
    Unbind();
    return;
  }
  boundEffect_ = effect;
  auto* entries = reinterpret_cast<Entry*>(table_);
  for (uint32_t i = 0; i < entryCount_; ++i) entries[i].parameter = effect->FindMaterialParameter(entries[i].key);
}

void CMaterialBinding::Unbind() {
  boundEffect_ = nullptr;
  auto* entries = reinterpret_cast<Entry*>(table_);
  for (uint32_t i = 0; i < entryCount_; ++i) entries[i].parameter = kNoEffectParameter;
}

void CMaterialBinding::Clear() {
  CMaterialRegistry* registry = FindMaterialRegistry();
  if (overrideCount_ != 0 && registry != nullptr) registry->ParkOverrides(this);
  // Out of the bucket while the hash still names it.
  if (registry != nullptr) registry->UnlinkMaterial(this);
  if (table_ != nullptr) {
    uint8_t* value = table_ + entryCount_ * sizeof(Entry);
    const Entry* entries = GetEntries();
    for (uint32_t i = 0; i < entryCount_; ++i) {
      if (GetParameterKeyType(entries[i].key) == kParameterTypeTexture) CParameterValue::Load(value).Release();
      value += entries[i].valueSize;
    }
  }
  MemFree(table_);
  table_ = nullptr;
  tableBytes_ = 0;
  textureCount_ = 0;
  entryCount_ = 0;
  animated_ = 0;
  boundEffect_ = nullptr;
  activeEffect_.Reset();
  defaultEffect_.Reset();
  activeEffectHash_ = 0;
  defaultEffectHash_ = 0;
}

}  // namespace qv
