// Annotation values and containers made of annotations from arbitrary bytes: the solid sort
// index is read from a terminated copy of the first 127 bytes (whatever follows cannot change
// it) and clamped to 0..9; a container of the bytes is refused or holds a payload inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/effect/EffectContainer.h"
#include "fuzz/common/FuzzCheck.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  // The value alone, in a buffer of exactly its size (no terminator after it).
  const std::vector<uint8_t> value(data, data + size);
  const uint32_t length = static_cast<uint32_t>(size);
  const uint16_t index = qv::ParseSolidSortIndex(value.data(), length);
  Check(index <= qv::kMaxSolidSortIndex);
  if (length > qv::kAnnotationValueKept) {
    Check(index == qv::ParseSolidSortIndex(value.data(), qv::kAnnotationValueKept));
    Check(qv::IsUnsupportedShaderValue(value.data(), length) ==
          qv::IsUnsupportedShaderValue(value.data(), qv::kAnnotationValueKept));
  }

  // The bytes after a version-4 header with as many annotations as the first two bytes say.
  std::vector<uint8_t> container = {'S', 'R', 'H', 'R', 4, 0, 0, 0};
  container.push_back(size > 0 ? data[0] : 0);
  container.push_back(size > 1 ? data[1] : 0);
  container.resize(26, 0);
  if (size > 2) container.insert(container.end(), data + 2, data + size);
  qv::EffectContainer read;
  const char* error = nullptr;
  if (qv::ReadEffectContainer(container.data(), static_cast<uint32_t>(container.size()), &read, &error)) {
    Check(read.solidSortIndex <= qv::kMaxSolidSortIndex);
    Check(read.payload >= container.data() && read.payload + read.payloadSize <= container.data() + container.size());
  } else {
    Check(error != nullptr);
  }
  return 0;
}
