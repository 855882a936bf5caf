// Typed values on the bit stream: packed integers, strings, GUIDs, vectors, raw data, nested
// messages and the range checksum.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// A value is cut into pieces of 8, 4 and then 2 bits, lowest first, each followed by a flag that
// is 1 if more follows. For 4096 the first two pieces are zero with their flags set at bits 8 and
// 13, then comes a 1 at bit 14 and a clear flag: 0x100 + 0x2000 + 0x4000 = 0x6100 in 17 bits.
struct PackedCase {
  uint32_t value;
  uint32_t bits;
  uint64_t pattern;  // the bits on the wire, first bit lowest
};

// 300: 0x2C in 8 bits, a 1, 0x1 in 4 bits, a 0.
const PackedCase kPackedCases[] = {
    {0, 9, 0x000},
    {255, 9, 0x0FF},
    {256, 14, 0x300},
    {300, 14, 0x32C},
    {4095, 14, 0x1FFF},
    {4096, 17, 0x6100},
    {0xFFFFFFFF, 44, 0x7FFFFFFFFFF},
};

TEST(PackedUInt, GoldenBitsAndRoundTrip) {
  for (const PackedCase& c : kPackedCases) {
    SCOPED_TRACE(c.value);
    CMessageWriter writer;
    WritePackedUInt(c.value, writer);
    CMessageReader reader(writer);
    ASSERT_EQ(reader.GetLength(), c.bits);
    // The longest case has 44 bits, more than ReadBits can return in one call.
    EXPECT_EQ(reader.ReadBits64(c.bits), c.pattern);
    reader.Seek(0);
    uint32_t value = 0;
    EXPECT_TRUE(ReadPackedUInt(reader, &value));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(reader.GetPosition(), c.bits);
    EXPECT_FALSE(reader.IsMalformed());
  }
}

// The rule spelled out piece by piece, against the writer that gathers the pieces into one write:
// values of every bit length, behind every offset within a word.
TEST(PackedUInt, MatchesPieceByPieceEncodingAtEveryOffset) {
  // The end test comes after the piece is written, so zero still produces 8 bits and a clear flag.
  // WriteBits masks the value, so the higher bits need not be removed first.
  auto reference = [](uint32_t value, CMessageWriter& writer) {
    for (uint32_t piece = 0;; ++piece) {
      const uint32_t size = piece == 0 ? 8 : piece == 1 ? 4 : 2;
      writer.WriteBits(value, size);
      value >>= size;
      writer.WriteBits(value != 0 ? 1 : 0, 1);
      if (value == 0) return;
    }
  };
  std::mt19937 rng(5);
  for (uint32_t length = 0; length <= 32; ++length) {
    // The highest bit of a number with `length` bits. Zero is handled apart because `length - 1`
    // would wrap and make the shift undefined.
    const uint32_t top = length == 0 ? 0 : 1u << (length - 1);
    // For a length of 5 these are 16, 16 with random bits below it, and 31.
    const uint32_t values[] = {top, top | (length == 0 ? 0 : static_cast<uint32_t>(rng()) & (top - 1)),
                               length == 32 ? 0xFFFFFFFFu : (top << 1) - 1};
    for (uint32_t value : values) {
      // An encoding has up to 44 bits, so behind 31 bits it ends in the third word, while a short
      // one behind few bits stays in the first.
      for (uint32_t offset = 0; offset < 32; ++offset) {
        CMessageWriter expected;
        CMessageWriter actual;
        expected.WriteBits(0x5555, offset);
        actual.WriteBits(0x5555, offset);
        reference(value, expected);
        WritePackedUInt(value, actual);
        CMessageReader want(expected);
        CMessageReader got(actual);
        ASSERT_EQ(got.GetLength(), want.GetLength()) << value << " at " << offset;
        // The last round may ask for more bits than remain; both readers then return zeros above
        // the data, so the comparison still holds. The `min` keeps `left` from wrapping below
        // zero.
        for (uint32_t left = want.GetLength(); left != 0; left -= std::min(left, 32u))
          ASSERT_EQ(got.ReadBits(32), want.ReadBits(32)) << value << " at " << offset;
      }
    }
  }
}

