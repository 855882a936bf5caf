// The ".fxo" container reader on its own: annotation values, the header block and damaged
// containers (every length is checked against the bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/effect/EffectContainer.h"
#include "tests/render/effect/ContainerBytes.h"

namespace qv {
namespace {

using test::ContainerBytes;

// Passes the characters with their count, as a value lies in a container, so the length and not a
// terminating zero decides where the value ends. An empty string arrives as length 0 with a
// non-null pointer.
uint16_t SortIndexOf(const std::string& value) {
  return ParseSolidSortIndex(reinterpret_cast<const uint8_t*>(value.data()), static_cast<uint32_t>(value.size()));
}

// The value is read like strtol with base 0 and then held to 0..9: "12" gives 9, "-1" gives 0,
// "0x5" is hexadecimal. Numbers too large for the integer type end at the same limits instead of
// wrapping. Text without a leading number gives 0, which differs from the index 4 a container has
// when it carries no such annotation.
TEST(EffectContainer, SolidSortIndexValues) {
  const struct {
    std::string value;
    uint16_t index;
  } cases[] = {
      {"12", 9},
      {"-1", 0},
      {"0x5", 5},
      {"7", 7},
      {"010", 8},  // base 0: octal
      {"  3", 3},
      {"3 buckets", 3},
      {"", 0},
      {"none", 0},
      {"99999999999999999999999", 9},
      {"-99999999999999999999999", 0},
      // Only the first 127 characters count: the 5 at position 127 is cut off.
      {std::string(126, '0') + "5", 5},
      {std::string(127, '0') + "5", 0},
      {std::string(127, ' ') + "5", 0},
  };
  // The quotes in the message keep leading blanks and the empty value visible when a case fails.
  for (const auto& c : cases) EXPECT_EQ(SortIndexOf(c.value), c.index) << '"' << c.value << '"';
}

// The whole value has to be "true" in any letter case. A trailing blank, a longer word that starts
// the same way, and "1" all count as supported.
TEST(EffectContainer, UnsupportedShaderValues) {
  const struct {
    std::string value;
    bool unsupported;
  } cases[] = {
      {"true", true}, {"TRUE", true}, {"True", true}, {"false", false}, {"1", false},
      {"true ", false}, {"truely", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUnsupportedShaderValue(reinterpret_cast<const uint8_t*>(c.value.data()),
                                       static_cast<uint32_t>(c.value.size())),
              c.unsupported)
        << '"' << c.value << '"';
  }
}

struct ReadResult {
  bool ok = false;
  EffectContainer container;
  std::string error;
};

// The message is copied only after a failure. A refusal that sets no message leaves the string
// empty, and DamagedContainersAreRefused reports that as a failure of its own.
ReadResult Read(const std::vector<uint8_t>& bytes) {
  ReadResult result;
  const char* error = nullptr;
  result.ok = ReadEffectContainer(bytes.data(), static_cast<uint32_t>(bytes.size()), &result.container, &error);
  if (!result.ok) result.error = error != nullptr ? error : "";
  return result;
}

// Without a known annotation the sort index is 4 and the unsupported flag 0. An empty sort value
// is still a value and gives 0, not the default. The version 4 case needs the U32(0) after its
// annotations because that version stores a payload size there; version 3 stores none and may
// simply end.
TEST(EffectContainer, AnnotationsOfAContainer) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t sortIndex;
    uint16_t unsupported;
  } cases[] = {
      {"none", ContainerBytes().Start(3, 0).Raw("QVFX").bytes, 4, 0},
      {"sort 12", ContainerBytes().Start(3, 1).Annotation("k_nSolidSortIndex", "12").bytes, 9, 0},
      {"no value", ContainerBytes().Start(3, 1).Annotation("k_nSolidSortIndex", "").bytes, 0, 0},
      {"name case", ContainerBytes().Start(4, 1).Annotation("K_NSOLIDSORTINDEX", "2").U32(0).bytes, 2, 0},
      {"later wins",
       ContainerBytes().Start(3, 2).Annotation("k_nSolidSortIndex", "2").Annotation("k_nSolidSortIndex", "6").bytes, 6,
       0},
      {"unsupported", ContainerBytes().Start(3, 1).Annotation("k_bUnsupportedShader", "TRUE").bytes, 4, 1},
      {"supported", ContainerBytes().Start(3, 1).Annotation("k_bUnsupportedShader", "false").bytes, 4, 0},
      {"tracker and unknown",
       ContainerBytes().Start(3, 2).Annotation("k_sEventTracker", "Lights").Annotation("Other", "3").bytes, 4, 0},
      // A name is compared on its first 63 characters: a longer one never names a known annotation.
      {"long name", ContainerBytes().Start(3, 1).Annotation("k_nSolidSortIndex" + std::string(60, 'x'), "1").bytes, 4,
       0},
  };
  for (const auto& c : cases) {
    const ReadResult result = Read(c.bytes);
    // Stops the test here, because the fields of a container that was refused say nothing about
    // its annotations.
    ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
    EXPECT_EQ(result.container.solidSortIndex, c.sortIndex) << c.what;
    EXPECT_EQ(result.container.unsupported, c.unsupported) << c.what;
  }
}

