// The prefab writer's bytes, read back at the offsets of the file layout: the header totals from
// the content, padded material names, instance and group records, one string per distinct child.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/prefabbuild/PrefabWriter.h"

namespace qv {
namespace {

using tools::PrefabContent;
using tools::PrefabLod;
using tools::PrefabPlacement;

// Reads a little-endian word byte by byte, so `at` needs no alignment: 34 12 CD AB gives
// 0xABCD1234. A failed EXPECT does not stop the function, hence the second bounds test, which
// returns 0 instead of reading past the end.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  EXPECT_LE(at + 4, bytes.size());
  if (at + 4 > bytes.size()) return 0;
  // The top byte is cast first because it would otherwise be promoted to a signed int, which
  // cannot hold 0x80 or more shifted by 24.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

float F32At(const std::vector<uint8_t>& bytes, size_t at) {
  // Copies the bits instead of converting the number: the word 0x41480000 becomes 12.5.
  const uint32_t word = U32At(bytes, at);
  float value = 0;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

// A name takes (length / 4 + 1) * 4 bytes, so at least one zero follows it: "abc" fits in 4, but
// "abcd" needs 8.
TEST(PrefabWriterTest, MaterialNamesArePaddedToTheNextMultipleOfFour) {
  struct Case {
    std::string name;
    size_t bytes;
  };
  for (const Case& c :
       {Case{"", 4}, Case{"abc", 4}, Case{"abcd", 8}, Case{"abcdefg", 8}, Case{"abcdefgh", 12}}) {
    const std::vector<uint8_t> raw = tools::PadPrefabMaterialNames({c.name});
    // Has to hold before the bytes are read as a C string below, which relies on a terminating
    // zero.
    ASSERT_EQ(raw.size(), c.bytes) << '"' << c.name << '"';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data())), c.name);
    for (size_t i = c.name.size(); i < raw.size(); ++i)
      EXPECT_EQ(raw[i], 0) << "padding of \"" << c.name << '"';
  }
  // The explicit length 3 keeps the inner zero in the string. Written out, such a name would read
  // back as just "a".
  EXPECT_THROW(tools::PadPrefabMaterialNames({std::string("a\0b", 3)}), std::invalid_argument);
}

