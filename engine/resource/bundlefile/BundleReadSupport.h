// Small helpers shared by the bundle reader's files: little-endian fields and error texts.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/string/Strings.h"

namespace qv {

inline uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// printf-style into a string (error texts are short; a longer one is cut).
inline std::string FormatText(const char* format, ...) QV_PRINTF_FORMAT(1, 2);
inline std::string FormatText(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

}  // namespace qv
