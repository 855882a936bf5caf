/*
 * Checks the bounded narrow and UTF-16 string helpers at the edges of their contracts: exact fits,
 * one unit too few, null pointers, size zero and sources that overlap the destination. Most
 * buffers are heap blocks of exactly the size passed to the function under test, so a write or a
 * terminator search past the end leaves the allocation instead of landing in slack. Comparison
 * results are reduced to their sign, and several tests run one loop over a table of cases, with
 * the failing input added to the message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/Strings.h"

namespace qv {
namespace {

// Reduces a comparison result to -1, 0 or 1, so that the tests depend on its sign and not its
// size: -5 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// Exact-size heap buffers, so the sanitizer sees any write past the given size.
std::unique_ptr<char[]> Buffer(size_t size, char fill = '#') {
  std::unique_ptr<char[]> buffer(new char[size]);
  // The fill is not a terminator, so a function that forgets to write one makes the later strlen
  // or string comparison run off the block.
  memset(buffer.get(), fill, size);
  return buffer;
}

TEST(StrCopy, TruncatesAndTerminates) {
  const std::string longText(300, 'x');
  auto path = Buffer(kMaxPathSize);
  // The 300 characters are cut to 259, which together with the terminator take 260 bytes.
  StrCopy(path.get(), longText.c_str(), kMaxPathSize);
  EXPECT_EQ(strlen(path.get()), 259u);

  auto small = Buffer(4);
  StrCopy(small.get(), "abc", 4);  // exact fit
  EXPECT_STREQ(small.get(), "abc");
  StrCopy(small.get(), nullptr, 4);  // null source copies as ""
  EXPECT_STREQ(small.get(), "");

  StrCopy(nullptr, "abc", 4);  // nothing happens
  // This one-byte buffer holds no terminator, so it is checked by index and not as a string. Size
  // 0 leaves no room even for a terminator, so the byte must stay as it was.
  auto untouched = Buffer(1, 'q');
  StrCopy(untouched.get(), "abc", 0);
  EXPECT_EQ(untouched[0], 'q');
}

TEST(StrCopy, CopyNStopsAtTheSmallerOfNAndTheBuffer) {
  auto buffer = Buffer(6);
  StrCopyN(buffer.get(), "abcdefgh", 6, 3);
  EXPECT_STREQ(buffer.get(), "abc");
  // Here the buffer is the smaller limit: size 6 leaves five characters and the terminator,
  // although n is 100.
  StrCopyN(buffer.get(), "abcdefgh", 6, 100);
  EXPECT_STREQ(buffer.get(), "abcde");
  const char unterminated[3] = {'x', 'y', 'z'};  // only n characters may be read
  StrCopyN(buffer.get(), unterminated, 6, 3);
  EXPECT_STREQ(buffer.get(), "xyz");
}

TEST(StrAppend, TruncatesAndTerminates) {
  auto buffer = Buffer(6);
  StrCopy(buffer.get(), "abc", 6);
  // The size is that of the whole buffer, not the room left. "abc" and the terminator take 4 of 6
  // bytes, so two more characters fit.
  StrAppend(buffer.get(), "defgh", 6);
  EXPECT_STREQ(buffer.get(), "abcde");
  StrAppend(buffer.get(), "zz", 6);  // already full
  EXPECT_STREQ(buffer.get(), "abcde");
  StrAppend(buffer.get(), nullptr, 6);
  EXPECT_STREQ(buffer.get(), "abcde");

  auto garbage = Buffer(4, 'g');  // not terminated: treated as full, terminator forced
  StrAppend(garbage.get(), "x", 4);
  EXPECT_STREQ(garbage.get(), "ggg");
}

TEST(StrFormat, ReturnsLengthOrMinusOneWhenTruncated) {
  auto buffer = Buffer(11);
  EXPECT_EQ(StrFormat(buffer.get(), 11, "%s-%d", "abcd", 12345), 10);  // exact fit
  EXPECT_STREQ(buffer.get(), "abcd-12345");
  // Ten characters need 11 bytes. With 10, the text loses its last digit and the result is -1, not
  // the length that would have been needed.
  EXPECT_EQ(StrFormat(buffer.get(), 10, "%s-%d", "abcd", 12345), -1);
  EXPECT_STREQ(buffer.get(), "abcd-1234");
  EXPECT_EQ(StrFormat(buffer.get(), 1, "%d", 7), -1);
  EXPECT_STREQ(buffer.get(), "");
  EXPECT_EQ(StrFormat(nullptr, 11, "x"), -1);
  EXPECT_EQ(StrFormat(buffer.get(), 0, "x"), -1);
  // A null format counts as an empty text and succeeds with 0, while a null buffer or a size of 0
  // gives -1.
  EXPECT_EQ(StrFormat(buffer.get(), 11, nullptr), 0);
  EXPECT_STREQ(buffer.get(), "");
}

TEST(StrFormat, FixedSizeFormsWriteTheirSizes) {
  const std::string longText(400, 'y');
  // The fixed-size forms take no size argument. They share one signature, so a table can pair each
  // with the buffer size it must assume.
  struct Form {
    int (*format)(char*, const char*, ...);
    size_t size;
  };
  const Form forms[] = {
      {StrFormat32, 32}, {FormatString255, 255}, {FormatString256, 256}, {StrFormat260, 260}};
  for (const Form& form : forms) {
    auto buffer = Buffer(form.size);
    // 400 characters exceed every size in the table, so each form must stop at its own limit. A
    // form that assumed a larger size would write past its buffer.
    EXPECT_EQ(form.format(buffer.get(), "%s", longText.c_str()), -1) << form.size;
    EXPECT_EQ(strlen(buffer.get()), form.size - 1);
    EXPECT_EQ(form.format(buffer.get(), "%s", "ok"), 2);
  }
}

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(StrCompare, NullSortsFirstAndBytesCompareUnsigned) {
  // The byte 0xE9 is 233 unsigned and sorts after 'a' (97). Compared as a signed char it would be
  // -23 and sort before it.
  const CompareCase cases[] = {
      {nullptr, "", -1},  {"", nullptr, 1}, {nullptr, nullptr, 0}, {"", "", 0},
      {"abc", "abd", -1}, {"abc", "ab", 1}, {"\xe9", "a", 1},      {"Abc", "abc", -1},
  };
  for (const CompareCase& c : cases) {
    // The conditionals keep null pointers out of the stream, which may not be given a null
    // character pointer.
    EXPECT_EQ(Sign(StrCompare(c.a, c.b)), c.sign) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  }
}

TEST(StrCompare, CaseInsensitiveFoldsAsciiOnly) {
  // '_' (0x5F) lies between 'A' (0x41) and 'a' (0x61). It sorts before both letters here, which
  // holds if letters are folded to lower case but not if they are folded to upper case.
  const CompareCase cases[] = {
      {nullptr, nullptr, 0}, {nullptr, "", -1},
      {"", nullptr, 1},      {"MAPS\\Arena", "maps\\arena", 0},
      {"_", "a", -1},        {"_", "A", -1},
      {"abc", "ABD", -1},    {"\xc9", "\xe9", -1},  // no Latin-1 folding
      {"abc", "AB", 1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Sign(StrICompare(c.a, c.b)), c.sign) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  }
}

TEST(StrCompare, BoundedCompare) {
  EXPECT_EQ(StrNCompare("abcd", "abcx", 3), 0);
  EXPECT_LT(StrNCompare("abcd", "abcx", 4), 0);
  // Null sorts before an empty text even when no characters are to be compared, so the null check
  // cannot be skipped for a count of 0.
  EXPECT_LT(StrNCompare(nullptr, "", 0), 0);
  EXPECT_EQ(StrNCompare(nullptr, nullptr, 5), 0);
}

TEST(StrDup, CopiesThroughEachAllocator) {
  EXPECT_EQ(StrDup(nullptr), nullptr);
  EXPECT_EQ(StrDup(""), nullptr);
  char* copy = StrDup("name");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "name");
  // Each copy goes back through the partner of the function that made it: MemFree for StrDup,
  // StrFreeEngine for StrDupEngine.
  MemFree(copy);

  EXPECT_EQ(StrDupEngine(nullptr), nullptr);
  char* empty = StrDupEngine("");  // unlike StrDup, an empty text is copied
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  StrFreeEngine(empty);
}

TEST(FindExtension, LooksOnlyAtTheLastComponent) {
  struct Case {
    const char* path;
    int index;
  };
  // The index is that of the first character after the dot: in "data\\file.txt" the dot is at 9,
  // so the result is 10. "file." gives 5, its length, which marks an empty extension as opposed to
  // none (-1).
  const Case cases[] = {
      {"data\\file.txt", 10}, {"data.dir\\file", -1}, {"data.dir/file", -1}, {"file", -1},
      {"file.", 5},           {"a.tar.gz", 6},        {".hidden", 1},        {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindExtension(c.path), c.index) << (c.path ? c.path : "null");

  EXPECT_TRUE(HasExtension("Maps\\Level.BSP", "bsp"));
  // The extension must match as a whole, without regard to case; a leading part of it is not
  // enough.
  EXPECT_FALSE(HasExtension("Maps\\Level.BSP", "bs"));
  EXPECT_FALSE(HasExtension("maps.v2\\level", "v2\\level"));
  EXPECT_FALSE(HasExtension("level", ""));
  EXPECT_FALSE(HasExtension(nullptr, "bsp"));
}

TEST(ReplaceExtension, ReplacesTheLastComponentsExtensionOrAppendsOne) {
  struct Case {
    const char* path;
    size_t size;
    const char* expected;  // null: refused, the path unchanged
  };
  // "a.anim" needs 7 bytes with its terminator, so "a.b" is accepted with size 7 and refused with
  // 6. "abcdef" has no extension, and appending one would need 12 bytes, more than the 8 given.
  const Case cases[] = {
      {"a.xyz", 16, "a.anim"},          {"a", 16, "a.anim"},
      {"dir.v2\\a", 16, "dir.v2\\a.anim"}, {"dir.v2/a", 16, "dir.v2/a.anim"},
      {"a.tar.gz", 16, "a.tar.anim"},   {"a.", 16, "a.anim"},
      {"", 16, ".anim"},                {"a.b", 7, "a.anim"},
      {"a.b", 6, nullptr},              {"abcdef", 8, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[64];
    StrCopy(buffer, c.path, sizeof(buffer));
    // The size passed is the limit under test, not the real size of the array, which is larger so
    // that the path itself fits.
    const bool done = ReplaceExtension(buffer, c.size, "anim");
    EXPECT_EQ(done, c.expected != nullptr) << c.path;
    EXPECT_STREQ(buffer, c.expected != nullptr ? c.expected : c.path) << c.path;
  }
  EXPECT_FALSE(ReplaceExtension(nullptr, 16, "anim"));
}

TEST(CHeapString, ShortTextsInlineLongOnesOnTheHeap) {
  CHeapString text;
  EXPECT_STREQ(text.Get(), "");
  const std::string inlineMax(31, 'i');
  const std::string heapMin(32, 'h');
  EXPECT_TRUE(text.Set(inlineMax.c_str()));
  EXPECT_FALSE(text.IsOnHeap());
  EXPECT_EQ(text.Get(), inlineMax);
  EXPECT_TRUE(text.Set(heapMin.c_str()));
  EXPECT_TRUE(text.IsOnHeap());
  EXPECT_EQ(text.Get(), heapMin);

  CHeapString copy(text);
  EXPECT_EQ(std::string(copy.Get()), heapMin);
  // The copy has its own storage, so clearing or changing one object leaves the other's text
  // intact.
  EXPECT_NE(copy.Get(), text.Get());

  // The source lies inside the storage that Set is about to give up, so it must be read before
  // that storage is released. Dropping one of 32 characters leaves 31, which brings the text back
  // inline.
  text.Set(text.Get() + 1);  // a text that lives in the old heap copy
  EXPECT_EQ(text.Get(), std::string(31, 'h'));
  EXPECT_FALSE(text.IsOnHeap());
  // Skipping 30 of the 31 characters leaves one. Source and destination are now the same inline
  // array.
  text.Set(text.Get() + 30);  // overlapping inline copy
  EXPECT_STREQ(text.Get(), "h");
  text.Set(nullptr);
  EXPECT_STREQ(text.Get(), "");
  copy.Clear();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_FALSE(copy.IsOnHeap());
}

TEST(WideStrings, FollowTheNarrowRules) {
  std::unique_ptr<char16_t[]> buffer(new char16_t[4]);
  // The size counts char16_t units, not bytes: 4 units hold three characters and the terminator.
  WStrCopy(buffer.get(), u"abcdef", 4);
  EXPECT_EQ(std::u16string(buffer.get()), u"abc");
  WStrCopy(buffer.get(), nullptr, 4);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(WStrLen(nullptr), 0u);
  EXPECT_EQ(WStrLen(u"\U0001F600"), 2u);  // units, not characters
  EXPECT_TRUE(WStrIsEmpty(nullptr));
  EXPECT_TRUE(WStrIsEmpty(u""));

  EXPECT_LT(WStrCompare(nullptr, u""), 0);
  EXPECT_EQ(WStrCompare(nullptr, nullptr), 0);
  EXPECT_GT(WStrCompare(u"\xE9", u"a"), 0);
  EXPECT_EQ(WStrCompare(u"ab", u"ab"), 0);

  // As with StrDup, an empty text gives null, and a real copy is released with MemFree.
  EXPECT_EQ(WStrDup(u""), nullptr);
  char16_t* copy = WStrDup(u"wide");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"wide");
  MemFree(copy);
}

}  // namespace
}  // namespace qv
