#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/blockchain/BlockChain.h"
#include "tests/core/blockchain/ChainTestSupport.h"
#include "tests/core/memory/FailingMemory.h"

namespace qv::test {
namespace {

TEST(BlockChainBlocks, SizeClasses) {
  const uint32_t expected[] = {4084, 8180, 16372, 32756, 65524};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(BlockChainDataSize(c), expected[c]);
  EXPECT_EQ(BlockChainDataSize(5), 0u);
  EXPECT_EQ(BlockChainDataSize(-1), 0u);
  EXPECT_EQ(AllocBlockChainBlock(5, nullptr), nullptr);
  BlockChainBlock* slot = nullptr;
  EXPECT_EQ(CreateBlockChainOutStream(7, &slot), nullptr);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(CreateBlockChainInStream(0, nullptr), nullptr);
  EXPECT_EQ(FreeBlockChain(9, nullptr), 1);
  EXPECT_EQ(FreeBlockChain(0, nullptr), 0);
}

// A write that exactly fills a block already links the next one.
TEST(BlockChainOutStream, FillingABlockLinksTheNext) {
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    const uint32_t dataSize = BlockChainDataSize(c);
    Chain full(c);
    ASSERT_TRUE(WriteChain(full, RandomBytes(dataSize, 1)));
    EXPECT_EQ(full.Blocks(), 2u);
    Chain almost(c);
    ASSERT_TRUE(WriteChain(almost, RandomBytes(dataSize - 1, 1)));
    EXPECT_EQ(almost.Blocks(), 1u);
    // Fresh blocks hold zeros, never stale memory.
    EXPECT_EQ(full.First()->next->data[0], 0);
    EXPECT_EQ(almost.First()->data[dataSize - 1], 0);
  }
}

TEST(BlockChainOutStream, SeeksWithinTheChainAndOverwrites) {
  Chain chain(0);
  StreamOutPtr out(CreateBlockChainOutStream(0, chain.Slot()));
  ASSERT_NE(out, nullptr);
  const std::vector<uint8_t> bytes = RandomBytes(10000, 5);
  ASSERT_EQ(out->Write(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(out->Tell(), 10000u);
  EXPECT_EQ(chain.Blocks(), 3u);

  ASSERT_EQ(out->Seek(4083), 0);  // the last byte of block 0, then across into block 1
  ASSERT_EQ(out->Write("xyz", 3), 0);
  EXPECT_EQ(out->Tell(), 4086u);
  ASSERT_EQ(out->Seek(3 * 4084), 0);  // the end of the last block is inside the chain
  EXPECT_EQ(out->Tell(), 3u * 4084);
  EXPECT_EQ(out->Seek(3 * 4084 + 1), 1);  // beyond it is not
  EXPECT_TRUE(out->HasError());
  EXPECT_EQ(out->Tell(), 3u * 4084);
  ASSERT_EQ(out->Write("!", 1), 0);  // writing on from the end links a fourth block
  EXPECT_EQ(chain.Blocks(), 4u);
  ASSERT_EQ(out->Seek(0), 0);
  EXPECT_EQ(out->Write(nullptr, 1), 1);
  out.reset();

  std::vector<uint8_t> expected = bytes;
  std::memcpy(expected.data() + 4083, "xyz", 3);
  EXPECT_EQ(ReadChain(chain, 10000), expected);
  EXPECT_EQ(ReadChain(chain, 3 * 4084 + 1).back(), '!');
}

TEST(BlockChainOutStream, StartsOverAnExistingChain) {
  Chain chain(1);
  ASSERT_TRUE(WriteChain(chain, RandomBytes(20000, 1)));
  const size_t blocks = chain.Blocks();
  BlockChainBlock* first = chain.First();
  ASSERT_TRUE(WriteChain(chain, std::vector<uint8_t>(100, 0x33)));
  EXPECT_EQ(chain.First(), first);
  EXPECT_EQ(chain.Blocks(), blocks);
  EXPECT_EQ(ReadChain(chain, 100), std::vector<uint8_t>(100, 0x33));
  // A chain of another class is refused.
  BlockChainBlock* slot = chain.First();
  EXPECT_EQ(CreateBlockChainOutStream(0, &slot), nullptr);
  EXPECT_EQ(CreateBlockChainInStream(2, chain.First()), nullptr);
}

TEST(BlockChainOutStream, AFailedBlockAllocationFailsTheWrite) {
  Chain warmUp(0);  // pools exist before allocations start failing
  ASSERT_TRUE(WriteChain(warmUp, {1}));
  FailingMemory memory;
  ScopedEngineMemoryOverride scope(&memory);
  Chain chain(0);
  memory.FailAfter(0);
  EXPECT_EQ(CreateBlockChainOutStream(0, chain.Slot()), nullptr);
  memory.FailAll(false);
  StreamOutPtr out(CreateBlockChainOutStream(0, chain.Slot()));
  ASSERT_NE(out, nullptr);
  memory.FailAll(true);
  const std::vector<uint8_t> bytes = RandomBytes(5000, 2);
  EXPECT_EQ(out->Write(bytes.data(), bytes.size()), 1);
  EXPECT_TRUE(out->HasError());
  EXPECT_EQ(chain.Blocks(), 1u);
  EXPECT_EQ(out->Tell(), 4084u);  // the first block was filled
  memory.FailAll(false);
  EXPECT_EQ(out->Write(bytes.data(), 10), 0);
  EXPECT_EQ(chain.Blocks(), 2u);
}

// The input kind's answers to the stream conformance checks (its content is always whole data
// areas, so the shared suite, which asks for streams of arbitrary sizes, cannot run it).
TEST(BlockChainInStream, ReadsAcrossBlocksAndFailsPastTheEnd) {
  Chain chain(0);
  const std::vector<uint8_t> bytes = RandomBytes(3 * 4084 - 10, 9);
  ASSERT_TRUE(WriteChain(chain, bytes));
  ASSERT_EQ(chain.Blocks(), 3u);
  StreamInPtr in(CreateBlockChainInStream(0, chain.First()));
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->CanSeek());
  EXPECT_EQ(in->Size(), 3u * 4084);
  size_t position = 0;
  for (size_t piece : {1, 4083, 0, 4084, 100, 3974}) {
    std::vector<uint8_t> got(piece, 0xab);
    ASSERT_EQ(in->Read(got.data(), piece), 0) << position;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + position)) << position;
    position += piece;
    EXPECT_EQ(in->Tell(), position);
  }
  ASSERT_EQ(in->Seek(4084 * 2 + 7), 0);
  uint8_t got[20];
  ASSERT_EQ(in->Read(got, 3), 0);
  EXPECT_EQ(std::memcmp(got, bytes.data() + 4084 * 2 + 7, 3), 0);

