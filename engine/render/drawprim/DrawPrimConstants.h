// Writing a value into a global shader constant and committing it whole (at most the constant's
// value size), as the draw primitives set theirs. Render thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/render/shader/GlobalShaderConstant.h"

namespace qv {

template <typename T>
void WriteGlobalConstant(CGlobalShaderConstant& constant, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const uint32_t size = std::min<uint32_t>(static_cast<uint32_t>(sizeof(T)), constant.GetValueSize());
  std::memcpy(constant.GetValue(), &value, size);
  constant.Commit(size);
}

}  // namespace qv