// Magic, version and count take 4 + 4 + 2 bytes, so the header block starts at file byte 10. File
// byte 11 (0x11) lands at position 2 of the block and file byte 19 (0x19) at position 3.
TEST(EffectContainer, HeaderBlockAndPayload) {
  // File bytes 10-17 go to the even positions of the block, 18-25 to the odd ones.
  const uint8_t expectedHeader[16] = {0x10, 0x18, 0x11, 0x19, 0x12, 0x1A, 0x13, 0x1B,
                                      0x14, 0x1C, 0x15, 0x1D, 0x16, 0x1E, 0x17, 0x1F};
  // Version 3 has no size field: the payload is whatever follows the last annotation, here 7
  // bytes. The bytes stay in a named vector so that they are still alive when the payload is
  // compared.
  const std::vector<uint8_t> v3 = ContainerBytes().Start(3, 1).Annotation("a", "b").Raw("PAYLOAD").bytes;
  const ReadResult three = Read(v3);
  ASSERT_TRUE(three.ok) << three.error;
  EXPECT_EQ(std::vector<uint8_t>(three.container.header, three.container.header + 16),
            std::vector<uint8_t>(expectedHeader, expectedHeader + 16));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(three.container.payload), three.container.payloadSize),
            "PAYLOAD");

  // Version 4: the payload is S bytes; what follows it is not part of it.
  const std::vector<uint8_t> v4 = ContainerBytes().Start(4, 0).U32(4).Raw("PAYLOAD").bytes;
  const ReadResult four = Read(v4);
  ASSERT_TRUE(four.ok) << four.error;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(four.container.payload), four.container.payloadSize), "PAYL");
  // A size of 0 with nothing behind it is a valid container, not a damaged one. The bytes are a
  // temporary here, so only the size is looked at afterwards.
  const ReadResult empty = Read(ContainerBytes().Start(4, 0).U32(0).bytes);
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.container.payloadSize, 0u);
}

TEST(EffectContainer, DamagedContainersAreRefused) {
  // The intact container has 26 fixed bytes, 23 for the annotation (2 + 17 + 1 + 2 + 1), 4 for the
  // size and 3 of payload. It must load first, so that the copy cut to 25 bytes, one short of the
  // fixed part, fails for its length alone.
  const std::vector<uint8_t> good = ContainerBytes().Start(4, 1).Annotation("k_nSolidSortIndex", "3").U32(3).Raw("abc").bytes;
  ASSERT_TRUE(Read(good).ok);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 25)},
      {"magic", ContainerBytes().Raw("SRHX").U32(4).U16(0).Raw(std::vector<uint8_t>(16)).U32(0).bytes},
      {"version 2", ContainerBytes().Start(2, 0).bytes},
      {"version 5", ContainerBytes().Start(5, 0).U32(0).bytes},
      {"annotation count past the end", ContainerBytes().Start(3, 2).Annotation("a", "b").bytes},
      {"name length past the end", ContainerBytes().Start(3, 1).U16(40).Raw("k_nSolidSortIndex").bytes},
      {"type byte missing", ContainerBytes().Start(3, 1).U16(1).Raw("a").bytes},
      {"value length missing", ContainerBytes().Start(3, 1).U16(1).Raw("a").U8(4).U8(1).bytes},
      {"value length past the end", ContainerBytes().Start(3, 1).U16(1).Raw("a").U8(4).U16(9).Raw("12").bytes},
      {"v4 size missing", ContainerBytes().Start(4, 0).U16(0).bytes},
      {"v4 size one past the rest", ContainerBytes().Start(4, 0).U32(4).Raw("abc").bytes},
      {"v4 size huge", ContainerBytes().Start(4, 0).U32(0xFFFFFFFFu).Raw("abc").bytes},
  };
  // The size 0xFFFFFFFF guards against a check that adds in 32 bits: the payload starts at byte
  // 30, and 30 + 0xFFFFFFFF wraps to 29, which would seem to fit into the 33 bytes there are.
  for (const auto& c : cases) {
    const ReadResult result = Read(c.bytes);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_FALSE(result.error.empty()) << c.what;
  }
  // A null source is refused even with a length of 100, and the caller may pass null when it does
  // not want the message.
  EffectContainer container;
  EXPECT_FALSE(ReadEffectContainer(nullptr, 100, &container, nullptr));
}

}  // namespace
}  // namespace qv