  // Seek to the size: nothing left to read; the failed read zero-fills and the error sticks.
  ASSERT_EQ(in->Seek(in->Size()), 0);
  EXPECT_FALSE(in->HasError());
  std::memset(got, 0xab, sizeof got);
  EXPECT_EQ(in->Read(got, 1), 1);
  EXPECT_EQ(got[0], 0);
  EXPECT_TRUE(in->HasError());
  ASSERT_EQ(in->Seek(0), 0);
  got[0] = 0xab;
  EXPECT_EQ(in->Read(got, 1), 1);
  EXPECT_EQ(got[0], 0);
}

TEST(BlockChainInStream, AReadPastTheEndDoesNotMoveAndSeekBeyondFails) {
  Chain chain(0);
  ASSERT_TRUE(WriteChain(chain, RandomBytes(100, 3)));
  StreamInPtr in(CreateBlockChainInStream(0, chain.First()));
  ASSERT_EQ(in->Seek(4000), 0);
  uint8_t got[200];
  std::memset(got, 0xab, sizeof got);
  EXPECT_EQ(in->Read(got, 200), 1);
  EXPECT_TRUE(std::all_of(got, got + 200, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(in->Tell(), 4000u);

  StreamInPtr other(CreateBlockChainInStream(0, chain.First()));
  EXPECT_EQ(other->Seek(4085), 1);
  EXPECT_TRUE(other->HasError());
}

TEST(BlockChainInStream, CountedStringsAcrossABlockBoundary) {
  Chain chain(0);
  {
    StreamOutPtr out(CreateBlockChainOutStream(0, chain.Slot()));
    ASSERT_EQ(out->Seek(4080), 0);
    ASSERT_EQ(WriteString16(*out, "boundary"), 0);
    ASSERT_EQ(WriteString16(*out, "too long"), 0);
  }
  StreamInPtr in(CreateBlockChainInStream(0, chain.First()));
  ASSERT_EQ(in->Seek(4080), 0);
  char text[16];
  EXPECT_EQ(in->ReadString16(text, sizeof text), 8u);
  EXPECT_STREQ(text, "boundary");
  // No room for the terminator: an empty text, and the characters stay in the stream.
  EXPECT_EQ(in->ReadString16(text, 8), 8u);
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(in->HasError());
  EXPECT_EQ(in->Tell(), 4080u + 12);
  char rest[8];
  ASSERT_EQ(in->Read(rest, sizeof rest), 0);
  EXPECT_EQ(std::string(rest, sizeof rest), "too long");
  EXPECT_EQ(in->Tell(), 4080u + 20);
}

TEST(ChainCursor, StepsWithinOneBlock) {
  Chain chain(0);
  ASSERT_TRUE(WriteChain(chain, {1, 2, 3}));
  ChainCursor cursor(0);
  EXPECT_FALSE(cursor.Attach(nullptr));
  EXPECT_EQ(cursor.Write("x", 1), 0u);
  ASSERT_TRUE(cursor.Attach(chain.First()));
  EXPECT_FALSE(cursor.SeekInBlock(4084, 0));
  EXPECT_FALSE(cursor.SeekInBlock(0, 1));
  ASSERT_TRUE(cursor.SeekInBlock(4080, 0));
  const uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(cursor.Write(bytes, 8), 4u);  // only the rest of the block
  EXPECT_EQ(cursor.Remaining(), 0u);
  ASSERT_TRUE(cursor.SeekInBlock(1, 0));
  uint8_t got[2];
  EXPECT_EQ(cursor.Read(got, 2), 2u);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(got[1], 3);
}

}  // namespace
}  // namespace qv::test
