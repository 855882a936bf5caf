#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/core/blockchain/BlockChain.h"
#include "tests/core/blockchain/ChainTestSupport.h"

namespace qv::test {
namespace {

// Compresses `chain`, decompresses the result, and checks that every source block comes back.
void ExpectRoundTrip(const Chain& source) {
  Chain packed(source.Class());
  ASSERT_EQ(CompressBlockChain(source.Class(), source.First(), packed.Slot()), 0);
  Chain unpacked(source.Class());
  ASSERT_EQ(DecompressBlockChain(source.Class(), packed.First(), unpacked.Slot()), 0);
  // Whole data areas are written, so the result ends with a spare block, as a loaded chain does.
  ASSERT_EQ(unpacked.Blocks(), source.Blocks() + 1);
  const BlockChainBlock* b = unpacked.First();
  for (const BlockChainBlock* a = source.First(); a != nullptr; a = a->next, b = b->next) {
    ASSERT_EQ(std::memcmp(a->data, b->data, source.DataSize()), 0);
  }
}

TEST(CompressBlockChain, RoundTripsPartlyCompressibleAndZeroDataInEveryClass) {
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    Chain saveLike(c);
    ASSERT_TRUE(WriteChain(saveLike, SaveLikeBytes(saveLike.DataSize() * 3 + 17, c)));
    ExpectRoundTrip(saveLike);
    Chain zeros(c);
    ASSERT_TRUE(WriteChain(zeros, std::vector<uint8_t>(zeros.DataSize() + 5, 0)));
    ExpectRoundTrip(zeros);
  }
}

// The format has no stored form: random data does not shrink into one data area, so compressing
// fails cleanly instead of writing a length the reader would refuse.
TEST(CompressBlockChain, IncompressibleDataFailsCleanly) {
  Chain random(0);
  ASSERT_TRUE(WriteChain(random, RandomBytes(5000, 8)));
  Chain packed(0);
  EXPECT_EQ(CompressBlockChain(0, random.First(), packed.Slot()), 1);
  EXPECT_EQ(CompressBlockChain(0, nullptr, packed.Slot()), 1);
  EXPECT_EQ(CompressBlockChain(0, random.First(), nullptr), 1);
  BlockChainBlock* same = random.First();
  EXPECT_EQ(CompressBlockChain(0, random.First(), &same), 1);
}

TEST(CompressBlockChain, TheFormatIsLengthsAndZlibStreamsEndingWithZero) {
  Chain source(0);
  ASSERT_TRUE(WriteChain(source, SaveLikeBytes(100, 1)));  // one block
  Chain packed(0);
  ASSERT_EQ(CompressBlockChain(0, source.First(), packed.Slot()), 0);
  const std::vector<uint8_t> head = ReadChain(packed, 4);
  const uint32_t length = U32At(head, 0);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, 4084u);
  const std::vector<uint8_t> bytes = ReadChain(packed, 4 + length + 4);
  std::vector<uint8_t> inflated(4084);
  uLongf inflatedSize = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, bytes.data() + 4, length), Z_OK);
  EXPECT_EQ(inflatedSize, 4084u);
  EXPECT_EQ(std::memcmp(inflated.data(), source.First()->data, 4084), 0);
  EXPECT_EQ(U32At(bytes, 4 + length), 0u);
}

// A compressed chain written by hand: u32 length + bytes entries, then whatever follows.
std::vector<uint8_t> Entry(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf size = packed.size();
  EXPECT_EQ(compress(packed.data(), &size, raw.data(), raw.size()), Z_OK);
  std::vector<uint8_t> entry = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  entry.insert(entry.end(), packed.begin(), packed.begin() + size);
  return entry;
}

std::vector<uint8_t> Word(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A chain of exactly one class-0 block holding `bytes` (zeros after them).
void SingleBlock(Chain& chain, const std::vector<uint8_t>& bytes) {
  ASSERT_LE(bytes.size(), 4084u);
  *chain.Slot() = AllocBlockChainBlock(0, nullptr);
  ASSERT_NE(chain.First(), nullptr);
  std::memcpy(chain.First()->data, bytes.data(), bytes.size());
}

TEST(DecompressBlockChain, RefusesMalformedEntries) {
  const std::vector<uint8_t> good = Entry(std::vector<uint8_t>(4084, 1));
  std::vector<uint8_t> damaged = good;
  damaged[8] ^= 0xff;
  // An entry whose bytes would run past the end of the chain.
  const uint32_t left = static_cast<uint32_t>(4084 - good.size() - 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"short of one data area", good + Entry(std::vector<uint8_t>(4083, 1)) + Word(0)},
      {"longer than one data area", good + Entry(std::vector<uint8_t>(4085, 1)) + Word(0)},
      {"length above one data area", good + Word(4085)},
      {"damaged zlib stream", good + damaged + Word(0)},
      {"entry past the end of the chain", good + Word(left + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain packed(0);
    SingleBlock(packed, c.bytes);
    Chain unpacked(0);
    EXPECT_EQ(DecompressBlockChain(0, packed.First(), unpacked.Slot()), 1);
  }

  Chain packed(0);
  SingleBlock(packed, good + Word(0));
  Chain unpacked(0);
  EXPECT_EQ(DecompressBlockChain(0, packed.First(), unpacked.Slot()), 0);
  EXPECT_EQ(unpacked.First()->data[4083], 1);
  EXPECT_EQ(DecompressBlockChain(0, nullptr, unpacked.Slot()), 1);
  EXPECT_EQ(DecompressBlockChain(1, packed.First(), unpacked.Slot()), 1);  // not a class-1 chain
}

}  // namespace
}  // namespace qv::test
