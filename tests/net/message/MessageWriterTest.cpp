// The writer's appends: full words stored straight into the last block, byte runs and copied
// messages appended in bulk, the partial last word on TakeWriter. Every case checks the bits
// against a plain vector and the chunk's block layout (every block but the last full, the last
// one never full).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

using Bits = std::vector<bool>;

void Append(CMessageWriter& writer, Bits& model, uint32_t value, uint32_t n) {
  writer.WriteBits(value, n);
  for (uint32_t i = 0; i < n; ++i) model.push_back(((value >> i) & 1) != 0);
}

// `count` bits in pieces of 1..32, random values.
void AppendRandom(CMessageWriter& writer, Bits& model, uint32_t count, std::mt19937& rng) {
  while (count != 0) {
    uint32_t n = 1 + rng() % 32;
    if (n > count) n = count;
    Append(writer, model, static_cast<uint32_t>(rng()), n);
    count -= n;
  }
}

void ExpectLayout(const CMessageReader& reader) {
  const MessageChunk* chunk = reader.GetChunk();
  if (chunk == nullptr) return;
  uint32_t words = 0;
  for (const MessageBlock* block = chunk->FirstBlock(); block != nullptr; block = block->next) {
    if (block->next != nullptr) {
      ASSERT_EQ(block->wordCount, kMessageBlockWords);
    } else {
      ASSERT_LT(block->wordCount, kMessageBlockWords);
    }
    words += block->wordCount;
  }
  EXPECT_EQ(words, (chunk->TotalBits() + 31) / 32);
}

void ExpectBits(CMessageReader reader, const Bits& model) {
  ASSERT_EQ(reader.GetLength(), model.size());
  ExpectLayout(reader);
  reader.Seek(0);
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(reader.ReadBits(1) != 0, model[i]) << "bit " << i;
}

constexpr uint32_t kBlockBits = kMessageBlockBits;

// Bits already in the writer before the copied message, around word and block edges.
constexpr uint32_t kPrefixes[] = {0, 13, 32, kBlockBits - 32, kBlockBits - 5, kBlockBits, kBlockBits + 7};
// Copied ranges: {start in the source message, length}.
struct Range {
  uint32_t start;
  uint32_t length;
};
constexpr Range kRanges[] = {{0, 0},
                             {0, 5},
                             {0, 32},
                             {0, 33},
                             {0, kBlockBits},
                             {0, kBlockBits + 1},
                             {0, 3 * kBlockBits - 3},
                             {8, 32},
                             {8, 2 * kBlockBits + 9}};

TEST(MessageWriter, WriteMessageAfterWrittenWordsKeepsEveryBit) {
  std::mt19937 rng(7);
  Bits sourceBits;
  CMessageWriter sourceWriter;
  AppendRandom(sourceWriter, sourceBits, 3 * kBlockBits + 20, rng);
  const CMessageReader source(sourceWriter);

  for (uint32_t prefix : kPrefixes) {
    for (const Range& range : kRanges) {
      SCOPED_TRACE(testing::Message()
                   << "prefix " << prefix << " range " << range.start << "+" << range.length);
      CMessageReader part;
      part.InitRange(source, range.start, range.length);
      part.Seek(range.length / 2);  // the position does not matter

      CMessageWriter writer;
      Bits model;
      AppendRandom(writer, model, prefix, rng);
      writer.WriteMessage(part);
      model.insert(model.end(), sourceBits.begin() + range.start,
                   sourceBits.begin() + range.start + range.length);
      ASSERT_EQ(writer.GetBitCount(), model.size());
      Append(writer, model, 0x2B, 6);  // the writer carries on behind the copy
      ASSERT_EQ(writer.GetBitCount(), model.size());
      ExpectBits(CMessageReader(writer), model);
      EXPECT_EQ(part.GetPosition(), range.length / 2);
    }
  }
}

