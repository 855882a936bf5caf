#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/stream/StreamBase.h"
#include "tests/core/blockchain/ChainTestSupport.h"

namespace qv::test {
namespace {

bool AllZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

TEST(SaveBlockChain, TwoClassZeroBlocksTakeTheFileSizeOfTheFormat) {
  Chain chain(0);
  ASSERT_TRUE(WriteChain(chain, RandomBytes(4084, 1)));
  ASSERT_EQ(chain.Blocks(), 2u);
  std::vector<uint8_t> bytes(10000, 0xee);
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  ASSERT_EQ(out->Write("head", 4), 0);
  ASSERT_EQ(SaveBlockChain(0, chain.First(), out.get()), 0);
  EXPECT_EQ(out->Tell(), 4u + 4 + 2 * (4 + 4084));  // left at its end
  EXPECT_EQ(U32At(bytes, 4), 2u);                   // the patched count
  EXPECT_EQ(U32At(bytes, 8), Crc32(chain.First()->data, 4084));
  EXPECT_EQ(std::memcmp(bytes.data() + 12, chain.First()->data, 4084), 0);
  EXPECT_EQ(U32At(bytes, 12 + 4084), Crc32(chain.First()->next->data, 4084));
  EXPECT_EQ(bytes[4 + 4 + 2 * (4 + 4084)], 0xee);

  EXPECT_EQ(SaveBlockChain(0, nullptr, out.get()), 1);
  EXPECT_EQ(SaveBlockChain(0, chain.First(), nullptr), 1);
  EXPECT_EQ(SaveBlockChain(1, chain.First(), out.get()), 1);  // not a class-1 chain
}

TEST(SaveBlockChain, FailsOnAnOutputThatCannotTakeIt) {
  Chain chain(0);
  ASSERT_TRUE(WriteChain(chain, {1, 2, 3}));
  std::vector<uint8_t> bytes(4000);
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  EXPECT_EQ(SaveBlockChain(0, chain.First(), out.get()), 1);
}

TEST(LoadBlockChain, RoundTripsEveryClassAndEndsWithASpareBlock) {
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    Chain chain(c);
    const std::vector<uint8_t> payload = SaveLikeBytes(chain.DataSize() * 2 + 1000, c);
    ASSERT_TRUE(WriteChain(chain, payload));
    const std::vector<uint8_t> saved = SaveChain(chain);
    ASSERT_FALSE(saved.empty());

    StreamInPtr in(CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
    Chain loaded(c);
    ASSERT_EQ(LoadBlockChain(c, loaded.Slot(), in.get()), 0);
    EXPECT_EQ(in->Tell(), saved.size());
    EXPECT_EQ(loaded.Blocks(), chain.Blocks() + 1);
    EXPECT_EQ(ReadChain(loaded, payload.size()), payload);
    for (BlockChainBlock *a = chain.First(), *b = loaded.First(); a != nullptr; a = a->next, b = b->next) {
      EXPECT_EQ(std::memcmp(a->data, b->data, chain.DataSize()), 0);
    }
    BlockChainBlock* spare = loaded.First();
    while (spare->next != nullptr) spare = spare->next;
    EXPECT_TRUE(AllZero(spare->data, chain.DataSize()));
  }
}

TEST(LoadBlockChain, OverwritesTheChainInTheSlot) {
  Chain chain(0);
  const std::vector<uint8_t> payload = RandomBytes(5000, 4);
  ASSERT_TRUE(WriteChain(chain, payload));
  const std::vector<uint8_t> saved = SaveChain(chain);
  Chain target(0);
  ASSERT_TRUE(WriteChain(target, std::vector<uint8_t>(4084 * 4, 0x77)));  // five blocks
  BlockChainBlock* first = target.First();
  StreamInPtr in(CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
  ASSERT_EQ(LoadBlockChain(0, target.Slot(), in.get()), 0);
  EXPECT_EQ(target.First(), first);
  EXPECT_EQ(target.Blocks(), 5u);  // the blocks after the loaded ones stay as they were
  EXPECT_EQ(ReadChain(target, 5000), payload);
}

// A changed byte anywhere in a block's record (data or CRC) fails that block: the blocks before it
// stay loaded, its own data area is zeroed, and the stream itself reported no error.
TEST(LoadBlockChain, ACorruptedByteFailsOnTheCrcAndIsNeverLoaded) {
  Chain chain(0);
  const std::vector<uint8_t> payload = RandomBytes(4084 * 2 + 10, 5);
  ASSERT_TRUE(WriteChain(chain, payload));
  const std::vector<uint8_t> saved = SaveChain(chain);
  const size_t block1 = 4 + (4 + 4084);  // record of the second block
  for (size_t offset : {block1 + 4, block1 + 4 + 2000, block1 + 4 + 4083, block1 + 1}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> damaged = saved;
    damaged[offset] ^= 0x10;
    StreamInPtr in(CreateMemoryStreamIn(damaged.data(), static_cast<uint32_t>(damaged.size())));
    Chain loaded(0);
    EXPECT_EQ(LoadBlockChain(0, loaded.Slot(), in.get()), 1);
    EXPECT_FALSE(in->HasError());
    EXPECT_EQ(in->Tell(), block1 + 4 + 4084);
    ASSERT_EQ(loaded.Blocks(), 2u);
    EXPECT_EQ(std::memcmp(loaded.First()->data, payload.data(), 4084), 0);
    EXPECT_TRUE(AllZero(loaded.First()->next->data, 4084));
  }
}

TEST(LoadBlockChain, ATruncatedStreamFails) {
  Chain chain(0);
  ASSERT_TRUE(WriteChain(chain, RandomBytes(4084 + 10, 6)));
  std::vector<uint8_t> saved = SaveChain(chain);
  saved.resize(saved.size() - 1);
  // The count now claims more blocks than the bytes hold: refused before anything is read.
  StreamInPtr in(CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
  Chain loaded(0);
  EXPECT_EQ(LoadBlockChain(0, loaded.Slot(), in.get()), 1);
  EXPECT_EQ(loaded.First(), nullptr);
  EXPECT_EQ(LoadBlockChain(0, loaded.Slot(), nullptr), 1);
  EXPECT_EQ(LoadBlockChain(0, nullptr, in.get()), 1);
}

// A u32 count, then zeros without end, from a stream that does not know its size (Size() is 0).
class CountThenZeros final : public CStreamInBase {
 public:
  explicit CountThenZeros(uint32_t count) : count_(count) {}
  void Release() override {}
  int Read(void* buffer, size_t length) override {
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i, ++position_) {
      out[i] = position_ < 4 ? static_cast<uint8_t>(count_ >> (8 * position_)) : 0;
    }
    return 0;
  }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return 1; }
  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return 0; }

