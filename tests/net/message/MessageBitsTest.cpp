// Bit order, ranges and cursors of writers and readers, checked against a plain vector of bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

// What a reader over [start, start + length) of `bits` at `position` must return.
struct ModelReader {
  // The vector is borrowed, so it must outlive the model. `start` counts from the first bit of the
  // stream, while `position` counts from `start`.
  const std::vector<bool>* bits = nullptr;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t position = 0;

  // Clamps like the real reader: with 3 bits left, a read of 8 returns those 3 with zeros above
  // them and moves by 3. Since `position` never passes `length`, the subtraction cannot wrap.
  uint64_t Read(uint32_t n) {
    n = std::min(n, length - position);
    uint64_t value = 0;
    // The bit is widened before the shift because `i` goes up to 63.
    for (uint32_t i = 0; i < n; ++i) value |= uint64_t{(*bits)[start + position + i]} << i;
    position += n;
    return value;
  }
};

// An ASSERT returns only from this helper, so after a mismatch the test is marked failed but the
// caller's walk goes on.
void CheckSame(CMessageReader& reader, const ModelReader& model) {
  ASSERT_EQ(reader.GetStart(), model.start);
  ASSERT_EQ(reader.GetLength(), model.length);
  ASSERT_EQ(reader.GetPosition(), model.position);
}

class BitStreamProperty : public ::testing::TestWithParam<uint32_t> {};

// Random writes of 0..64 bits, then a random walk of reads, sub-ranges, seeks and skips; the
// streams run over several blocks (1952 bits each) so word and block boundaries are crossed at
// every alignment.
TEST_P(BitStreamProperty, MatchesReferenceBits) {
  std::mt19937_64 rng(GetParam());
  std::vector<bool> bits;
  CMessageWriter writer;
  // Between 200 and 8199 bits. The last write may overshoot by up to 63, so the largest streams
  // reach into a fifth block.
  const uint32_t target = 200 + static_cast<uint32_t>(rng() % 8000);
  while (bits.size() < target) {
    // The value goes to the writer unmasked while the model takes only the low `n` bits, so a
    // writer that let higher bits through would be caught.
    const uint64_t value = rng();
    if (rng() % 4 == 0) {
      const uint32_t n = static_cast<uint32_t>(rng() % 65);
      writer.WriteBits64(value, n);
      for (uint32_t i = 0; i < n; ++i) bits.push_back(((value >> i) & 1) != 0);
    } else {
      const uint32_t n = static_cast<uint32_t>(rng() % 33);
      // WriteBits returns how many bits wait in the unfinished word: with 30 pending, 5 more fill
      // the word and leave 35 % 32 = 3.
      const uint32_t pending = writer.WriteBits(static_cast<uint32_t>(value), n);
      for (uint32_t i = 0; i < n; ++i) bits.push_back(((value >> i) & 1) != 0);
      ASSERT_EQ(pending, bits.size() % 32);
    }
    ASSERT_EQ(writer.GetBitCount(), bits.size());
  }

  // Building the reader takes the content out of the writer, whose count drops to zero.
  CMessageReader reader(writer);
  EXPECT_EQ(writer.GetBitCount(), 0u);
  ModelReader model{&bits, 0, static_cast<uint32_t>(bits.size()), 0};
  CheckSame(reader, model);
  const CMessageReader whole(reader);

  for (int step = 0; step < 400; ++step) {
    const uint32_t op = static_cast<uint32_t>(rng() % 10);
    // Offsets may land up to 39 bits past the end, which exercises the clamping. The 40 also keeps
    // the modulus above zero once a range has shrunk to nothing.
    const uint32_t span = model.length + 40;
    if (op < 5) {
      const uint32_t n = static_cast<uint32_t>(rng() % 65);
      const uint64_t expected = model.Read(n);
      // ReadBits takes at most 32 bits, so longer reads must use ReadBits64; shorter ones pick
      // either at random and have to agree with the same model.
      const uint64_t got = n <= 32 && rng() % 2 == 0 ? reader.ReadBits(n) : reader.ReadBits64(n);
      ASSERT_EQ(got, expected) << "step " << step << " n " << n;
    } else if (op == 5) {
      const uint32_t offset = static_cast<uint32_t>(rng() % span);
      reader.Seek(offset);
      model.position = std::min(offset, model.length);
    } else if (op == 6) {
      // The cast to a signed type comes before the subtraction so that the delta can be negative.
      // A length of 100 gives a span of 140 and deltas from -140 to 139.
      const int64_t delta = static_cast<int64_t>(rng() % (2 * span)) - span;
      reader.Skip(delta);
      model.position = static_cast<uint32_t>(std::clamp<int64_t>(model.position + delta, 0, model.length));
    } else if (op == 7 || op == 8) {
      // A sub-range of a copy (tail or bounded), the copy being the new reader.
      const uint32_t offset = static_cast<uint32_t>(rng() % span);
      const uint32_t count = static_cast<uint32_t>(rng() % span);
      CMessageReader sub;
      ModelReader next;
      next.bits = &bits;
      // The offset counts from the source's start, not from its read position.
      next.start = model.start + std::min(offset, model.length);
      const uint32_t end = model.start + model.length;
      if (op == 7) {
        sub.InitTail(reader, offset);
        next.length = end - next.start;
      } else {
        sub.InitRange(reader, offset, count);
        // The count is limited to what is left behind the new start, so a range never reaches past
        // its source even where the stream itself goes on.
        next.length = std::min(count, end - next.start);
      }
      const uint32_t absolute = model.start + model.position;
      // The position keeps pointing at the same bit of the stream where it can. A source starting
      // at 10 with position 30 stands at bit 40; a new start of 24 gives 16, a new start beyond 40
      // gives 0, and a short range caps it at its length.
      next.position = std::min(absolute > next.start ? absolute - next.start : 0, next.length);
      reader = sub;
      model = next;
    } else {
      // Back to the whole stream now and then, so ranges do not only shrink.
      reader = whole;
      // The extra 1 lets the offset equal the length, the position where nothing is left to read.
      const uint32_t offset = static_cast<uint32_t>(rng() % (whole.GetLength() + 1));
      reader.Seek(offset);
      model = ModelReader{&bits, 0, whole.GetLength(), offset};
    }
    CheckSame(reader, model);
  }
}

