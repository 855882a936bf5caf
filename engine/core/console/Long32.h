// Number parsing with the C library rules of a platform whose `long` is 32 bits wide, which is
// what console and command-line input is defined by: strtol clamps to INT32_MIN..INT32_MAX,
// strtoul answers at most 0xFFFFFFFF and wraps a negated value ("-1" is 0xFFFFFFFF).
//
// Both accept what strtol does: leading white space, an optional sign, and with base 0 a "0x"
// prefix for hexadecimal or a leading 0 for octal; parsing stops at the first character that is
// not a digit of the base. No digits (or a null text, or a base outside 0 and 2..36) gives 0.
// Any thread; no locale is consulted.
#pragma once

#include <cstdint>

namespace qv {

int32_t StrToLong32(const char* text, int base = 0);
uint32_t StrToULong32(const char* text, int base = 0);

}  // namespace qv
