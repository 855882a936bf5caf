// CMaterialBinding::Apply: the material's values, or those of up to two gathered parameter
// blocks, pushed into the active effect. One forward walk over the table; each block keeps a
// cursor that only moves forward (blocks and the table are both sorted by key), so the cost is
// one pass per block. Nothing is allocated.
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterOverrideList.h"
#include "engine/render/params/ParameterValue.h"
#include "engine/render/system/SystemResources.h"

namespace qv {

namespace {

constexpr int kMaxGathered = 2;

struct BlockCursor {
  const uint8_t* at;
  const uint8_t* end;

  // The block's entry of the key, or null; moves past every smaller key for good.
  const uint8_t* Seek(uint32_t key) {
    while (at != end && CParameterBlock::GetEntryKey(at) < key) at = CParameterBlock::NextEntry(at);
    return at != end && CParameterBlock::GetEntryKey(at) == key ? at : nullptr;
  }
};

struct Gathered {
  BlockCursor cursors[kMaxGathered];
  int count = 0;
  bool animated = false;

  void Add(const CParameterBlock* block) {
    if (block == nullptr || count == kMaxGathered) return;
    cursors[count++] = {block->BeginEntries(), block->EndEntries()};
    if (block->GetAnimatedTextureCount() != 0) animated = true;
  }

  // The explicit block; the object's overrides for this material or for all; the material's own.
  Gathered(const CMaterialBinding& material, const IMaterialObject* object, const CParameterBlock* explicitBlock) {
    Add(explicitBlock);
    const CParameterOverrideList* list = object != nullptr ? object->GetMaterialOverrides() : nullptr;
    if (list != nullptr) {
      for (size_t i = 0; i < list->Count() && count < kMaxGathered; ++i) {
        const CParameterOverrideList::Override& pair = (*list)[i];
        if (pair.key == CParameterOverrideList::kAllMaterials || pair.key == material.GetMaterialKey()) Add(pair.block);
      }
    }
    CParameterBlock* const* own = material.GetOverrides();
    for (uint32_t i = 0; i < material.GetOverrideCount() && count < kMaxGathered; ++i) Add(own[i]);
  }

  // The value of the first block that has the key, else the default; `size` follows the value.
  const uint8_t* Choose(uint32_t key, const uint8_t* defaultValue, uint32_t* size) {
    for (int i = 0; i < count; ++i) {
      if (const uint8_t* entry = cursors[i].Seek(key)) {
        *size = CParameterBlock::GetEntryValueSize(entry);
        return CParameterBlock::GetEntryValue(entry);
      }
    }
    return defaultValue;
  }
};

// The effect the table's parameter indices belong to, when it is the one being drawn with;
// indices of one effect mean other parameters in another.
CShaderEffect* TargetEffect(CShaderEffect* bound) {
  return bound != nullptr && bound == GetActiveEffect() ? bound : nullptr;
}

void PushTexture(uint16_t parameter, const uint8_t* value, uint32_t size, const ParameterDrawContext& context,
                 const IMaterialObject* object) {
  IDeviceTexture* texture = nullptr;
  if (size == kParameterTextureValueSize) texture = CParameterValue::Load(value).GetTexture(context, object);
  texture = GetSystemResources().TextureOrDefault(texture);
  SetMaterialValue(parameter, &texture, sizeof(texture));
}

}  // namespace

bool CMaterialBinding::Apply(const IMaterialObject* object, const ParameterDrawContext& context,
                             const CParameterBlock* explicitBlock) {
  Gathered blocks(*this, object, explicitBlock);
  const bool needsUpdate = animated_ != 0 || blocks.animated;
  CShaderEffect* effect = TargetEffect(boundEffect_);
  if (effect == nullptr) return needsUpdate;
  const Entry* entries = GetEntries();
  const uint8_t* value = table_ + entryCount_ * sizeof(Entry);
  for (uint32_t i = 0; i < entryCount_; value += entries[i].valueSize, ++i) {
    const Entry& entry = entries[i];
    if (entry.parameter == kNoEffectParameter) continue;
    const uint16_t parameter = effect->GetMaterialParameterForTechnique(entry.parameter);
    if (parameter == kNoEffectParameter) continue;
    uint32_t size = entry.valueSize;
    const uint8_t* chosen = blocks.Choose(entry.key, value, &size);
    if (GetParameterKeyType(entry.key) == kParameterTypeTexture) {
      PushTexture(parameter, chosen, size, context, object);
    } else {
      SetMaterialValue(parameter, chosen, size);
    }
  }
  return needsUpdate;
}

void CMaterialBinding::ApplyAnimatedTextures(const IMaterialObject* object, const ParameterDrawContext& context,
                                             const CParameterBlock* explicitBlock) {
  CShaderEffect* effect = TargetEffect(boundEffect_);
  if (effect == nullptr) return;
  Gathered blocks(*this, object, explicitBlock);
  const Entry* entries = GetEntries();
  const uint8_t* value = table_ + entryCount_ * sizeof(Entry);
  // Texture entries sort first (type 1).
  for (uint32_t i = 0; i < entryCount_; value += entries[i].valueSize, ++i) {
    const Entry& entry = entries[i];
    if (GetParameterKeyType(entry.key) != kParameterTypeTexture) break;
    if (entry.parameter == kNoEffectParameter) continue;
    const uint16_t parameter = effect->GetMaterialParameterForTechnique(entry.parameter);
    if (parameter == kNoEffectParameter) continue;
    uint32_t size = entry.valueSize;
    const uint8_t* chosen = blocks.Choose(entry.key, value, &size);
    if (size != kParameterTextureValueSize) continue;
    if (CParameterValue::Load(chosen).GetKind() != CParameterValue::kAnimatedTexture) continue;
    PushTexture(parameter, chosen, size, context, object);
  }
}

}  // namespace qv
