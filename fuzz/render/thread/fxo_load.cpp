// A compiled effect file from arbitrary bytes, loaded as the loader thread loads an "fxo"
// resource and finalised as the render thread does: the effect creation must receive exactly the
// file's bytes, their length and the resource's name, once, and the block must be freed (the
// sanitizers see a leak or a double free), whatever the bytes hold.

#include <cstdint>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/resource/core/ResourceType.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr char kName[] = "shaders\\fuzzed.fxo";

class ComparingEffects final : public qv::CStandInRenderServiceSteps {
 public:
  const uint8_t* expected = nullptr;
  size_t expectedSize = 0;
  int creates = 0;

  void* CreateEffect(const uint8_t* bytes, uint32_t length, const char* name) override {
    ++creates;
    Check(length == expectedSize);
    Check(length == 0 || std::memcmp(bytes, expected, length) == 0);
    Check(name != nullptr && std::strcmp(name, kName) == 0);
    // Refuse effects that start with a zero byte, so both finalisation outcomes are reached.
    return length != 0 && bytes[0] != 0 ? this : nullptr;
  }
  void DestroyEffect(void* effect) override { Check(effect == this); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  ComparingEffects effects;
  effects.expected = data;
  effects.expectedSize = size;
  qv::SetRenderServiceSteps(&effects);
  qv::CResourceType* type = qv::CreateFxoResourceType();
  static const uint8_t kNothing = 0;  // an empty input may come without a buffer
  qv::IStreamIn* stream = qv::CreateMemoryStreamIn(size != 0 ? data : &kNothing, static_cast<uint32_t>(size));
  Check(stream != nullptr);
  void* loaded = type->Load(*stream);
  stream->Release();
  Check(loaded != nullptr);
  void* effect = type->Finalize(loaded, kName);
  Check(effects.creates == 1);
  Check(effect == (size != 0 && data[0] != 0 ? &effects : nullptr));
  Check(type->GetSize(effect) == 0);
  type->Destroy(effect);
  type->Release();
  qv::SetRenderServiceSteps(nullptr);
  return 0;
}
