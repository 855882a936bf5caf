#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/string/NameHash.h"

namespace qv {
namespace {

struct HashCase {
  const char* text;
  uint32_t seed;
  uint32_t expected;
};

// Short values worked out by hand (h = h * 919 + fold); the long ones wrap past 2^32.
const HashCase kHashCases[] = {
    {"", 0, 0},
    {"", 12345, 12345},
    {nullptr, 77, 77},
    {"a", 0, 1},
    {"A", 0, 1},
    {"z", 0, 26},
    {"0", 0, 27},
    {"9", 0, 36},
    {" ", 0, 37},
    {"_", 0, 38},
    {"~", 0, 69},
    {".", 0, 55},
    {"@", 0, 59},
    {"`", 0, 68},
    {"a", 7, 7 * 919 + 1},
    {"ab", 0, 1 * 919 + 2},
    {"AB", 0, 921},
    {"a/b", 0, (1 * 919 + 52) * 919 + 2},
    {"a\\b", 0, (1 * 919 + 42) * 919 + 2},
    {"a\x01", 0, 919},   // control characters fold to 0
    {"a\x7f", 0, 919},   // so does 127
    {"\xc3\xa9", 0, 0},  // and every byte of 128 and above
    {"Textures\\Wall.DDS", 0, 0x42459428u},
    {"textures\\wall.dds", 0, 0x42459428u},
    {"textures/wall.dds", 0, 0x6b804ab2u},
    {"ui\\fonts\\arial_12.fnt", 0, 0xa0fcc0adu},
    {"0123456789", 0, 0x248498adu},
};

TEST(NameHash, MatchesValuesWorkedOutByHand) {
  for (const HashCase& c : kHashCases) {
    EXPECT_EQ(ComputeNameHash(c.text, c.seed), c.expected)
        << (c.text ? c.text : "(null)") << " seed " << c.seed;
  }
}

TEST(NameHash, FoldsCaseButKeepsSeparatorsApart) {
  EXPECT_EQ(ComputeNameHash("Maps\\Arena_01.BSP"), ComputeNameHash("maps\\arena_01.bsp"));
  EXPECT_NE(ComputeNameHash("maps\\arena.bsp"), ComputeNameHash("maps/arena.bsp"));
}

// The hash walks several bytes per step; every length (and so every remainder) must agree with
// the plain one-byte-at-a-time recurrence.
TEST(NameHash, EveryLengthAgreesWithTheByteRecurrence) {
  const char text[] = "Models\\Characters\\Hero_01.mdl";
  for (size_t length = 0; length < sizeof(text); ++length) {
    const std::string prefix(text, length);
    uint32_t expected = 5;
    for (unsigned char c : prefix) expected = expected * 919 + kNameHashFoldTable[c];
    EXPECT_EQ(ComputeNameHash(prefix.c_str(), 5), expected) << prefix;
  }
}

TEST(NameHash, ExplicitFoldTableIsUsed) {
  NameHashFoldTable identity{};
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(ComputeNameHash("Ab", identity, 0), uint32_t{'A'} * 919 + 'b');
  EXPECT_EQ(ComputeNameHash("Ab", kNameHashFoldTable, 0), ComputeNameHash("Ab"));
}

}  // namespace
}  // namespace qv