// `at` walks through the file block by block, each step adding the size of the block just checked,
// so a wrong size in one block shifts the checks after it.
TEST(PrefabWriterTest, RecordsLandAtTheirOffsets) {
  PrefabContent content;
  content.partKey = 0xABCD1234;
  content.geometry.vertices.assign(6, 0x11);  // 6 bytes: staging rounds up to 8
  content.geometry.indices = {0, 1, 2};       // 6 bytes: 8
  content.geometry.layouts = {{tools::PrefabVertexElementWord(0, 2, 0, 0)}, {1, 2}};
  tools::PrefabDraw draw;
  draw.minIndex = 3;
  draw.vertexCount = 9;
  draw.startIndex = 7;
  draw.firstVertex = 5;
  draw.primitiveCount = 0x123456;
  draw.materialSlot = 1;
  draw.skinningNodeCount = 2;
  draw.meshType = 6;
  draw.skinningOffset = 4;
  draw.layoutIndex = 1;
  content.geometry.draws = {draw};
  content.materials = {"wood", "ab"};
  PrefabPlacement child;
  child.prefab = "crate.inst";
  child.value = 77;
  child.drawDistance = 12.5f;
  child.position = {1, 2, 3};
  child.drawn = false;
  child.detailLevel = 2;
  // Three placements but two names, so the string block holds 11 + 12 = 23 bytes with the
  // terminators.
  content.children = {child, child, child};
  content.children[1].prefab = "barrel.inst";
  PrefabLod part;
  part.partValue = 9;
  part.firstPart = 0;
  part.partCount = 1;
  part.runA = 1;
  part.nextFiner = 0;
  part.firstChild = 1;
  part.childCount = 2;
  content.parts = {part};
  PrefabLod further;
  further.distance = 4;
  further.fadeStart = 0.5f;
  content.groups = {further};

  const std::vector<uint8_t> bytes = tools::WritePrefab(content);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PRFB");
  // Thirteen words after the 4 magic bytes end at 4 + 52 = 56, where the chunk starts. Among the
  // derived ones, 12 is the padded material names (8 + 4), 16 the staging (6 rounded up to 8,
  // twice) and 23 the string bytes.
  const std::vector<uint32_t> header = {4, 0xABCD1234, 1, 1, 2, 3, 1, 12, 2, 3, 16, 2, 23};
  for (size_t i = 0; i < header.size(); ++i)
    EXPECT_EQ(U32At(bytes, 4 + 4 * i), header[i]) << "header word " << i + 1;

  // The chunk: unused word, V, I, data, layouts, draws.
  size_t at = 56;
  EXPECT_EQ(U32At(bytes, at + 4), 6u);
  EXPECT_EQ(U32At(bytes, at + 8), 6u);
  // Three words, then the vertex and index bytes as they are: the rounding to 8 counts for the
  // staging total, not for the file.
  at += 12 + 6 + 6;
  EXPECT_EQ(U32At(bytes, at), 2u) << "layout count";
  EXPECT_EQ(U32At(bytes, at + 4), 1u);
  EXPECT_EQ(U32At(bytes, at + 8), 0x00000200u) << "stream 0, type 2 (float3), usage 0";
  EXPECT_EQ(U32At(bytes, at + 12), 2u);
  // Six words: the layout count, then each layout's own element count with its 1 and 2 elements.
  at += 24;
  EXPECT_EQ(U32At(bytes, at), 1u) << "draw count";
  // The seventh word packs two fields: mesh type 6 in the top byte and node count 2 at the bottom.
  const std::vector<uint32_t> record = {3, 9, 7, 5, 0x123456, 1, 0x06000002, 4, 1};
  for (size_t i = 0; i < record.size(); ++i)
    EXPECT_EQ(U32At(bytes, at + 4 + 4 * i), record[i]) << "draw word " << i;
  at += 4 + 36;

  // Raw data: "wood" takes 8 bytes, "ab" 4.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at])), "wood");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at + 8])), "ab");
  at += 12;

  // Instances: the first and third share string 0.
  for (uint32_t i = 0; i < 3; ++i) {
    // A record is 80 bytes. Rotation and scale were never set in the content, so the ones checked
    // below are the defaults of a placement.
    const size_t record0 = at + 80 * i;
    EXPECT_EQ(U32At(bytes, record0), i == 1 ? 1u : 0u) << "string index of instance " << i;
    EXPECT_EQ(U32At(bytes, record0 + 4), 77u);
    EXPECT_EQ(F32At(bytes, record0 + 12), 12.5f);
    EXPECT_EQ(F32At(bytes, record0 + 44), 2.0f) << "position y";
    EXPECT_EQ(F32At(bytes, record0 + 64), 1.0f) << "rotation w";
    EXPECT_EQ(F32At(bytes, record0 + 68), 1.0f) << "scale";
    EXPECT_EQ(U32At(bytes, record0 + 72), 0u) << "drawn word";
    EXPECT_EQ(U32At(bytes, record0 + 76), 2u) << "detail level";
  }
  at += 240;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at]), 23),
            std::string("crate.inst\0barrel.inst\0", 23));
  // No padding follows the strings, so the records after them start at the odd offset 419.
  at += 23;

  // The part record, then the further group.
  EXPECT_EQ(U32At(bytes, at), 9u);
  EXPECT_EQ(U32At(bytes, at + 8), 1u);
  EXPECT_EQ(U32At(bytes, at + 12), 0u) << "next finer";
  EXPECT_EQ(U32At(bytes, at + 24), 1u);
  EXPECT_EQ(U32At(bytes, at + 28), 2u);
  EXPECT_EQ(U32At(bytes, at + 32), 1u) << "runs a = 1, b = c = 0";
  // A record is 36 bytes for parts and further groups alike, so the second starts at `at` + 36 and
  // the file ends after 72.
  EXPECT_EQ(U32At(bytes, at + 36 + 12), 0xFFFFFFFFu) << "no finer group is written as -1";
  EXPECT_EQ(F32At(bytes, at + 36 + 16), 4.0f);
  EXPECT_EQ(F32At(bytes, at + 36 + 20), 0.5f);
  EXPECT_EQ(bytes.size(), at + 72);
}

TEST(PrefabWriterTest, RefusesWhatNoFileCanHold) {
  PrefabContent wideChildren;
  wideChildren.parts.resize(1);
  // One more than 16 bits can hold.
  wideChildren.parts[0].childCount = 0x10000;
  EXPECT_THROW(tools::WritePrefab(wideChildren), std::invalid_argument);
  PrefabContent widePrimitives;
  widePrimitives.geometry.draws.resize(1);
  // 2 to the power of 24, the first count that needs more than three bytes.
  widePrimitives.geometry.draws[0].primitiveCount = 0x01000000;
  EXPECT_THROW(tools::WritePrefab(widePrimitives), std::invalid_argument);
  PrefabContent zeroInName;
  zeroInName.children.resize(1);
  // Strings in the block are told apart by their terminating zeros, so a zero inside a name would
  // split it in two and shift the index of each later string.
  zeroInName.children[0].prefab = std::string("a\0b", 3);
  EXPECT_THROW(tools::WritePrefab(zeroInName), std::invalid_argument);
}

}  // namespace
}  // namespace qv