 private:
  uint32_t count_;
  uint64_t position_ = 0;
};

TEST(LoadBlockChain, AHostileCountIsRefusedBeforeAnyAllocation) {
  // A stream that knows its size: the count may not exceed what its bytes can hold.
  std::vector<uint8_t> bytes(4 + 3 * (4 + 4084));
  bytes[0] = 4;  // four blocks claimed, three present
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  Chain loaded(0);
  EXPECT_EQ(LoadBlockChain(0, loaded.Slot(), in.get()), 1);
  EXPECT_EQ(loaded.First(), nullptr);
  EXPECT_EQ(in->Tell(), 4u);

  // A stream of unknown size: the hard cap applies.
  for (uint32_t count : {0xffffffffu, static_cast<uint32_t>(kMaxLoadedChainBytes / 4084 + 1)}) {
    CountThenZeros stream(count);
    Chain hostile(0);
    EXPECT_EQ(LoadBlockChain(0, hostile.Slot(), &stream), 1) << count;
    EXPECT_EQ(hostile.First(), nullptr);
    EXPECT_EQ(stream.Tell(), 4u);
  }
  // Below the cap, loading goes block by block and stops at the first bad one.
  CountThenZeros stream(1000);
  Chain hostile(0);
  EXPECT_EQ(LoadBlockChain(0, hostile.Slot(), &stream), 1);
  EXPECT_EQ(hostile.Blocks(), 1u);
  EXPECT_EQ(stream.Tell(), 4u + 4 + 4084);
}

}  // namespace
}  // namespace qv::test
