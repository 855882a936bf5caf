// The 32-bit long parsers, beyond what the variable table shows: negation wrap of strtoul,
// prefixes without digits and explicit bases.

#include <gtest/gtest.h>

#include "engine/core/console/Long32.h"

namespace qv {
namespace {

struct Case {
  const char* text;
  int base;
  int32_t asLong;
  uint32_t asULong;
};

const Case kCases[] = {
    {"-1", 0, -1, 0xFFFFFFFFu},
    {"-4294967295", 0, INT32_MIN, 1u},
    {"-4294967296", 0, INT32_MIN, 0xFFFFFFFFu},
    {"-2147483649", 0, INT32_MIN, 2147483647u},
    {"-0x80000000", 0, INT32_MIN, 0x80000000u},
    {"0x", 0, 0, 0u},
    {"0xg", 0, 0, 0u},
    {"08", 0, 0, 0u},
    {"0X1f", 0, 31, 31u},
    {"\t\n\v\f\r 17", 0, 17, 17u},
    {"- 1", 0, 0, 0u},
    {"+-1", 0, 0, 0u},
    {"", 0, 0, 0u},
    {nullptr, 0, 0, 0u},
    {"0x10", 16, 16, 16u},
    {"10", 16, 16, 16u},
    {"zz", 36, 1295, 1295u},
    {"0777", 10, 777, 777u},
    {"11", 2, 3, 3u},
    {"12", 1, 0, 0u},
    {"12", 37, 0, 0u},
};

TEST(Long32, ParsesLikeA32BitCLibrary) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    EXPECT_EQ(StrToLong32(c.text, c.base), c.asLong);
    EXPECT_EQ(StrToULong32(c.text, c.base), c.asULong);
  }
}

}  // namespace
}  // namespace qv
