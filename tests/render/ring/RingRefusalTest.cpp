// Oversize posts are refused at once and never leave half a command behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

std::vector<std::string> g_texts;
void Remember(const char* text) { g_texts.push_back(text); }
void RememberTwo(CRenderCommandQueue& queue) {
  std::string first = queue.ReadString();
  g_texts.push_back(first + "+" + queue.ReadString());
}

class RingRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_texts.clear();
    ring_.SetSingleThreadMode(false);  // nobody consumes: a wait would hang the test
    ring_.ClaimProducer();
  }
  void Drain() {
    while (!ring_.IsDrained()) ASSERT_TRUE(ring_.ExecuteOne());
  }
  CRenderCommandQueue ring_{256};
};

TEST_F(RingRefusalTest, OversizePostsAreRefusedAndDiscardedWhole) {
  const std::string big(100, 'x');  // over a quarter of the ring
  EXPECT_EQ(ring_.Allocate(65), nullptr);
  EXPECT_FALSE(ring_.Kick());
  EXPECT_FALSE(ring_.PostCall(&Remember, RingText{big.c_str()}));
  EXPECT_FALSE(ring_.Kick());
  // Each piece fits, the whole command (over half the ring) does not.
  const uint8_t bytes[56] = {};
  EXPECT_FALSE(ring_.PostCall(
      +[](std::span<const uint8_t>, std::span<const uint8_t>, std::span<const uint8_t>) {},
      RingArray<uint8_t>{bytes, 56}, RingArray<uint8_t>{bytes, 56}, RingArray<uint8_t>{bytes, 56}));
  EXPECT_FALSE(ring_.Kick());
  // A hand-written command whose second piece is refused is dropped with its record.
  ASSERT_TRUE(ring_.PostCall(&RememberTwo));
  EXPECT_NE(ring_.QueueString("first"), nullptr);
  EXPECT_EQ(ring_.QueueString(big.c_str()), nullptr);
  EXPECT_FALSE(ring_.Kick());
  EXPECT_TRUE(ring_.IsDrained());
  EXPECT_EQ(ring_.GetRefusedCount(), 4u);

  ASSERT_TRUE(ring_.PostCall(&Remember, RingText{big.c_str(), 20}));
  ASSERT_TRUE(ring_.Kick());
  Drain();
  EXPECT_EQ(g_texts, std::vector<std::string>{std::string(20, 'x')});
}

// Rounding a size up to the record alignment must not carry it round to a small number: a size
// near the top of the address range is refused like any other oversize piece.
TEST_F(RingRefusalTest, SizesNearTheTopOfTheRangeAreRefused) {
  const uint8_t byte = 0;
  for (size_t size : {SIZE_MAX, SIZE_MAX - 6, SIZE_MAX / 2 + 1}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(ring_.WouldWait(size));
    EXPECT_EQ(ring_.Allocate(size), nullptr);
    EXPECT_FALSE(ring_.Kick());
    EXPECT_EQ(ring_.AppendBytes(&byte, size), nullptr);
    EXPECT_FALSE(ring_.Kick());
  }
  EXPECT_TRUE(ring_.IsDrained());
}

TEST_F(RingRefusalTest, ADiscardedCommandThatWrappedLeavesTheReaderOnTrack) {
  // Fill to 200 bytes and let the reader catch up.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(ring_.PostCall(&Remember, RingText{"0123456"}));
    ASSERT_TRUE(ring_.Kick());
  }
  Drain();
  g_texts.clear();
  // Record at 200, "a" at 232, a string that wraps to the ring start (leaving a wrap mark at
  // 240), then a refused piece: the whole command goes, wrap mark included.
  ASSERT_TRUE(ring_.PostCall(&RememberTwo));
  ASSERT_NE(ring_.QueueString("a"), nullptr);
  ASSERT_EQ(ring_.QueueString(std::string(55, 'w').c_str()), ring_.GetRingStart());
  ASSERT_EQ(ring_.QueueString(std::string(90, 'y').c_str()), nullptr);
  ASSERT_FALSE(ring_.Kick());
  // The next command's second string sits at 240, where the discarded wrap mark was.
  ASSERT_TRUE(ring_.PostCall(&RememberTwo));
  ASSERT_NE(ring_.QueueString("after"), nullptr);
  ASSERT_NE(ring_.QueueString("the"), nullptr);
  ASSERT_TRUE(ring_.Kick());
  Drain();
  ASSERT_TRUE(ring_.PostCall(&Remember, RingText{"refusal"}));
  ASSERT_TRUE(ring_.Kick());
  Drain();
  EXPECT_EQ(g_texts, (std::vector<std::string>{"after+the", "refusal"}));
}

// A counted argument: copies hold a reference of their own on the count.
struct CountedArg {
  explicit CountedArg(int* count) : refs(count) { ++*refs; }
  CountedArg(const CountedArg& other) : refs(other.refs) { ++*refs; }
  CountedArg& operator=(const CountedArg&) = delete;
  ~CountedArg() { --*refs; }
  int* refs;
};
void TakeCountedAndText(CRenderCommandQueue& queue, const CountedArg&) { g_texts.push_back(queue.ReadString()); }

// The record of a hand-written command holds its counted arguments from the builder on; when a
// later piece is refused and the Kick drops the command, those references must go back too, or
// the object they count never dies.
TEST_F(RingRefusalTest, ADroppedCommandGivesBackTheReferencesItsRecordHeld) {
  const std::string big(100, 'x');  // over a quarter of the ring
  int refs = 0;
  {
    CountedArg held(&refs);
    ASSERT_TRUE(ring_.PostCall(&TakeCountedAndText, held));
    EXPECT_EQ(refs, 2);
    EXPECT_EQ(ring_.QueueString(big.c_str()), nullptr);
    EXPECT_FALSE(ring_.Kick());
    EXPECT_EQ(refs, 1) << "the dropped record kept its reference";

    // The ring goes on as before, and a command that is published gives its reference back
    // after its routine.
    ASSERT_TRUE(ring_.PostCall(&TakeCountedAndText, held));
    ASSERT_NE(ring_.QueueString("kept"), nullptr);
    ASSERT_TRUE(ring_.Kick());
    EXPECT_EQ(refs, 2);
    Drain();
    EXPECT_EQ(refs, 1);
  }
  EXPECT_EQ(refs, 0);
  EXPECT_EQ(g_texts, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace qv
