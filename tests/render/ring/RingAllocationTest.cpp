// Where the ring places records and inline pieces, driven step by step on one thread: the test
// thread is both producer and consumer, and checks WouldWait instead of blocking.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

struct Seen {
  int id;
  std::string payload;
};
std::vector<Seen> g_seen;

std::string Pattern(int id, size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (id * 7 + i) % 26);
  return text;
}

void ConsumeBytes(CRenderCommandQueue& queue, int id, uint32_t size) {
  const char* data = static_cast<const char*>(queue.ReadBytes(size));
  g_seen.push_back({id, std::string(data, size)});
}

void ConsumeText(CRenderCommandQueue& queue, int id, uint32_t) { g_seen.push_back({id, queue.ReadString()}); }

// Every command is a 32-byte record (executor, no target, routine, two words) and one piece.
constexpr size_t kRecordSize = 32;
constexpr size_t kRingSize = 512;

class RingAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    ring_.SetSingleThreadMode(false);
    ring_.ClaimProducer();
  }

  // A command whose payload takes `size` bytes (a multiple of 8). Returns the piece's offset.
  size_t PostBytes(int id, uint32_t size) {
    EXPECT_TRUE(ring_.PostCall(&ConsumeBytes, id, size));
    std::string payload = Pattern(id, size);
    const void* piece = ring_.AppendBytes(payload.data(), size);
    EXPECT_TRUE(ring_.Kick());
    return Offset(piece);
  }
  size_t Offset(const void* piece) const {
    return static_cast<size_t>(static_cast<const uint8_t*>(piece) - static_cast<const uint8_t*>(base_));
  }
  void Execute(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(ring_.ExecuteOne());
  }
  void Drain() {
    while (!ring_.IsDrained()) ASSERT_TRUE(ring_.ExecuteOne());
  }

  CRenderCommandQueue ring_{kRingSize};
  const void* base_ = ring_.GetRingStart();
};

TEST_F(RingAllocationTest, RecordsAndPiecesFollowEachOther) {
  EXPECT_EQ(PostBytes(1, 8), kRecordSize);
  EXPECT_EQ(PostBytes(2, 16), 2 * kRecordSize + 8);
  Drain();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].payload, Pattern(1, 8));
  EXPECT_EQ(g_seen[1].payload, Pattern(2, 16));
  EXPECT_EQ(ring_.MaxAllocation(), kRingSize / 4);
}

struct AllocationCase {
  const char* name;
  std::vector<uint32_t> before;  // payload sizes of commands posted first
  int executedBefore;            // commands the reader runs before the probe
  size_t textLength;             // the probe's inline string (piece: length + 1, rounded to 8)
  int executedToUnblock;         // 0: the probe's piece does not wait; else runs this many more
  size_t pieceOffset;            // where the probe's string lands
};

// Ring of 512 bytes; a command of payload P takes 32 + P bytes.
const AllocationCase kCases[] = {
    // 128 + 128 used: the record goes at 256, its string after it.
    {"FitsBeforeTheEnd", {96, 96}, 0, 95, 0, 288},
    // 384 used, reader at 128: record 384..416, string 416..512 ends exactly at the ring end.
    {"ExactFitToTheEnd", {96, 96, 96}, 1, 95, 0, 416},
    // 488 used, reader at 256: the record does not fit in 24 bytes and goes to the ring start.
    {"RecordWrapsWithReaderAhead", {96, 96, 96, 72}, 2, 31, 0, 32},
    // record 384..416; its 120-byte string does not fit and wraps on its own.
    {"InlineStringAfterAWrap", {96, 96, 96}, 2, 119, 0, 0},
    // Reader still at 0: the wrapped string would overrun it; one command released is enough.
    {"WriterCatchingTheReaderWaits", {96, 96, 96}, 0, 119, 1, 0},
    // Reader at 128: a 128-byte string at the start would end exactly at the reader: waits.
    {"RecordEndingExactlyAtTheReaderWaits", {96, 96, 96}, 1, 127, 1, 0},
};

class RingAllocationCaseTest : public RingAllocationTest,
                               public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(RingAllocationCaseTest, PlacesThePieceAndTheReaderFollows) {
  const AllocationCase& c = GetParam();
  int id = 0;
  for (uint32_t size : c.before) PostBytes(++id, size);
  ASSERT_NO_FATAL_FAILURE(Execute(c.executedBefore));

  ASSERT_FALSE(ring_.WouldWait(kRecordSize));
  ASSERT_TRUE(ring_.PostCall(&ConsumeText, ++id, 0u));
  const size_t piece = (c.textLength + 1 + 7) / 8 * 8;
  EXPECT_EQ(ring_.WouldWait(piece), c.executedToUnblock != 0);
  if (c.executedToUnblock != 0) {
    ASSERT_NO_FATAL_FAILURE(Execute(c.executedToUnblock));
    EXPECT_FALSE(ring_.WouldWait(piece));
  }
  std::string text = Pattern(id, c.textLength);
  const char* copy = ring_.QueueString(text.c_str());
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(ring_.Kick());
  Drain();

  // The reader saw every command in order with its payload intact.
  ASSERT_EQ(g_seen.size(), c.before.size() + 1);
  for (size_t i = 0; i < c.before.size(); ++i) {
    EXPECT_EQ(g_seen[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(g_seen[i].payload, Pattern(static_cast<int>(i + 1), c.before[i]));
  }
  EXPECT_EQ(g_seen.back().payload, text);
  EXPECT_EQ(Offset(copy), c.pieceOffset);
}

INSTANTIATE_TEST_SUITE_P(Cases, RingAllocationCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AllocationCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace qv
