#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/string/Strings.h"

namespace qv {
namespace {

struct Formatted {
  int result;
  std::u16string text;
};

template <typename... Args>
Formatted Format(size_t size, const char16_t* fmt, Args... args) {
  std::unique_ptr<char16_t[]> buffer(new char16_t[size]);  // exact size: overruns are caught
  const int result = WStrFormat(buffer.get(), size, fmt, args...);
  // The text is read up to the first terminator, so this relies on WStrFormat terminating the
  // buffer, and the size must be at least 1.
  return {result, buffer.get()};
}

// The variable arguments carry the format and its values. Besides the text, the result is compared
// with the text's length, so a truncated call (-1) fails here too. The loop gives f its own scope
// for repeated use.
#define EXPECT_FORMAT(expected, ...)                      \
  do {                                                    \
    const Formatted f = Format(64, __VA_ARGS__);          \
    EXPECT_EQ(f.text, expected);                          \
    EXPECT_EQ(f.result, static_cast<int>(f.text.size())); \
  } while (0)

TEST(WStrFormat, IntegersWithFlagsWidthAndPrecision) {
  EXPECT_FORMAT(u"42|   42|42   |00042|+42", u"%d|%5d|%-5d|%05d|%+d", 42, 42, 42, 42, 42);
  EXPECT_FORMAT(u"-7|4000000000|ff FF 0xff|17", u"%i|%u|%x %X %#x|%o", -7, 4000000000u, 255, 255, 255, 15);
  EXPECT_FORMAT(u"-1099511627776|18446744073709551615", u"%lld|%llu", -(1LL << 40), ~0ULL);
  // %hhd keeps the low 8 bits: 300 - 256 = 44.
  EXPECT_FORMAT(u"123|-5|44", u"%zu|%ld|%hhd", size_t{123}, -5L, 300);
  // Each * takes its width from the arguments. A negative width means left alignment, so -3 with 8
  // gives "8" and two spaces.
  EXPECT_FORMAT(u"  007|7   |8  |", u"%*.3d|%-*d|%*d|", 5, 7, -4, 7, -3, 8);
}

TEST(WStrFormat, FloatingPoint) {
  EXPECT_FORMAT(u"3.142|  2.50|1.500000e+00|0.25", u"%.3f|%6.2f|%e|%g", 3.14159, 2.5, 1.5, 0.25);
}

TEST(WStrFormat, TextAndCharacters) {
  EXPECT_FORMAT(u"wide|ab|  xy|(null)", u"%s|%.2s|%4ls|%s", u"wide", u"abc", u"xy",
                static_cast<const char16_t*>(nullptr));
  EXPECT_FORMAT(u"na\u00efve|\U0001F600|\u20ac ", u"%hs|%hs|%-2hs", "na\xc3\xafve", "\xf0\x9f\x98\x80",
                "\xe2\x82\xac");
  EXPECT_FORMAT(u"ab", u"%.3hs",
                "a"
                "b"
                "\xf0\x9f\x98\x80");           // the pair does not fit in 3 units
  EXPECT_FORMAT(u"\uFFFDz", u"%hs", "\xffz");  // malformed narrow text
  EXPECT_FORMAT(u"\u00e9| x|100%", u"%c|%2c|100%%", u'\u00e9', u'x');
}

TEST(WStrFormat, TruncationIsMinusOneAndTerminated) {
  Formatted f = Format(5, u"abcdefg");
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(f.text, u"abcd");
  f = Format(5, u"%s", u"abcd");  // exact fit
  EXPECT_EQ(f.result, 4);
  f = Format(4, u"ab%s", u"\U0001F600");  // half a surrogate pair is dropped
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(f.text, u"ab");
  f = Format(6, u"%10d", 12);
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(f.text, u"     ");
  f = Format(8, u"%.300f", 1.0);  // longer than any local buffer
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(f.text, u"1.00000");
  f = Format(400, u"%.300f", 1.0);
  // "1." and 300 decimals make 302 characters.
  EXPECT_EQ(f.result, 302);
}

TEST(WStrFormat, BadCallsFailCleanly) {
  // An unknown conversion empties the buffer, so the "ok " before it is lost as well.
  Formatted f = Format(16, u"ok %q", 1);
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(f.text, u"");
  f = Format(16, u"%n", nullptr);
  EXPECT_EQ(f.result, -1);
  f = Format(16, u"dangling %");
  EXPECT_EQ(f.result, -1);
  f = Format(16, nullptr);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(WStrFormat(nullptr, 16, u"x"), -1);
  char16_t one = u'#';
  EXPECT_EQ(WStrFormat(&one, 0, u"x"), -1);
  EXPECT_EQ(one, u'#');
}

}  // namespace
}  // namespace qv
