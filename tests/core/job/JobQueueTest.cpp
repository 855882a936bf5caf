// Single-thread behaviour of the ring: sizes, wrap-around, the full and empty boundaries, and the
// wrap of the free-running positions themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/job/JobSystem.h"

namespace qv {
namespace {

constexpr uint32_t kSlot = JobQueue::kSlotSize;

uint64_t PositionSpan(uint32_t slots) { return JobQueue::PositionSpan(slots); }

// A ring over its own buffer plus what it should hold: records pushed and not yet popped.
class RingUnderTest {
 public:
  // The last byte of buffer_, at index slots * 16, lies outside the size given to Init. It keeps
  // its 0xEE unless a push writes too far.
  RingUnderTest(uint32_t slots, uint64_t firstPosition)
      : buffer_(size_t{slots} * kSlot + 1, 0xEE) {  // one guard byte past the ring
    EXPECT_TRUE(queue_.Init(nullptr, buffer_.data(), size_t{slots} * kSlot, firstPosition));
  }

  bool Push(uint32_t size) {
    // Holds at least four bytes so that the size word fits even for the sizes 0 to 3 that the
    // scripts expect to be refused; the resize below then cuts the record to its real length.
    std::vector<uint8_t> record(std::max<size_t>(size, sizeof size));
    for (uint32_t i = 0; i < size; ++i) record[i] = static_cast<uint8_t>(next_ * 31 + i);
    std::memcpy(record.data(), &size, sizeof size);
    record.resize(size);
    // Advances on refused pushes too, so the next attempt gets a different fill pattern and a
    // leftover of the refused record would not match it.
    ++next_;
    const bool accepted = queue_.Push(record.data(), 1, size);
    // Only accepted records enter the model. A refused push that still left something in the ring
    // shows up at a later Pop as a wrong or surplus record.
    if (accepted) expected_.push_back(record);
    return accepted;
  }

  // The popped record's size (0: empty), checked against the oldest record pushed.
  uint32_t Pop() {
    // Room for the largest record the ring can hold plus 16 bytes, so the byte just after the
    // record exists and can be checked for 0xCD.
    std::vector<uint8_t> out(queue_.GetCapacity() * kSlot + 16, 0xCD);
    const uint32_t size = queue_.TryPop(out.data(), static_cast<uint32_t>(out.size()));
    if (size == 0) {
      EXPECT_TRUE(expected_.empty()) << "the ring looks empty while holding " << expected_.size()
                                     << " records";
      return 0;
    }
    if (expected_.empty()) {
      ADD_FAILURE() << "popped a record of " << size << " bytes from an empty ring";
      return size;
    }
    // A copy, because pop_front destroys the element that front() refers to.
    const std::vector<uint8_t> want = expected_.front();
    expected_.pop_front();
    EXPECT_EQ(size, want.size());
    EXPECT_EQ(0, std::memcmp(out.data(), want.data(), want.size())) << "record of " << size << " bytes";
    EXPECT_EQ(out[want.size()], 0xCD) << "copied past the record";
    return size;
  }

  JobQueue& Queue() { return queue_; }
  const std::vector<uint8_t>& Buffer() const { return buffer_; }