// Twelve pieces carry 8 + 4 + 10 * 2 = 32 value bits, and their 12 flags bring the total to 44.
// With all bits set, even the twelfth flag asks for more, which no 32-bit value can need.
TEST(PackedUInt, OverLongRunIsMalformedAndStopsAfterTwelvePieces) {
  CMessageWriter writer;
  for (int i = 0; i < 4; ++i) writer.WriteBits(0xFFFFFFFF, 32);
  CMessageReader reader(writer);
  uint32_t value = 0;
  EXPECT_FALSE(ReadPackedUInt(reader, &value));
  // The value is stored even though the call fails, so callers must look at the result or the
  // mark.
  EXPECT_EQ(value, 0xFFFFFFFFu);
  EXPECT_TRUE(reader.IsMalformed());
  EXPECT_EQ(reader.GetPosition(), 44u);
  reader.Seek(0);  // a seek keeps the mark; only a new range clears it
  EXPECT_TRUE(reader.IsMalformed());
  // The mark belongs to the one reader and is not carried over to a copy.
  CMessageReader copy(reader);
  EXPECT_FALSE(copy.IsMalformed());
}

TEST(PackedUInt, EndOfDataEndsTheValue) {
  CMessageWriter writer;
  writer.WriteBits(0x12, 8);
  writer.WriteBits(1, 1);  // promises a piece that never comes
  CMessageReader reader(writer);
  uint32_t value = 0;
  // Running out of data after a set flag is accepted as the end of the value, unlike a run that is
  // too long.
  EXPECT_TRUE(ReadPackedUInt(reader, &value));
  EXPECT_EQ(value, 0x12u);
}

TEST(Strings, LongTextIsTruncatedTerminatedAndFullyConsumed) {
  CMessageWriter writer;
  writer.WriteString("abcdefghij");
  writer.WriteBits(0x5A, 8);
  writer.WriteWideString(u"klmnopqrst");
  writer.WriteBits(0x3C, 8);
  CMessageReader reader(writer);

  char text[4] = {'x', 'x', 'x', 'x'};
  // The result is the length of the text in the stream, not of what was stored, so a result of at
  // least the buffer size means truncation.
  EXPECT_EQ(reader.ReadString(text, sizeof(text)), 10u);
  // The ten characters and the terminator are all consumed, although only three characters fit;
  // otherwise the marker byte behind them would be misread.
  EXPECT_EQ(reader.GetPosition(), 11u * 8);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(reader.ReadBits(8), 0x5Au);

  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  // The size counts char16_t units, not bytes, and the terminator takes one of the four.
  EXPECT_EQ(reader.ReadWideString(wide, 4), 10u);
  EXPECT_EQ(std::u16string(wide), u"klm");
  EXPECT_EQ(reader.ReadBits(8), 0x3Cu);
}

TEST(Strings, FittingTextsAndEdgeSizes) {
  CMessageWriter writer;
  writer.WriteString("abc");
  // A null pointer is written as an empty text, just a terminator, so the reader cannot tell the
  // two apart.
  writer.WriteString(nullptr);
  writer.WriteString("q");
  writer.WriteWideString(u"\u00e9\u4e2d");
  writer.WriteWideString(nullptr);
  CMessageReader reader(writer);
  // Every text includes its terminator: 7 bytes and 4 wide units make 56 + 64 = 120 bits.
  EXPECT_EQ(reader.GetLength(), (4 + 1 + 2) * 8 + (3 + 1) * 16u);

  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(reader.ReadString(text, 4), 3u);  // exactly fills the buffer
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(reader.ReadString(text, 4), 0u);
  EXPECT_STREQ(text, "");
  // With no room even a terminator is not written, yet the text "q" is still consumed, so the wide
  // string behind it starts at the right bit.
  EXPECT_EQ(reader.ReadString(text, 0), 1u);  // nothing stored
  EXPECT_STREQ(text, "");

  char16_t wide[8] = {};
  EXPECT_EQ(reader.ReadWideString(wide, 8), 2u);
  EXPECT_EQ(std::u16string(wide), u"\u00e9\u4e2d");
  EXPECT_EQ(reader.ReadWideString(wide, 1), 0u);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(reader.GetBitsLeft(), 0u);
}

