// The independent ".fxo" reader on a container spelled out by hand, on damaged containers, and
// against the container writer (two separate readings of the layout must agree).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxoread/FxoContainerReader.h"

namespace qv {
namespace {

// Version 4, two annotations, header block bytes 0x10..0x1F, a 3-byte payload.
std::vector<uint8_t> HandMadeContainer() {
  // Numbers are stored low byte first: the magic at offset 0, a 32-bit version at 4 and a 16-bit
  // annotation count at 8. The tests below patch bytes by offset, so a change to this layout moves
  // their indices too.
  std::vector<uint8_t> file = {'S', 'R', 'H', 'R', 4, 0, 0, 0, 2, 0};
  // The file keeps the header block split: the eight even-indexed bytes come first, at offsets 10
  // to 17, then the eight odd-indexed ones from 18. The reader has to interleave them again, so
  // headerBlock[3] is 0x13 and comes from offset 19.
  file.insert(file.end(), {0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E});
  file.insert(file.end(), {0x11, 0x13, 0x15, 0x17, 0x19, 0x1B, 0x1D, 0x1F});
  // An annotation is a 16-bit name length, the name, one type byte, a 16-bit value length and the
  // value, without terminators. This one fills offsets 26 to 35.
  file.insert(file.end(), {3, 0, 'a', 'b', 'c', 2, 2, 0, '1', '2'});
  // Both strings may have length zero; the type byte 7 still stands between the two lengths.
  file.insert(file.end(), {0, 0, 7, 0, 0});
  // The payload's 32-bit size comes first, and its three bytes end the file at 48 bytes.
  file.insert(file.end(), {3, 0, 0, 0, 0xAA, 0xBB, 0xCC});
  return file;
}

TEST(FxoContainerReader, ReadsAHandMadeContainer) {
  tools::fxo::Container container;
  std::string error;
  ASSERT_TRUE(tools::fxo::ReadContainer(HandMadeContainer(), container, error)) << error;
  EXPECT_EQ(container.version, 4u);
  for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(container.headerBlock[i], 0x10 + i) << int(i);
  ASSERT_EQ(container.annotations.size(), 2u);
  EXPECT_EQ(container.annotations[0].name, "abc");
  EXPECT_EQ(container.annotations[0].type, 2);
  EXPECT_EQ(container.annotations[0].value, "12");
  EXPECT_EQ(container.annotations[1].name, "");
  EXPECT_EQ(container.annotations[1].type, 7);
  EXPECT_EQ(container.annotations[1].value, "");
  EXPECT_EQ(container.payload, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
}

TEST(FxoContainerReader, RefusesDamagedContainers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> magic = HandMadeContainer();
  magic[3] = 'X';
  std::vector<uint8_t> version = HandMadeContainer();
  version[4] = 5;
  std::vector<uint8_t> shortPayload = HandMadeContainer();
  // The size field still says 3 while two bytes remain.
  shortPayload.pop_back();
  std::vector<uint8_t> extra = HandMadeContainer();
  extra.push_back(0);
  std::vector<uint8_t> longName = HandMadeContainer();
  // Offset 26 is the low byte of the first name length, so the name claims 200 bytes where 20 are
  // left.
  longName[26] = 200;  // the first annotation's name runs past the end
  std::vector<uint8_t> header = HandMadeContainer();
  // Twenty bytes leave 10 of the block's 16.
  header.resize(20);
  const Case cases[] = {
      {"magic", magic, "the magic is not SRHR"},
      {"version", version, "the version is 5, not 3 or 4"},
      {"payload shorter than its size", shortPayload, "the file ends inside the payload"},
      {"bytes after the payload", extra, "1 bytes follow the payload"},
      {"annotation name past the end", longName, "the file ends inside an annotation name"},
      {"cut inside the header block", header, "the file ends inside the header block"},
      {"empty", {}, "the file ends inside the magic"},
  };
  for (const Case& c : cases) {
    tools::fxo::Container container;
    std::string error;
    EXPECT_FALSE(tools::fxo::ReadContainer(c.file, container, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

TEST(FxoContainerReader, AgreesWithTheWriterInBothVersions) {
  tools::EffectContainerDescription description;
  // The sixteen values fall from 0xF0 to 0x87 without a repeat, so a byte put back in the wrong
  // place fails the comparison.
  for (uint8_t i = 0; i < 16; ++i) description.headerBlock[i] = static_cast<uint8_t>(0xF0 - 7 * i);
  // The length 300 is 0x012C and needs both bytes of its field; keeping just the low one would
  // give 44.
  description.annotations = {{"k_nSolidSortIndex", 2, "3"}, {"k_sEventTracker", 4, std::string(300, 'x')}};
  description.payload = {'Q', 'V', 'F', 'X', 0, 1, 2};
  for (uint32_t version : {3u, 4u}) {
    description.version = version;
    tools::fxo::Container container;
    std::string error;
    ASSERT_TRUE(tools::fxo::ReadContainer(tools::WriteEffectContainer(description), container, error)) << error;
    EXPECT_EQ(container.version, version);
    EXPECT_EQ(container.headerBlock, description.headerBlock);
    ASSERT_EQ(container.annotations.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(container.annotations[i].name, description.annotations[i].name);
      EXPECT_EQ(container.annotations[i].type, description.annotations[i].type);
      EXPECT_EQ(container.annotations[i].value, description.annotations[i].value);
    }
    EXPECT_EQ(container.payload, description.payload);
  }
}

TEST(FxoPayloadReader, RefusesTruncatedAndOverlongPayloads) {
  // Magic, version 1, no parameters, no programs, one technique "T" without annotations or passes.
  const std::vector<uint8_t> good = {'Q', 'V', 'F', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     1, 0, 0, 0, 1, 0, 'T', 0, 0, 0, 0};
  // The same payload and error objects serve all four reads, so after a refusal the test looks at
  // the result and the message, not at the payload.
  tools::fxo::Payload payload;
  std::string error;
  ASSERT_TRUE(tools::fxo::ReadPayload(good, payload, error)) << error;
  ASSERT_EQ(payload.techniques.size(), 1u);
  EXPECT_EQ(payload.techniques[0].name, "T");

  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(tools::fxo::ReadPayload(cut, payload, error));
  std::vector<uint8_t> extra = good;
  extra.push_back(9);
  EXPECT_FALSE(tools::fxo::ReadPayload(extra, payload, error));
  EXPECT_NE(error.find("1 bytes follow the techniques"), std::string::npos) << error;
  std::vector<uint8_t> huge = good;
  // With byte 11 set as well, the count becomes 0x7F0000FF, over two billion, while 15 bytes
  // follow it.
  huge[8] = 0xFF;  // a parameter count no file this size can hold
  huge[11] = 0x7F;
  EXPECT_FALSE(tools::fxo::ReadPayload(huge, payload, error));
  EXPECT_NE(error.find("more than the bytes left hold"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv
