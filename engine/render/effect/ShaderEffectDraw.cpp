// Drawing with a shader effect: the one active effect, its technique and passes, the global
// constants it binds while active, its parameter values and the sRGB reads of marked textures.
#include <cstring>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/shader/GlobalConstantTarget.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/targets/RendererPrivateData.h"

namespace qv {

namespace {

constexpr uint32_t kMaxSrgbTextures = 8;
// "s" + the parameter's name after its first character (at most 255 characters) + "Sampler".
constexpr size_t kSamplerNameSize = 1 + 255 + 7 + 1;

struct ActiveEffectState {
  CShaderEffect* effect = nullptr;
  uint32_t vertexKind = 0;
  uint32_t passGroup = 0;
  uint32_t meshType = 0;
  uint32_t key = 0;
  // Texture parameters whose current value carries the sRGB mark, each once, in the order set.
  effectkit::Handle srgb[kMaxSrgbTextures] = {};
  uint32_t srgbCount = 0;
  // Sampler units whose sRGB reads this pass turned on.
  uint32_t srgbUnits = 0;
};

ActiveEffectState g_active;

// The global constants' way into the active effect.
class CActiveEffectTarget final : public IGlobalConstantTarget {
 public:
  void SetGlobalValue(uint16_t bindingIndex, const void* value, uint32_t size) override {
    qv::SetGlobalValue(bindingIndex, value, size);
  }
};
CActiveEffectTarget g_target;

// Whether a texture value (a device texture pointer) names a texture with the renderer's sRGB mark.
bool CarriesSrgbMark(const void* value, uint32_t size) {
  if (value == nullptr || size < sizeof(devicekit::IBaseTexture*)) return false;
  devicekit::IBaseTexture* texture = nullptr;
  std::memcpy(&texture, value, sizeof texture);
  if (texture == nullptr) return false;
  uint32_t mark = 0;
  uint32_t markSize = sizeof mark;
  return devicekit::Succeeded(texture->GetPrivateData(kRendererPrivateDataGuid, &mark, &markSize)) &&
         markSize == sizeof mark && mark != 0;
}

// A texture parameter got a new value: it is listed while its texture carries the mark (a
// parameter set again with an unmarked texture leaves the list, so that a later draw with that
// texture is not read as sRGB).
void NoteTextureValue(effectkit::Handle parameter, const void* value, uint32_t size) {
  ActiveEffectState& state = g_active;
  const bool marked = CarriesSrgbMark(value, size);
  for (uint32_t i = 0; i < state.srgbCount; ++i) {
    if (state.srgb[i] != parameter) continue;
    if (!marked) {
      std::memmove(&state.srgb[i], &state.srgb[i + 1], (state.srgbCount - i - 1) * sizeof state.srgb[0]);
      --state.srgbCount;
    }
    return;
  }
  if (marked && state.srgbCount < kMaxSrgbTextures) state.srgb[state.srgbCount++] = parameter;
}

// The unit of the current pass's sampler of a texture parameter, or -1.
int32_t FindSamplerUnit(effectkit::IEffect& effect, effectkit::Handle pass, effectkit::Handle parameter) {
  if (pass == 0) return -1;
  effectkit::ParameterDesc desc;
  if (devicekit::Failed(effect.GetParameterDesc(parameter, &desc)) || desc.name == nullptr || desc.name[0] == '\0' ||
      desc.type != effectkit::ParameterType::kTexture) {
    return -1;
  }
  char samplerName[kSamplerNameSize];
  size_t length = std::strlen(desc.name);
  if (length > 255) length = 255;
  samplerName[0] = 's';
  std::memcpy(samplerName + 1, desc.name + 1, length - 1);
  std::memcpy(samplerName + length, "Sampler", 8);
  const int32_t unit = effect.FindPassSampler(pass, samplerName);
  return unit >= 0 && static_cast<uint32_t>(unit) < devicekit::kSamplerCount ? unit : -1;
}

void SetSrgbRead(uint32_t unit, uint32_t on) {
  if (devicekit::IDevice* device = GetRenderDevice().GetDevice()) {
    device->SetSamplerState(unit, devicekit::SamplerState::SrgbTexture, on);
  }
}

void TurnSrgbUnitsOff(uint32_t units) {
  for (uint32_t unit = 0; units != 0; ++unit, units >>= 1) {
    if ((units & 1) != 0) SetSrgbRead(unit, 0);
  }
}

}  // namespace

CShaderEffect* GetActiveEffect() { return g_active.effect; }

bool CShaderEffect::Begin(uint32_t vertexKind, uint32_t passGroup, uint32_t* passCount, uint32_t meshType) {
  if (passCount != nullptr) *passCount = 0;
  // One effect is active at a time: the constants another effect bound point into its tables
  // and must be unbound before this effect's indices mean anything.
  if (g_active.effect != nullptr) g_active.effect->End();
  if (effect_ == nullptr) return false;
  const uint32_t key = TechniqueKey(vertexKind, passGroup, meshType);
  const effectkit::Handle technique = FindTechniqueHandle(key);
  if (technique == 0) return false;
  uint32_t passes = 0;
  if (devicekit::Failed(effect_->SetTechnique(technique)) || devicekit::Failed(effect_->Begin(&passes, 0))) {
    return false;
  }
  if (passCount != nullptr) *passCount = passes;

  g_active = ActiveEffectState();
  g_active.effect = this;
  g_active.vertexKind = vertexKind;
  g_active.passGroup = passGroup;
  g_active.meshType = meshType;
  g_active.key = key;
  currentPass_ = 0;
  SetActiveGlobalConstantTarget(&g_target);
  for (uint32_t i = 0; i < globalCount_; ++i) {
    // Binding pushes the constant's whole value into this effect.
    if ((globals_[i].techniqueMask & key) != 0) globals_[i].constant->BindForEffect(static_cast<uint16_t>(i));
  }
  return true;
}

bool CShaderEffect::BeginPass(uint32_t pass) {
  if (effect_ == nullptr) return false;
  const effectkit::Handle technique =
      g_active.effect == this ? FindTechniqueHandle(g_active.key) : effectkit::Handle{0};
  currentPass_ = technique != 0 ? effect_->GetPass(technique, pass) : 0;
  if (g_active.effect == this) {
    // A pass that was never ended leaves no unit reading sRGB behind.
    TurnSrgbUnitsOff(g_active.srgbUnits);
    g_active.srgbUnits = 0;
  }
  return devicekit::Succeeded(effect_->BeginPass(pass));
}

void CShaderEffect::CommitChanges() {
  if (effect_ == nullptr) return;
  effect_->CommitChanges();
  if (g_active.effect != this) return;
  uint32_t units = 0;
  for (uint32_t i = 0; i < g_active.srgbCount; ++i) {
    const int32_t unit = FindSamplerUnit(*effect_, currentPass_, g_active.srgb[i]);
    if (unit < 0) continue;
    units |= 1u << unit;
    SetSrgbRead(static_cast<uint32_t>(unit), 1);
  }
  // Units whose textures lost the mark since the last commit of this pass read linear again.
  TurnSrgbUnitsOff(g_active.srgbUnits & ~units);
  g_active.srgbUnits = units;
}

void CShaderEffect::EndPass() {
  if (effect_ == nullptr) return;
  if (g_active.effect == this) {
    TurnSrgbUnitsOff(g_active.srgbUnits);
    g_active.srgbUnits = 0;
  }
  currentPass_ = 0;
  effect_->EndPass();
}

void CShaderEffect::End() {
  // Only the active effect ends: another effect's constants are bound to the active one.
  if (g_active.effect != this) return;
  TurnSrgbUnitsOff(g_active.srgbUnits);
  currentPass_ = 0;
  effect_->End();
  for (uint32_t i = 0; i < globalCount_; ++i) {
    if ((globals_[i].techniqueMask & g_active.key) != 0) globals_[i].constant->UnbindFromEffect();
  }
  SetActiveGlobalConstantTarget(nullptr);
  g_active.effect = nullptr;
  g_active.srgbCount = 0;
  g_active.srgbUnits = 0;
}

uint16_t CShaderEffect::GetMaterialParameterForTechnique(uint16_t index) const {
  if (index >= materialCount_ || g_active.vertexKind >= kVertexKindCount || g_active.passGroup >= kPassGroupCount) {
    return kNoEffectParameter;
  }
  const uint32_t meshType = g_active.meshType < kMeshTypeCount ? g_active.meshType : 0;
  return materials_[index].usage[g_active.vertexKind][g_active.passGroup][meshType];
}

void SetGlobalValue(uint16_t bindingIndex, const void* value, uint32_t size) {
  CShaderEffect* effect = g_active.effect;
  if (effect == nullptr || bindingIndex >= effect->GetGlobalBindingCount()) return;
  const CShaderEffect::GlobalBinding& binding = effect->GetGlobalBindings()[bindingIndex];
  effect->GetEffect()->SetValue(binding.parameter, value, size);
  if (binding.constant->GetType() == GlobalConstantType::kTexture) NoteTextureValue(binding.parameter, value, size);
}

void SetMaterialValue(uint16_t parameterIndex, const void* value, uint32_t size) {
  CShaderEffect* effect = g_active.effect;
  if (effect == nullptr || parameterIndex >= effect->GetMaterialParameterCount()) return;
  const CShaderEffect::MaterialParameter& parameter = effect->GetMaterialParameters()[parameterIndex];
  effect->GetEffect()->SetValue(parameter.parameter, value, size);
  if (parameter.type == kParameterTypeTexture) NoteTextureValue(parameter.parameter, value, size);
}

}  // namespace qv