 private:
  // queue_ works on this vector's storage, so it must not be resized or reallocated after Init.
  std::vector<uint8_t> buffer_;
  JobQueue queue_;
  std::deque<std::vector<uint8_t>> expected_;
  uint32_t next_ = 0;
};

struct Script {
  const char* what;
  uint32_t slots;
  uint64_t firstPosition;  // FromEnd(n): n positions before the end of the span
  // "+S" push of S bytes accepted, "!S" refused, "-S" pop of S bytes, "-" pop finds nothing.
  const char* steps;
};

// Marks a position as counted from the end. FromEnd(3) is stored as 2^62 + 3 and the test turns it
// into span - 3, so the table needs no span for each slot count.
constexpr uint64_t kFromEndMark = uint64_t{1} << 62;  // beyond any span
constexpr uint64_t FromEnd(uint64_t back) { return kFromEndMark + back; }

// Steps count in slots of 16 bytes, rounded up. In the second script 4, 16, 17 and 33 bytes take 1
// + 1 + 2 + 3 = 7 of 8 slots, so 17 more bytes (2 slots) are refused, 16 fit exactly, and then
// even 4 are refused.
const Script kScripts[] = {
    {"an empty ring pops nothing", 8, 0, "- - +4 -4 -"},
    {"sizes round up to whole slots", 8, 0, "+4 +16 +17 +33 !17 +16 !4 -4 -16 -17 -33 -16 -"},
    {"one record fills the ring exactly and the full ring is not empty", 8, 0, "+128 !4 -128 - +128 -128 -"},
    {"several records fill the ring exactly; the next push is refused", 8, 3,
     "+48 +48 +32 !16 -48 +48 !4 -48 -32 -48 -"},
    {"a record that starts in the last slot wraps to slot 0", 8, 0, "+112 -112 +20 !112 +96 !4 -20 -96 -"},
    {"a record larger than the ring is refused", 8, 0, "!129 !4096 +128 -128"},
    {"a record smaller than its size word is refused", 8, 0, "!0 !3 -"},
    {"the free-running positions wrap their span", 8, FromEnd(3),
     "+48 +48 +32 !16 -48 -48 +48 +16 -32 -48 -16 -"},
    {"a slot count that is not a power of two", 6, 0, "+96 !4 -96 +80 +16 !4 -80 -16 - +32 +64 -32 -64 -"},
    {"... and its positions wrap their span", 6, FromEnd(2), "+80 +16 !4 -80 +48 +16 -16 -48 -16 -"},
    {"the largest ring", JobQueue::kMaxSlots, FromEnd(1), "+1048576 !4 -1048576 +4 +16 -4 -16 -"},
    {"a ring of one slot", 1, 0, "- +16 !4 -16 - +4 !4 -4 - +16 -16"},
    {"... across its positions' wrap", 1, FromEnd(1), "+4 !4 -4 - +16 !16 -16 - +8 -8 -"},
};

TEST(JobQueue, FollowsScriptedPushesAndPops) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.what);
    const uint64_t span = PositionSpan(script.slots);
    const uint64_t first = script.firstPosition >= kFromEndMark ? span - (script.firstPosition - kFromEndMark)
                                                                : script.firstPosition;
    RingUnderTest ring(script.slots, first);
    std::istringstream steps(script.steps);
    std::string step;
    while (steps >> step) {
      SCOPED_TRACE(step);
      // A lone "-" gives size 0, which is also what Pop returns for an empty ring, so both kinds
      // of pop step share one comparison.
      const uint32_t size = step.size() > 1 ? static_cast<uint32_t>(std::stoul(step.substr(1))) : 0;
      switch (step[0]) {
        case '+':
          EXPECT_TRUE(ring.Push(size));
          break;
        case '!':
          EXPECT_FALSE(ring.Push(size));
          break;
        case '-':
          EXPECT_EQ(ring.Pop(), size);
          break;
        default:
          FAIL() << "bad step";
      }
    }
    EXPECT_EQ(ring.Buffer().back(), 0xEE) << "wrote past the ring";
  }
}

