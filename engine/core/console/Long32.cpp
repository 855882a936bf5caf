/*
 * Parses integers in two stages: ParseMagnitude reads sign, prefix and digits into a 64-bit
 * magnitude, and the two public functions then fit that into 32 bits, each with its own rule for
 * sign and overflow.
 */
#include "engine/core/console/Long32.h"

namespace qv {
namespace {

struct ParsedMagnitude {
  uint64_t magnitude = 0;  // stops growing once it passes 0xFFFFFFFF (an overflow of a 32-bit long)
  bool overflow = false;
  bool negative = false;
};

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any accepted base, so a character that is no digit ends the digit loop.
  return 99;
}

ParsedMagnitude ParseMagnitude(const char* text, int base) {
  ParsedMagnitude parsed;
  if (text == nullptr || base < 0 || base == 1 || base > 36) return parsed;
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  if (*p == '-' || *p == '+') parsed.negative = *p++ == '-';
  bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  // For "010" the base becomes 8 and the leading zero is read as a harmless digit, giving 8.
  if (base == 0) base = p[0] != '0' ? 10 : hexPrefix ? 16 : 8;
  if (base == 16 && hexPrefix) p += 2;
  for (int digit; (digit = DigitValue(*p)) < base; ++p) {
    if (parsed.overflow) continue;  // the rest of the digits is still consumed
    // Cannot wrap: the magnitude is at most 0xFFFFFFFF here and the base at most 36, far within 64
    // bits.
    parsed.magnitude = parsed.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (parsed.magnitude > 0xFFFFFFFFull) parsed.overflow = true;
  }
  return parsed;
}

}  // namespace

int32_t StrToLong32(const char* text, int base) {
  ParsedMagnitude parsed = ParseMagnitude(text, base);
  if (parsed.negative) {
    if (parsed.overflow || parsed.magnitude > 0x80000000ull) return INT32_MIN;
    // Negated in 64 bits, since 0x80000000 is a valid magnitude for INT32_MIN but has no positive
    // int32_t.
    return static_cast<int32_t>(-static_cast<int64_t>(parsed.magnitude));
  }
  if (parsed.overflow || parsed.magnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<int32_t>(parsed.magnitude);
}

uint32_t StrToULong32(const char* text, int base) {
  ParsedMagnitude parsed = ParseMagnitude(text, base);
  // Overflow is tested before the sign, so "-4294967296" gives UINT32_MAX and is not negated.
  if (parsed.overflow) return UINT32_MAX;
  uint32_t value = static_cast<uint32_t>(parsed.magnitude);
  return parsed.negative ? 0u - value : value;
}

}  // namespace qv