// The upper bound is exclusive, so the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, BitStreamProperty, ::testing::Range(1u, 41u));

TEST(BitStream, ReadsPastTheEndGiveZeroBits) {
  CMessageWriter writer;
  writer.WriteBits(0x15, 5);
  CMessageReader reader(writer);
  EXPECT_EQ(reader.ReadBits(32), 0x15u);
  EXPECT_EQ(reader.GetPosition(), 5u);
  EXPECT_EQ(reader.ReadBits(32), 0u);
  EXPECT_EQ(reader.ReadBits64(64), 0u);
  EXPECT_EQ(reader.GetPosition(), 5u);
}

TEST(BitStream, EmptyReaderReadsNothing) {
  CMessageWriter writer;
  // A writer that was never written to hands over no chunk, so this reader must behave like a
  // default-constructed one.
  CMessageReader fromWriter(writer);
  CMessageReader plain;
  for (CMessageReader* reader : {&fromWriter, &plain}) {
    EXPECT_TRUE(reader->IsEmpty());
    EXPECT_EQ(reader->GetChunk(), nullptr);
    EXPECT_EQ(reader->ReadBits(32), 0u);
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(reader->ReadString(text, sizeof(text)), 0u);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(reader->Crc32(), 0u);
    reader->Skip(-5);
    reader->Seek(100);
    EXPECT_EQ(reader->GetPosition(), 0u);
  }
}

TEST(BitStream, WriterMasksValuesAndFlushesOnlyPartialWords) {
  CMessageWriter writer;
  EXPECT_EQ(writer.WriteBits(0xFFFFFFFF, 3), 3u);
  EXPECT_EQ(writer.WriteBits(0, 29), 0u);  // exactly one full word, nothing pending
  CMessageReader reader(writer);
  EXPECT_EQ(reader.GetLength(), 32u);
  EXPECT_EQ(reader.ReadBits(32), 7u);
  EXPECT_EQ(reader.GetChunk()->FirstBlock()->wordCount, 1u);
}

TEST(BitStream, FullBlockGetsItsSuccessorAtOnce) {
  CMessageWriter writer;
  // Each write is a whole word, so the loop stores exactly the block's capacity and leaves nothing
  // pending.
  for (uint32_t i = 0; i < kMessageBlockWords; ++i) writer.WriteBits(i, 32);
  CMessageReader full(writer);
  const MessageBlock* first = full.GetChunk()->FirstBlock();
  ASSERT_EQ(first->wordCount, kMessageBlockWords);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->wordCount, 0u);

  // One word more than a block holds, so the last value, equal to the capacity, becomes word 0 of
  // the second block.
  for (uint32_t i = 0; i <= kMessageBlockWords; ++i) writer.WriteBits(i, 32);
  CMessageReader longer(writer);
  first = longer.GetChunk()->FirstBlock();
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->wordCount, 1u);
  EXPECT_EQ(first->next->words[0], kMessageBlockWords);
  // Starts 4 bits before the block edge. The low half of the result is the top nibble of the first
  // block's last word, and the high half is the low nibble of the second block's first word. With
  // 61 words per block that is 0 and 0xD, so 0xD0.
  longer.Seek(kMessageBlockBits - 4);
  EXPECT_EQ(longer.ReadBits(8), (kMessageBlockWords - 1) >> 28 | (kMessageBlockWords << 4 & 0xF0));
}

TEST(BitStream, RangesClampToTheirSource) {
  CMessageWriter writer;
  for (uint32_t i = 0; i < 4; ++i) writer.WriteBits(0xA5A5A5A5u, 32);
  CMessageReader source(writer);
  source.Seek(40);

  CMessageReader beyond;
  // The source has 128 bits, so offset 500 is pulled back to the end and no bits remain for the
  // count.
  beyond.InitRange(source, 500, 10);
  EXPECT_TRUE(beyond.IsEmpty());
  EXPECT_EQ(beyond.GetPosition(), 0u);

  CMessageReader inner;
  // Covers bits 16 to 79. The source stands at bit 40, which is 24 bits into this range.
  inner.InitRange(source, 16, 64);
  EXPECT_EQ(inner.GetStart(), 16u);
  EXPECT_EQ(inner.GetLength(), 64u);
  EXPECT_EQ(inner.GetPosition(), 24u);  // the source's position carries over

  CMessageReader nested;
  // Offset 60 from a start of 16 is bit 76, which leaves bits 76 to 79.
  nested.InitTail(inner, 60);
  EXPECT_EQ(nested.GetLength(), 4u);
  EXPECT_EQ(nested.GetPosition(), 0u);  // the source position lies before the new start

  inner.Seek(1000);
  EXPECT_EQ(inner.GetPosition(), 64u);
  inner.Skip(-1000);
  EXPECT_EQ(inner.GetPosition(), 0u);
  // The new start and length come from the old ones: 16 + 8 = 24 and 64 - 8 = 56.
  inner.InitTail(inner, 8);  // a reader may narrow itself
  EXPECT_EQ(inner.GetStart(), 24u);
  EXPECT_EQ(inner.GetLength(), 56u);
}

}  // namespace
}  // namespace qv
