/*
 * Pins the bit layout of length codes, the checksum byte, the charged datagram size and the
 * finished datagram to literal values. Length codes are also read back, but a round trip alone
 * would still pass if writer and reader changed together, so the literals are what hold the wire
 * format still.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/net/reliable/Reliable.h"
#include "tests/net/reliable/TestDatagrams.h"

namespace qv {
namespace {

std::string BitsOf(CMessageWriter& w) {
  CMessageReader r(w);
  std::string s;
  while (r.GetBitsLeft() != 0) s += r.ReadBit() ? '1' : '0';
  return s;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(LengthCode, GoldenBitPatterns) {
  // Bits in the order they are written (least significant first within each field).
  struct Case {
    uint32_t n;
    std::string bits;
  };
  // 128 traced: seven low bits 0000000, a 1 for more, the next three bits 100, a 0 to stop. From
  // 1024 on single bits follow, each with its own flag; 5000 needs three of them: 0, 0 and 1.
  const Case cases[] = {
      {0, "00000000"},
      {1, "10000000"},
      {127, "11111110"},
      {128, "000000011000"},
      {1023, "111111111110"},
      {1024, "00000001000110"},
      {5000, "000100011111010110"},
      {0xFFFFFFFFu, "111111111111" + Repeat("11", 21) + "10"},
  };
  for (const Case& c : cases) {
    CMessageWriter w;
    WriteLengthCode(c.n, w);
    EXPECT_EQ(BitsOf(w), c.bits) << c.n;
    EXPECT_EQ(LengthCodeBits(c.n), c.bits.size()) << c.n;
    CMessageWriter again;
    WriteLengthCode(c.n, again);
    CMessageReader r(again);
    uint32_t n = 0;
    ASSERT_EQ(ReadLengthCode(r, &n), LengthCodeRead::kOk);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(r.GetBitsLeft(), 0u);
  }
}

TEST(LengthCode, ShortAndOverlongCodesAreRefused) {
  CMessageWriter w;
  w.WriteBits(0x7F, 7);
  w.WriteBits(1, 1);  // says n >= 128, then nothing
  CMessageReader shortCode(w);
  uint32_t n = 0;
  EXPECT_EQ(ReadLengthCode(shortCode, &n), LengthCodeRead::kShort);
  // A failed read leaves the reader where the code began.
  EXPECT_EQ(shortCode.GetPosition(), 0u);

  // 23 extension bits: more than any 32-bit length.
  CMessageWriter longer;
  longer.WriteBits(0xFFF, 12);
  for (int i = 0; i < 23; ++i) longer.WriteBits(3, 2);
  // 7 + 3 + 22 value bits make 32, so the 23rd extension bit is one too many. These zeros keep the
  // message long enough for the answer to be malformed and not short.
  longer.WriteBits(0, 32);
  CMessageReader overlong(longer);
  EXPECT_EQ(ReadLengthCode(overlong, &n), LengthCodeRead::kMalformed);
}

TEST(ChecksumByte, GoldenValues) {
  struct Case {
    std::vector<uint8_t> payload;
    uint8_t checksum;
  };
  // The expected byte is the CRC-32 folded by XOR: CB ^ F4 ^ 39 ^ 26 = 20.
  const Case cases[] = {
      {{}, 0x00},
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x20},  // CRC-32 0xCBF43926
      {{'a'}, 0xA2},                                          // CRC-32 0xE8B7BE43
      {{0x05, 0x00, 0x00}, 0x91},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeChecksumByte(c.payload.data(), c.payload.size()), c.checksum);
    CMessageReader r;
    r.InitFromBytes(c.payload.data(), static_cast<uint32_t>(c.payload.size()));
    EXPECT_EQ(ComputeChecksumByte(r), c.checksum);
  }
  // A payload of 19 bits checks the same as its bytes padded with zeros.
  CMessageWriter w;
  w.WriteBits(0x05, 19);
  CMessageReader bits(w);
  EXPECT_EQ(ComputeChecksumByte(bits), 0x91);
}

TEST(DatagramFormat, ChargedSizes) {
  EXPECT_EQ(ChargedDatagramBits(19), 256u);  // 4 bytes on the wire + 28 header bytes
  EXPECT_EQ(ChargedDatagramBits(0), 232u);
  EXPECT_EQ(ChargedDatagramBits(8), 240u);
  // 9 bits take 2 bytes; with 1 checksum byte and 28 header bytes that is 31 x 8 = 248.
  EXPECT_EQ(ChargedDatagramBits(9), 248u);
}

TEST(DatagramFormat, EncodeDatagramPadsAndPrefixesTheChecksum) {
  CMessageWriter w;
  w.WriteBits(1, 1);
  w.WriteBits(0, 1);
  // The bits 1 and 0 before this field and its own low 1 make 0x05, the first payload byte.
  w.WriteBits(1, 13);
  w.WriteBits(0, 4);
  const std::vector<uint8_t> bytes = EncodeDatagram(w);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x91, 0x05, 0x00, 0x00}));
}

}  // namespace
}  // namespace qv
