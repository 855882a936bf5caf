// A compiled-effect payload through CreateEffect on the null device. A refusal answers no effect
// and a message. An accepted effect walks whole (every handle answers its description), takes a
// value for every parameter and reads it back, draws every pass of every technique, and leaves
// every render state and sampler state of the device as it found it after End (Begin saved what
// the technique assigns); once released, nothing of it stays on the device.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/common/FuzzCheck.h"
#include "fuzz/common/FuzzNullDevice.h"
#include "kits/device/core/StateDefaults.h"
#include "kits/device/null/NullDevice.h"
#include "kits/effect/Effect.h"

namespace {

using namespace devicekit;
using qv::fuzz::Check;

// Every render state, then every sampler state of every unit.
std::vector<uint32_t> DeviceStates(IDevice* device) {
  std::vector<uint32_t> values;
  uint32_t count = 0;
  const RenderStateDefault* defaults = RenderStateDefaults(&count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    Check(device->GetRenderState(defaults[i].state, &value) == kOk);
    values.push_back(value);
  }
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    for (uint32_t state = 0; state < kSamplerStateLimit; ++state) {
      if (!IsKnownSamplerState(state)) continue;
      uint32_t value = 0;
      Check(device->GetSamplerState(unit, static_cast<SamplerState>(state), &value) == kOk);
      values.push_back(value);
    }
  }
  return values;
}

void Walk(effectkit::IEffect* effect, const uint8_t* data, size_t size) {
  using namespace effectkit;
  EffectDesc desc;
  Check(effect->GetDesc(&desc) == kOk);
  std::vector<Handle> objects;
  for (uint32_t i = 0; i < desc.parameters; ++i) {
    const Handle parameter = effect->GetParameter(0, i);
    Check(parameter != 0);
    ParameterDesc p;
    Check(effect->GetParameterDesc(parameter, &p) == kOk);
    Check(p.name != nullptr && p.semantic != nullptr && p.bytes != 0);
    Check(effect->GetParameterByName(0, p.name) == parameter);
    objects.push_back(parameter);
    // A value of the fuzz bytes (a null texture for textures), read back as it was set.
    std::vector<uint8_t> value(p.bytes, 0);
    if (p.parameterClass != ParameterClass::kObject) {
      for (size_t b = 0; b < value.size() && size != 0; ++b) value[b] = data[b % size];
    }
    Check(effect->SetValue(parameter, value.data(), p.bytes) == kOk);
    std::vector<uint8_t> back(p.bytes, 0xAB);
    Check(effect->GetValue(parameter, back.data(), p.bytes) == kOk);
    Check(back == value);
  }
  Check(effect->GetParameter(0, desc.parameters) == 0);
  for (uint32_t t = 0; t < desc.techniques; ++t) {
    const Handle technique = effect->GetTechnique(t);
    TechniqueDesc td;
    Check(technique != 0 && effect->GetTechniqueDesc(technique, &td) == kOk && td.name != nullptr);
    Check(effect->GetTechniqueByName(td.name) == technique);
    objects.push_back(technique);
    for (uint32_t p = 0; p < td.passes; ++p) {
      const Handle pass = effect->GetPass(technique, p);
      PassDesc pd;
      Check(pass != 0 && effect->GetPassDesc(pass, &pd) == kOk && pd.name != nullptr);
      objects.push_back(pass);
    }
    Check(effect->GetPass(technique, td.passes) == 0);
  }
  for (const Handle object : objects) {
    for (uint32_t a = 0;; ++a) {
      const Handle annotation = effect->GetAnnotation(object, a);
      if (annotation == 0) break;
      ParameterDesc ad;
      Check(effect->GetParameterDesc(annotation, &ad) == kOk && ad.flags == kParameterAnnotation);
      Check(effect->GetAnnotationByName(object, ad.name) != 0);
      bool b = false;
      int32_t i = 0;
      float f = 0.0f;
      const char* s = nullptr;
      const bool isString = ad.type == ParameterType::kString;
      Check((effect->GetBool(annotation, &b) == kOk) != isString);
      Check((effect->GetInt(annotation, &i) == kOk) != isString);
      Check((effect->GetFloat(annotation, &f) == kOk) != isString);
      Check((effect->GetString(annotation, &s) == kOk) == isString);
    }
  }
}

void Draw(IDevice* device, effectkit::IEffect* effect) {
  using namespace effectkit;
  EffectDesc desc;
  effect->GetDesc(&desc);
  for (uint32_t t = 0; t < desc.techniques; ++t) {
    const std::vector<uint32_t> before = DeviceStates(device);
    Check(effect->SetTechnique(effect->GetTechnique(t)) == kOk);
    uint32_t passes = 0;
    Check(effect->Begin(&passes, 0) == kOk);
    for (uint32_t p = 0; p < passes; ++p) {
      Check(effect->BeginPass(p) == kOk);
      Check(effect->CommitChanges() == kOk);
      Check(effect->EndPass() == kOk);
    }
    Check(effect->End() == kOk);
    Check(DeviceStates(device) == before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IDevice* device = qv::fuzz::KeptNullDevice();
  Check(device != nullptr);
  null::INullControl* control = null::GetControl(device);
  const uint32_t liveBefore = control->CountLiveObjects();
  effectkit::IEffect* effect = nullptr;
  char log[512] = {};
  const HResult result = effectkit::CreateEffect(device, size != 0 ? data : nullptr, static_cast<uint32_t>(size), 0,
                                                 nullptr, &effect, log, sizeof log);
  if (Failed(result)) {
    Check(effect == nullptr && log[0] != '\0');
    Check(control->CountLiveObjects() == liveBefore);
    return 0;
  }
  Check(effect != nullptr);
  Walk(effect, data, size);
  Draw(device, effect);
  Check(effect->Release() == 0);
  Check(control->CountLiveObjects() == liveBefore);
  return 0;
}
