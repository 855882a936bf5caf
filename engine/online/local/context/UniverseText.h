// Texts in the local universe: UTF-8 kept bounded and copied into callers' buffers.
//
// Contract: CutUtf8 answers the longest prefix of `text` of at most `maxBytes` bytes that does not
// end inside a UTF-8 sequence. CopyText writes that prefix for `capacity - 1` bytes plus a
// terminating zero into `out` (nothing when `out` is null or `capacity` is 0).
//
// Threads: pure functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

inline size_t CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  size_t cut = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the sequence the cut falls in.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

inline std::string BoundedUtf8(const char* text, size_t maxBytes) {
  if (text == nullptr) return {};
  const std::string_view view(text, strnlen(text, maxBytes + 1));
  return std::string(view.substr(0, CutUtf8(view, maxBytes)));
}

inline void CopyText(std::string_view text, char* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return;
  const size_t n = CutUtf8(text, capacity - 1);
  if (n > 0) std::memcpy(out, text.data(), n);  // an empty view may have no data at all
  out[n] = '\0';
}

}  // namespace qv