TEST(Typed, GuidVectorAndDataRoundTrip) {
  const Guid guid{0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
  const Vec3 vector{-0.0f, 1.5f, std::numeric_limits<float>::infinity()};
  const std::vector<uint8_t> data = RandomBytes(6, 9);

  CMessageWriter writer;
  writer.WriteBits(5, 3);  // nothing below is word-aligned
  writer.WriteGuid(guid);
  writer.WriteVector(vector);
  // 45 bits are five whole bytes and the low 5 bits of the sixth.
  writer.WriteData(data.data(), 45);
  CMessageReader reader(writer);
  EXPECT_EQ(reader.GetLength(), 3 + 128 + 96 + 45u);

  // Reads the GUID field by field first, since a round trip alone would also pass if writer and
  // reader shared a wrong field order.
  reader.Seek(3);
  EXPECT_EQ(reader.ReadBits(32), guid.data1);
  EXPECT_EQ(reader.ReadBits(16), guid.data2);
  EXPECT_EQ(reader.ReadBits(16), guid.data3);
  EXPECT_EQ(reader.ReadBits(8), guid.data4[0]);  // the last 8 bytes go in byte order

  reader.Seek(3);
  Guid guidBack;
  reader.ReadGuid(guidBack);
  EXPECT_EQ(guidBack, guid);
  Vec3 vectorBack;
  reader.ReadVector(vectorBack);
  // Compared as bits because -0.0f equals 0.0f, so a plain comparison would miss a lost sign.
  EXPECT_EQ(std::bit_cast<uint32_t>(vectorBack.x), std::bit_cast<uint32_t>(vector.x));
  EXPECT_EQ(vectorBack.y, vector.y);
  EXPECT_EQ(vectorBack.z, vector.z);
  // The 0xEE shows whether the last byte is stored whole: its upper three bits must come back as
  // zeros, not as what the buffer held before.
  uint8_t dataBack[6] = {0, 0, 0, 0, 0, 0xEE};
  reader.ReadData(dataBack, 45);
  EXPECT_EQ(std::memcmp(dataBack, data.data(), 5), 0);
  EXPECT_EQ(dataBack[5], data[5] & 0x1F);  // 13 bits in the last piece of 8 and 5
}

TEST(Typed, InitFromBytesReadsBytesInOrder) {
  const uint8_t bytes[] = {0x01, 0x80, 0xFF, 0x7E, 0x42};
  CMessageReader reader;
  reader.InitFromBytes(bytes, sizeof(bytes));
  EXPECT_EQ(reader.GetLength(), 40u);
  EXPECT_EQ(reader.ReadBits(1), 1u);
  EXPECT_EQ(reader.ReadBits(7), 0u);
  // The earlier byte lands in the lower half: 0x80 followed by 0xFF reads as 0xFF80.
  EXPECT_EQ(reader.ReadBits(16), 0xFF80u);
  EXPECT_EQ(reader.ReadBits(16), 0x427Eu);
  // A size of zero also drops the bytes that the reader held before.
  reader.InitFromBytes(bytes, 0);
  EXPECT_TRUE(reader.IsEmpty());
}

// The bits of [offset, offset + count) of `bytes` as a reader: a prefix of `offset` bits first.
CMessageReader RangeOver(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t count) {
  CMessageWriter writer;
  // Writes the prefix in words and a shorter last piece: 1951 bits are 60 full words and 31 bits.
  for (uint32_t i = 0; i < offset; i += 32) writer.WriteBits(0xDEADBEEF, std::min(32u, offset - i));
  writer.WriteData(bytes.data(), count);
  writer.WriteBits(0xFFFFFFFF, 32);  // a suffix the range must not see
  CMessageReader whole(writer);
  CMessageReader range;
  // The range keeps its own reference to the chunk, so it stays valid after `whole` and the writer
  // are gone.
  range.InitRange(whole, offset, count);
  return range;
}

TEST(Typed, WriteMessageCopiesTheWholeRangeAtAnyOffset) {
  const std::vector<uint8_t> bytes = RandomBytes(600, 3);
  for (uint32_t offset : {0u, 7u, 32u, 1951u}) {
    for (uint32_t count : {0u, 1u, 31u, 1000u, 4003u}) {
      SCOPED_TRACE(testing::Message() << offset << " " << count);
      CMessageReader source = RangeOver(bytes, offset, count);
      // Puts the read position in the middle: the copy must still cover the whole range, and the
      // source must stay where it was.
      source.Seek(count / 2);
      CMessageWriter writer;
      // Two bits ahead of the copy keep it off word alignment in the target, whatever the source
      // offset is.
      writer.WriteBits(3, 2);
      writer.WriteMessage(source);
      EXPECT_EQ(source.GetPosition(), count / 2);
      CMessageReader copy(writer);
      ASSERT_EQ(copy.GetLength(), 2 + count);
      EXPECT_EQ(copy.ReadBits(2), 3u);
      std::vector<uint8_t> back((count + 7) / 8 + 4, 0);
      copy.ReadData(back.data(), count);
      for (uint32_t bit = 0; bit < count; ++bit) {
        ASSERT_EQ(back[bit / 8] >> (bit % 8) & 1, bytes[bit / 8] >> (bit % 8) & 1) << bit;
      }
    }
  }
}

TEST(Crc, MatchesZlibOverTheSameBytesIncludingAPartialLastByte) {
  // Enough for the longest case, 1100 * 8 + 5 bits, which needs 1101 bytes.
  const std::vector<uint8_t> bytes = RandomBytes(1200, 4);
  // Offsets: word-aligned at 0 and further in, and odd; lengths end mid-byte, on a block boundary
  // and just past one (the last piece then lies in the next block).
  for (uint32_t offset : {0u, 3u, 64u, 1952u, 101u}) {
    // With offset 64 the last length ends at bit 3907, three bits past the second block's edge at
    // 3904; with offset 0, 1955 does the same at the first edge.
    for (uint32_t count : {0u, 5u, 8u, 1100u * 8, 1100u * 8 + 5, 1952u, 1955u, 3904u - 64u + 3u}) {
      SCOPED_TRACE(testing::Message() << offset << " " << count);
      CMessageReader range = RangeOver(bytes, offset, count);
      range.Seek(count / 3);
      std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + (count + 7) / 8);
      // A partial last byte counts as a full byte with zeros on top, so 5 remaining bits are
      // masked with 0x1F. The condition also keeps `back()` away from the empty vector of count 0.
      if (count % 8 != 0) expected.back() &= static_cast<uint8_t>((1u << (count % 8)) - 1u);
      const uint32_t zlib = static_cast<uint32_t>(crc32_z(0, expected.data(), expected.size()));
      EXPECT_EQ(range.Crc32(), zlib);
      EXPECT_EQ(range.GetPosition(), count / 3);
    }
  }
  const char* check = "123456789";
  CMessageReader reader;
  reader.InitFromBytes(check, 9);
  // The standard CRC-32 check value for these nine digits, which ties the result to a fixed number
  // independent of zlib. The size of 9 leaves out the terminator.
  EXPECT_EQ(reader.Crc32(), 0xCBF43926u);
}

}  // namespace
}  // namespace qv
