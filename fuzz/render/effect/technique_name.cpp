// Technique names from arbitrary text: a name that parses names exactly one pass group, one
// vertex kind and at most one mesh type, so its key is the key some draw asks for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/render/effect/ShaderEffect.h"
#include "fuzz/common/FuzzCheck.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string name(reinterpret_cast<const char*>(data), size);  // stops at an inner zero below
  uint32_t key = 0xFFFFFFFFu;
  const bool valid = qv::TechniqueKeyFromName(name.c_str(), &key);
  if (!valid) {
    Check(key == 0);
    return 0;
  }
  const uint32_t group = key >> 16;
  const uint32_t kind = (key >> 8) & 0xFF;
  const uint32_t mesh = key & 0xFF;
  Check(group >= 1 && group <= 5);
  Check(kind == 1 || kind == 2);
  Check(mesh <= 7);
  // The draw arguments of that key give it back: pass groups 3, 0, 2, 1, 4 are keys 1-5.
  static constexpr uint32_t kPassGroupOfKey[6] = {0, 3, 0, 2, 1, 4};
  Check(qv::TechniqueKey(kind - 1, kPassGroupOfKey[group], mesh) == key);
  return 0;
}
