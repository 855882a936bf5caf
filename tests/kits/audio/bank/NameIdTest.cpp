#include <gtest/gtest.h>

#include "kits/audio/bank/NameId.h"

namespace {

TEST(NameId, KnownFnv1Vectors) {
  struct Case {
    const char* name;
    uint32_t hash;
  };
  const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0x050c5d7eu}, {"foobar", 0x31f0b262u}};
  for (const Case& c : cases) EXPECT_EQ(audiokit::Fnv1Lower32(c.name), c.hash) << c.name;
}

TEST(NameId, FoldsAsciiLettersOnly) {
  EXPECT_EQ(audiokit::NameToId("Play_Door"), audiokit::NameToId("play_door"));
  EXPECT_EQ(audiokit::NameToId("PLAY_DOOR"), 0x97d9ceceu);
  // "\xc3\x89" and "\xc3\xa9" are UTF-8 capital and small e-acute: no folding outside A to Z.
  EXPECT_NE(audiokit::NameToId("\xc3\x89"), audiokit::NameToId("\xc3\xa9"));
  EXPECT_NE(audiokit::NameToId("@"), audiokit::NameToId("`"));  // neighbours of A and a
  EXPECT_NE(audiokit::NameToId("["), audiokit::NameToId("{"));  // neighbours of Z and z
}

TEST(NameId, ZeroIsNeverAnId) {
  EXPECT_EQ(audiokit::NameToId(""), 0u);
  ASSERT_EQ(audiokit::Fnv1Lower32("xzfwvwa"), 0u);
  EXPECT_EQ(audiokit::NameToId("xzfwvwa"), 1u);
  EXPECT_EQ(audiokit::NameToId("XZFWVWA"), 1u);
}

}  // namespace