TEST(MessageWriter, WriteWordsAppendsLowBitsFirstAtAnyOffset) {
  std::mt19937 rng(11);
  for (uint32_t prefix : kPrefixes) {
    for (uint32_t count : {0u, 1u, 31u, 32u, 33u, 122u, 256u, kBlockBits + 40}) {
      SCOPED_TRACE(testing::Message() << "prefix " << prefix << " count " << count);
      std::vector<uint32_t> words((count + 31) / 32 + 1);
      for (uint32_t& word : words) word = static_cast<uint32_t>(rng());
      CMessageWriter writer;
      Bits model;
      AppendRandom(writer, model, prefix, rng);
      writer.WriteWords(words.data(), count);
      for (uint32_t bit = 0; bit < count; ++bit) model.push_back(((words[bit / 32] >> (bit % 32)) & 1) != 0);
      ASSERT_EQ(writer.GetBitCount(), model.size());
      Append(writer, model, 0x5, 3);
      ExpectBits(CMessageReader(writer), model);
    }
  }
}

TEST(MessageWriter, WordsByteRunsAndTheFlushedTailShareOneChain) {
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(4 * kMessageBlockWords + 9);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());

  CMessageWriter writer;
  Bits model;
  auto appendBytes = [&](uint32_t bitCount) {
    writer.WriteData(bytes.data(), bitCount);
    for (uint32_t i = 0; i < bitCount; ++i) model.push_back(((bytes[i / 8] >> (i % 8)) & 1) != 0);
  };
  AppendRandom(writer, model, kBlockBits - 64, rng);  // two words short of a full block
  appendBytes(3 * 32);                                // a word-aligned run over the block edge
  AppendRandom(writer, model, kBlockBits - 3 * 32, rng);
  appendBytes(kBlockBits + 12);  // not aligned: taken word by word
  Append(writer, model, 0x5, 3);
  ASSERT_EQ(writer.GetBitCount(), model.size());

  CMessageReader reader(writer);  // flushes the partial word
  EXPECT_EQ(writer.GetBitCount(), 0u);
  ExpectBits(reader, model);

  // The emptied writer starts a fresh chunk.
  Bits next;
  Append(writer, next, 0xFFFFFFFFu, 32);
  const CMessageReader again(writer);
  EXPECT_NE(again.GetChunk(), reader.GetChunk());
  ExpectBits(again, next);
}

TEST(MessageWriter, ExactBlockEdgesAndPartialTails) {
  // Whole words up to and one past a block edge, then a partial word or none.
  for (uint32_t words :
       {1u, kMessageBlockWords - 1, kMessageBlockWords, kMessageBlockWords + 1, 2 * kMessageBlockWords}) {
    for (uint32_t tail : {0u, 1u, 31u}) {
      SCOPED_TRACE(testing::Message() << words << " words + " << tail);
      std::mt19937 rng(words * 40 + tail);
      CMessageWriter writer;
      Bits model;
      for (uint32_t i = 0; i < words; ++i) Append(writer, model, static_cast<uint32_t>(rng()), 32);
      Append(writer, model, static_cast<uint32_t>(rng()), tail);
      ASSERT_EQ(writer.GetBitCount(), model.size());
      writer.Flush();
      writer.Flush();  // nothing pending the second time
      ASSERT_EQ(writer.GetBitCount(), model.size());
      ExpectBits(CMessageReader(writer), model);
    }
  }
}

TEST(MessageWriter, ResetAndDestructionGiveTheBlocksBack) {
  const size_t blocksBefore = MessageChunk::BlocksInUse();
  {
    CMessageWriter writer;
    for (uint32_t i = 0; i < 2 * kMessageBlockWords; ++i) writer.WriteBits(i, 32);
    EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore + 3);
    writer.Reset();
    EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore);
    EXPECT_EQ(writer.GetBitCount(), 0u);
    for (uint32_t i = 0; i < kMessageBlockWords + 3; ++i) writer.WriteBits(i, 32);
    writer.WriteBits(1, 1);
    EXPECT_EQ(writer.GetBitCount(), 32 * (kMessageBlockWords + 3) + 1);
  }
  EXPECT_EQ(MessageChunk::BlocksInUse(), blocksBefore);
}

}  // namespace
}  // namespace qv
