// One-character UTF-8 and UTF-16 decoding and encoding under TextConvert.h and the wide
// formatter. The decoders check each unit before reading the next, so on terminated text they may
// be given an `available` of SIZE_MAX: the terminator ends any sequence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::utf {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at text (available >= 1). An ill-formed sequence yields U+FFFD and
// consumes its maximal ill-formed subpart (at least one byte).
inline char32_t DecodeUtf8(const char* text, size_t available, size_t* used) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned lead = p[0];
  if (lead < 0x80) {
    *used = 1;
    return lead;
  }
  size_t trail;
  char32_t code;
  unsigned low = 0x80, high = 0xBF;  // allowed range of the first trail byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    *used = 1;
    return kReplacement;
  }
  for (size_t i = 1; i <= trail; ++i) {
    if (i >= available || p[i] < low || p[i] > high) {
      *used = i;
      return kReplacement;
    }
    code = (code << 6) | (p[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *used = trail + 1;
  return code;
}

// Decodes the character at text (available >= 1); a lone surrogate yields U+FFFD and consumes one
// unit.
inline char32_t DecodeUtf16(const char16_t* text, size_t available, size_t* used) {
  const char16_t unit = text[0];
  *used = 1;
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && available >= 2 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    *used = 2;
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[1] - 0xDC00);
  }
  return kReplacement;
}

constexpr size_t Utf8Units(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

constexpr size_t Utf16Units(char32_t code) { return code < 0x10000 ? 1 : 2; }

// Writes Utf8Units(code) bytes.
inline void EncodeUtf8(char32_t code, char* out) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (code < 0x80) {
    o[0] = static_cast<unsigned char>(code);
  } else if (code < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  } else {
    o[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  }
}

// Writes Utf16Units(code) units.
inline void EncodeUtf16(char32_t code, char16_t* out) {
  if (code < 0x10000) {
    out[0] = static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

}  // namespace qv::utf
