#include <cstdint>

#include "engine/app/instance/SingleInstance.h"

namespace qv {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One "%d" conversion: white space, an optional sign, decimal digits. False (text unchanged)
// when no digit follows; out-of-range values clamp like a 32-bit strtol.
bool ReadDecimal(const char*& text, int32_t& value) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t magnitude = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) magnitude = limit;  // keep reading the digits, value saturated
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  text = p;
  return true;
}

}  // namespace

ToolControl ParseToolControl(const char* commandLineValue) {
  ToolControl result;
  if (commandLineValue == nullptr) return result;
  result.present = true;
  const char* p = commandLineValue;
  if (ReadDecimal(p, result.first)) ReadDecimal(p, result.second);
  return result;
}

}  // namespace qv