TEST(JobQueue, RecordFromTheLastSlotIsSplitBetweenTheEndAndTheStart) {
  RingUnderTest ring(8, 0);
  // Pushing and popping seven slots leaves the ring empty with its next record starting in slot 7,
  // the last one.
  ASSERT_TRUE(ring.Push(7 * kSlot));
  ASSERT_EQ(ring.Pop(), 7 * kSlot);
  uint8_t record[20];
  for (uint8_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
  const uint32_t size = sizeof record;
  std::memcpy(record, &size, sizeof size);
  // Goes straight to the queue, so the model does not know this record. It must be taken with
  // TryPop as well, since ring.Pop() would report a record from an empty ring.
  ASSERT_TRUE(ring.Queue().Push(record, 0, size));
  // Bytes 0-15 sit in slot 7, bytes 16-19 at the start of slot 0.
  EXPECT_EQ(0, std::memcmp(ring.Buffer().data() + 7 * kSlot, record, 16));
  EXPECT_EQ(0, std::memcmp(ring.Buffer().data(), record + 16, 4));
  uint8_t out[32] = {};
  EXPECT_EQ(ring.Queue().TryPop(out, sizeof out), size);
  EXPECT_EQ(0, std::memcmp(out, record, size));
}

TEST(JobQueue, MatchesAModelOverLongRandomRuns) {
  // Mostly small records, now and then one of up to the whole ring, across many laps and across
  // the wrap of the positions; 192 slots spread their state words without being a power of two.
  for (const uint32_t slots : {5u, 8u, 64u, 192u}) {
    for (const uint64_t back : {uint64_t{0}, uint64_t{200}}) {
      SCOPED_TRACE(testing::Message() << slots << " slots, starting " << back << " before the span's end");
      const uint64_t span = PositionSpan(slots);
      // Starting at span - 200 makes the positions cross the end of the span early in the 20000
      // steps; the other run starts at 0.
      RingUnderTest ring(slots, back == 0 ? 0 : span - back);
      // The seed depends only on the slot count and the start, so a failing combination repeats
      // the same steps.
      std::mt19937 random(slots * 7919 + static_cast<uint32_t>(back));
      uint32_t used = 0;
      std::deque<uint32_t> sizes;
      // Pop reports mismatches with EXPECT, which does not stop the test, so the loop ends itself
      // at the first failure instead of repeating it thousands of times.
      for (int step = 0; step < 20000 && !testing::Test::HasFailure(); ++step) {
        if (random() % 2 == 0) {
          // One push in sixteen draws 4 bytes up to the whole ring, for 5 slots 4 to 80; the
          // others draw 4 to 63 bytes, which is 1 to 4 slots.
          const uint32_t size = random() % 16 == 0 ? 4 + random() % (slots * kSlot - 3) : 4 + random() % 60;
          const uint32_t need = (size + kSlot - 1) / kSlot;
          // The model counts used slots, not bytes. With 3 of 5 slots used, 32 bytes need 2 and
          // must be accepted, while 33 need 3 and must be refused.
          const bool fits = used + need <= slots;
          ASSERT_EQ(ring.Push(size), fits) << "used " << used << " of " << slots << ", size " << size;
          if (fits) {
            used += need;
            sizes.push_back(size);
          }
        } else {
          const uint32_t want = sizes.empty() ? 0 : sizes.front();
          ASSERT_EQ(ring.Pop(), want);
          if (!sizes.empty()) {
            used -= (want + kSlot - 1) / kSlot;
            sizes.pop_front();
          }
        }
      }
    }
  }
}

TEST(JobQueue, TakesARecordTooLargeForTheDestinationAndCopiesOnlyWhatFits) {
  RingUnderTest ring(8, 0);
  ASSERT_TRUE(ring.Push(48));
  ASSERT_TRUE(ring.Push(16));
  uint8_t out[24];
  std::memset(out, 0xCD, sizeof out);
  // The return value is the record's full size, 48, although only 16 bytes may be written; a
  // caller detects the cut by comparing it with its buffer size.
  EXPECT_EQ(ring.Queue().TryPop(out, 16), 48u);
  EXPECT_EQ(out[16], 0xCD);
  uint8_t next[16];
  // Getting the 16-byte record here shows that the oversized one was removed whole, with no
  // remainder left at the front.
  EXPECT_EQ(ring.Queue().TryPop(next, sizeof next), 16u);
  EXPECT_EQ(ring.Queue().TryPop(next, sizeof next), 0u);
}

TEST(JobQueue, InitRefusesBuffersWithoutAWholeSlotOrWithTooMany) {
  std::vector<uint8_t> buffer((JobQueue::kMaxSlots + 1) * kSlot);
  JobQueue queue;
  EXPECT_FALSE(queue.Init(nullptr, nullptr, 64));
  EXPECT_FALSE(queue.Init(nullptr, buffer.data(), 15));
  EXPECT_FALSE(queue.Init(nullptr, buffer.data(), buffer.size()));
  // Holds a valid size word, so the refusal below comes from the queue having no ring after three
  // failed Inits and not from the record.
  uint32_t record = 4;
  EXPECT_FALSE(queue.Push(&record, 0, 4));
  EXPECT_EQ(queue.TryPop(&record, 4), 0u);
  // A size that is not a multiple of 16 gives only the whole slots.
  ASSERT_TRUE(queue.Init(nullptr, buffer.data(), 40));
  EXPECT_EQ(queue.GetCapacity(), 2u);
}

TEST(JobQueue, PushWakesTheSemaphoreByTheWakeCountOnlyWhenAccepted) {
  JobSemaphore wake;
  uint8_t buffer[2 * kSlot];
  JobQueue queue;
  ASSERT_TRUE(queue.Init(&wake, buffer, sizeof buffer));
  uint8_t record[32] = {};
  uint32_t size = 32;
  std::memcpy(record, &size, sizeof size);
  ASSERT_TRUE(queue.Push(record, 3, size));
  EXPECT_EQ(wake.GetCount(), 3);
  // The 32-byte record fills both slots, so this push finds no room and must leave the count at 3;
  // a signal without a record would wake a consumer for nothing.
  EXPECT_FALSE(queue.Push(record, 3, size));
  EXPECT_EQ(wake.GetCount(), 3);
  // Pop takes one signal and the record.
  uint8_t out[32];
  EXPECT_EQ(queue.Pop(out, sizeof out), size);
  EXPECT_EQ(wake.GetCount(), 2);
}

}  // namespace
}  // namespace qv
