#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/string/TextConvert.h"

namespace qv {
namespace {

// Full conversions through exact-size heap buffers sized by the length queries, so a wrong size
// query or an overrun shows under the sanitizer.
std::u16string ToWide(const std::string& text) {
  const size_t length = Utf8ToUtf16Length(text.data(), text.size());
  std::unique_ptr<char16_t[]> buffer(new char16_t[length + 1]);
  EXPECT_EQ(Utf8ToUtf16(text.data(), text.size(), buffer.get(), length + 1), length);
  return std::u16string(buffer.get(), length);
}

std::string ToNarrow(const std::u16string& text) {
  const size_t length = Utf16ToUtf8Length(text.data(), text.size());
  std::unique_ptr<char[]> buffer(new char[length + 1]);
  EXPECT_EQ(Utf16ToUtf8(text.data(), text.size(), buffer.get(), length + 1), length);
  return std::string(buffer.get(), length);
}

struct RoundTrip {
  const char* narrow;
  const char16_t* wide;
};

TEST(TextConvert, ValidTextRoundTripsBothWays) {
  const RoundTrip cases[] = {
      {"", u""},
      {"plain ascii", u"plain ascii"},
      {"caf\xc3\xa9", u"caf\u00e9"},
      {"\xe2\x82\xac 5", u"\u20ac 5"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      {"\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", u"\uD7FF\uE000\uFFFF"},  // around the surrogate range
      {"a\xc3\xa9\xe2\x82\xac\xf0\x90\x80\x80z", u"a\u00e9\u20ac\U00010000z"},
  };
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(ToWide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(ToNarrow(c.wide), c.narrow) << c.narrow;
  }
  const std::string withNul("a\0b", 3);  // counted forms carry embedded terminators
  EXPECT_EQ(ToNarrow(ToWide(withNul)), withNul);
}

TEST(TextConvert, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* bytes;
    const char16_t* wide;
  };
  const Case cases[] = {
      {"\x80", u"\uFFFD"},                                // lone continuation byte
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong lead, then a stray trail
      {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xe2\x82", u"\uFFFD"},                            // truncated at the end
      {"\xe2\x82z", u"\uFFFDz"},                          // truncated before a new character
      {"\xf0\x9f\x98", u"\uFFFD"},                        // truncated four-byte form
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xff\xfe", u"\uFFFD\uFFFD"},
      {"a\xc3", u"a\uFFFD"},
  };
  for (const Case& c : cases) {
    const std::u16string wide = ToWide(c.bytes);
    EXPECT_EQ(wide, c.wide) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(ToWide(ToNarrow(wide)), wide);  // the repaired text is valid and stable
  }
}

TEST(TextConvert, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string wide;
    const char* narrow;
  };
  const Case cases[] = {
      {std::u16string{u'\xD800', u'a'},
       "\xef\xbf\xbd"
       "a"},
      {std::u16string{u'a', u'\xDC00'}, "a\xef\xbf\xbd"},
      {std::u16string{u'\xDC00', u'\xD800'}, "\xef\xbf\xbd\xef\xbf\xbd"},  // a pair in the wrong order
      {std::u16string{u'\xD83D'}, "\xef\xbf\xbd"},                         // high surrogate at the end
  };
  for (const Case& c : cases) EXPECT_EQ(ToNarrow(c.wide), c.narrow);
}

TEST(TextConvert, ShortBuffersNeverSplitACharacter) {
  std::unique_ptr<char16_t[]> wide(new char16_t[3]);
  EXPECT_EQ(Utf8ToUtf16("a\xf0\x9f\x98\x80", wide.get(), 3), 1u);  // the pair needs two more units
  EXPECT_EQ(std::u16string(wide.get()), u"a");

  std::unique_ptr<char[]> narrow(new char[4]);
  EXPECT_EQ(Utf16ToUtf8(u"a\u20ac", narrow.get(), 4), 1u);  // the euro sign needs 3 bytes
  EXPECT_STREQ(narrow.get(), "a");
  EXPECT_EQ(Utf16ToUtf8(u"\u20ac", narrow.get(), 4), 3u);
  EXPECT_STREQ(narrow.get(), "\xe2\x82\xac");

  EXPECT_EQ(Utf16ToUtf8(u"abc", narrow.get(), 0), 0u);  // nothing written
  EXPECT_EQ(Utf8ToUtf16(nullptr, wide.get(), 3), 0u);
  EXPECT_EQ(wide[0], u'\0');
}

TEST(ConvertToWide, InlineForShortTextHeapForLong) {
  EXPECT_EQ(ConvertToWide32(nullptr).Get(), nullptr);
  const ConvertToWide32 empty("");
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(empty.Get()[0], u'\0');

  const ConvertToWide32 shortText("caf\xc3\xa9");
  EXPECT_FALSE(shortText.IsOnHeap());
  EXPECT_EQ(std::u16string(shortText.Get()), u"caf\u00e9");

  const std::string fortyBytes(40, 'w');
  const ConvertToWide32 longText(fortyBytes.c_str());
  EXPECT_TRUE(longText.IsOnHeap());
  EXPECT_EQ(std::u16string(longText.Get()), std::u16string(40, u'w'));

  std::string emoji;  // 40 pairs: 160 bytes, 80 units
  for (int i = 0; i < 40; ++i) emoji += "\xf0\x9f\x98\x80";
  const ConvertToWide128 fits(emoji.c_str());
  EXPECT_FALSE(fits.IsOnHeap());
  EXPECT_EQ(fits.Length(), 80u);
  emoji += emoji;
  const ConvertToWide128 spills(emoji.c_str());
  EXPECT_TRUE(spills.IsOnHeap());
  EXPECT_EQ(std::u16string(spills.Get()), ToWide(emoji));
}

TEST(ConvertToNarrow, ThreeByteCharactersGetABigEnoughBuffer) {
  EXPECT_EQ(ConvertToNarrow256(nullptr).Get(), nullptr);

  // 200 units fit the 256 inline cells as characters but need 600 bytes.
  // 1000 units need 3000 bytes: more than twice the character count.
  for (size_t count : {size_t{85}, size_t{86}, size_t{200}, size_t{1000}}) {
    const std::u16string euros(count, u'\u20ac');
    const ConvertToNarrow256 narrow(euros.c_str());
    std::string expected;
    for (size_t i = 0; i < count; ++i) expected += "\xe2\x82\xac";
    EXPECT_EQ(std::string(narrow.Get()), expected) << count;
    EXPECT_EQ(narrow.Length(), 3 * count);
    EXPECT_EQ(narrow.IsOnHeap(), 3 * count + 1 > 256) << count;
  }

  std::u16string mixed;
  for (int i = 0; i < 300; ++i) mixed += u"\U0001F600\u20ac";
  const ConvertToNarrow256 narrow(mixed.c_str());
  EXPECT_EQ(narrow.Length(), 300u * 7);
  EXPECT_EQ(ToWide(narrow.Get()), mixed);
}

}  // namespace
}  // namespace qv
