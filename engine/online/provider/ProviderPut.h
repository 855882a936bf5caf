// Small helpers shared by the provider's source files.
#pragma once

namespace qv::provider_detail {

// Writes an out value the caller may leave null.
template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace qv::provider_detail
