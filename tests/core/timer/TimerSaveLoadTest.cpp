/*
 * Checks that a timer list survives a save and load bit for bit, and that a damaged save leaves
 * the target list unchanged. A save is a count, fixed-size records, and then for each timer a
 * child count with the children's ids; numbers are little-endian. The fixture builds one valid
 * save, and the failure tests patch bytes in it, replace its child lists or cut it short. Timers
 * of two lists are compared by position, since their addresses differ. The top-level ring is not
 * part of this save; its ids are written and read by separate calls, tested at the end.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/timer/EngineTimer.h"
#include "tests/core/timer/TimerTestSupport.h"

namespace qv {
namespace {

using timer_test::ListReleaser;
using timer_test::LoadBytes;
using timer_test::SaveBytes;
using timer_test::SizelessStreamIn;
using Bytes = std::vector<uint8_t>;

constexpr size_t kRecord = CEngineTimer::kSavedSize;

// Overwrites four bytes, lowest first: 0x01020304 becomes 4, 3, 2, 1. The vector must already
// reach at + 4.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  // The cast comes before the shift, because a byte of 0x80 or more promoted to int would not fit
  // after a shift by 24.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

void AppendU32(Bytes& bytes, uint32_t value) {
  // PutU32 does not grow the vector, so the room is made first and then filled.
  bytes.resize(bytes.size() + 4);
  PutU32(bytes, bytes.size() - 4, value);
}

// The pointers come in list order and carry no reference, so they must not be used after their
// timers are released.
std::vector<CEngineTimer*> Timers(const CTimerList& list) {
  std::vector<CEngineTimer*> out;
  for (CEngineTimer* t = list.First(); t != nullptr; t = list.Next(*t)) out.push_back(t);
  return out;
}

// Turns a pointer into a position that can be compared between lists. A null pointer or a timer
// from elsewhere gives -1.
int IndexOf(const std::vector<CEngineTimer*>& timers, const CEngineTimer* timer) {
  for (size_t i = 0; i < timers.size(); ++i) {
    if (timers[i] == timer) return static_cast<int>(i);
  }
  return -1;
}

// Every saved field, bit for bit, and the place in the tree.
void ExpectSameTimers(const CTimerList& expected, const CTimerList& actual) {
  const std::vector<CEngineTimer*> a = Timers(expected);
  const std::vector<CEngineTimer*> b = Timers(actual);
  // Ends the comparison on a mismatch, since the loop uses one index for both vectors.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i]->GetId(), b[i]->GetId());
    EXPECT_EQ(a[i]->GetFrameMs(), b[i]->GetFrameMs());
    // Compared as bits, because == treats 0.0 and -0.0 as equal and a NaN as different from
    // itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(a[i]->GetFrameSeconds()),
              std::bit_cast<uint32_t>(b[i]->GetFrameSeconds()));
    EXPECT_EQ(a[i]->GetTotalMs(), b[i]->GetTotalMs());
    EXPECT_EQ(std::bit_cast<uint64_t>(a[i]->GetTotalSeconds()),
              std::bit_cast<uint64_t>(b[i]->GetTotalSeconds()));
    EXPECT_EQ(std::bit_cast<uint64_t>(a[i]->GetFraction()), std::bit_cast<uint64_t>(b[i]->GetFraction()));
    EXPECT_EQ(a[i]->GetScaleNumerator(), b[i]->GetScaleNumerator());
    EXPECT_EQ(a[i]->GetScaleDenominator(), b[i]->GetScaleDenominator());
    EXPECT_EQ(a[i]->GetMinFrameMs(), b[i]->GetMinFrameMs());
    EXPECT_EQ(a[i]->GetMaxFrameMs(), b[i]->GetMaxFrameMs());
    EXPECT_EQ(a[i]->GetPausedByte(), b[i]->GetPausedByte());
    // Timers without a parent give -1 on both sides and so match.
    EXPECT_EQ(IndexOf(a, a[i]->Parent()), IndexOf(b, b[i]->Parent()));
    // Children are collected in ring order, so a load that restores the right children in another
    // order fails as well.
    std::vector<int> childrenA, childrenB;
    for (CEngineTimer* c = a[i]->Children().First(); c; c = a[i]->Children().Next(*c))
      childrenA.push_back(IndexOf(a, c));
    for (CEngineTimer* c = b[i]->Children().First(); c; c = b[i]->Children().Next(*c))
      childrenB.push_back(IndexOf(b, c));
    EXPECT_EQ(childrenA, childrenB);
  }
}

// A drives B and C; B drives D and E; F hangs nowhere. Every timer has its own scale, limits and
// pause flag, and the clock has run so that fractions and totals differ.
class TimerSaveLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) {
      t[i] = source.CreateTimer();
      ASSERT_NE(t[i], nullptr);
    }
    ASSERT_TRUE(CTimerList::Link(game.TopLevel(), *t[0]));
    ASSERT_TRUE(t[0]->AddChild(*t[2]));
    ASSERT_TRUE(t[0]->AddChild(*t[1]));  // at the front: A's children are B, C
    ASSERT_TRUE(t[1]->AddChild(*t[4]));
    // D is added after E for the same reason, so B's children are D, E.
    ASSERT_TRUE(t[1]->AddChild(*t[3]));
    t[0]->SetScale(3, 4);
    t[1]->SetScale(7, 3);
    t[1]->SetFrameLimits(2, 40);
    t[2]->SetPaused(true);
    t[2]->SetFrameLimits(1, 9);
    t[3]->SetScale(1, 3);
    t[4]->SetFrameLimits(0, 5);
    t[5]->SetScale(2, 1);
    game.Init(1000);
    // From the start at 1000 these are steps of 16, 17, 16 and 151 ms.
    for (uint32_t now : {1016u, 1033u, 1049u, 1200u}) game.Update(now);
    // F hangs in no ring, so the clock does not reach it; it is advanced by hand.
    t[5]->Update(7.25);
    valid = SaveBytes(source);
    // 4 bytes of count, six records, six child counts of 4 bytes, and four child ids of 4 bytes
    // for B, C, D and E.
    ASSERT_EQ(valid.size(), 4 + 6 * kRecord + 6 * 4 + 4 * 4);
  }

  // The valid save with the child lists replaced.
  Bytes WithChildren(const std::vector<std::vector<uint32_t>>& children) const {
    // Keeps the count and the records and drops the old child lists. The argument needs one inner
    // list for each of the six timers, in record order, with an empty list for a timer without
    // children.
    Bytes bytes(valid.begin(), valid.begin() + 4 + 6 * kRecord);
    for (const std::vector<uint32_t>& list : children) {
      AppendU32(bytes, static_cast<uint32_t>(list.size()));
      for (uint32_t id : list) AppendU32(bytes, id);
    }
    return bytes;
  }

  CTimerList source;
  ListReleaser sourceReleaser{source};
  CGameTimer game;
  CEngineTimer* t[6] = {};
  Bytes valid;
};

TEST_F(TimerSaveLoadTest, ATreeSavesAndLoadsIdentically) {
  // The layout: count, then records field by field, little-endian.
  EXPECT_EQ(GetU32(valid, 0), 6u);
  const size_t b = 4 + kRecord;  // B's record
  // B was created second, so its id is 1. The offsets below are places within its record: frame
  // time at 4, total at 12, scale at 32 and 36, limits at 40 and 44.
  EXPECT_EQ(GetU32(valid, b + 0), 1u);
  EXPECT_EQ(GetU32(valid, b + 4), t[1]->GetFrameMs());
  EXPECT_EQ(GetU32(valid, b + 12), t[1]->GetTotalMs());
  EXPECT_EQ(GetU32(valid, b + 32), 7u);
  EXPECT_EQ(GetU32(valid, b + 36), 3u);
  EXPECT_EQ(GetU32(valid, b + 40), 2u);
  EXPECT_EQ(GetU32(valid, b + 44), 40u);
  // The pause flag is a single byte, so it is read directly and not with GetU32.
  EXPECT_EQ(valid[4 + 2 * kRecord + 48], 1u);  // C is paused
  const size_t childSection = 4 + 6 * kRecord;
  // The child section opens with A's list: a count of 2, then the ids 1 and 2 for B and C.
  EXPECT_EQ(GetU32(valid, childSection), 2u);
  EXPECT_EQ(GetU32(valid, childSection + 4), 1u);
  EXPECT_EQ(GetU32(valid, childSection + 8), 2u);

  CTimerList loaded;
  ListReleaser loadedReleaser{loaded};
  ASSERT_TRUE(LoadBytes(loaded, valid));
  ExpectSameTimers(source, loaded);
  // The one reference is the list's. Parent and child links add none, so timers deep in the tree
  // also have a count of 1.
  for (CEngineTimer* timer : Timers(loaded)) EXPECT_EQ(timer->GetRefCount(), 1u);
  EXPECT_EQ(SaveBytes(loaded), valid);
  EXPECT_EQ(loaded.FindById(4), Timers(loaded)[4]);
  EXPECT_EQ(loaded.FindById(-1), nullptr);

  // Loaded timers advance like the originals once driven.
  CGameTimer loadedGame;
  // Linking A is enough, because the loaded children already hang below it.
  ASSERT_TRUE(CTimerList::Link(loadedGame.TopLevel(), *loaded.First()));
  loadedGame.Init(0);
  // Both clocks advance by 23 ms, 0 to 23 here and 1200 to 1223 below. Equal results afterwards
  // show that the saved fractions carry on and that the absolute clock value does not matter.
  loadedGame.Update(23);
  game.Update(1223);
  ExpectSameTimers(source, loaded);
}

TEST_F(TimerSaveLoadTest, LoadingReplacesTheListAndStopsAtTheTimersEnd) {
  CTimerList target;
  ListReleaser targetReleaser{target};
  CEngineTimer* kept = target.CreateTimer();
  CEngineTimer* dropped = target.CreateTimer();
  ASSERT_TRUE(kept && dropped);
  kept->AddRef();  // referenced elsewhere: it survives the load
  kept->SetId(0);
  const uint32_t live = CEngineTimer::LiveCount();

  Bytes bytes = valid;
  AppendU32(bytes, 0xabcdef01u);  // what a server writes after its timers
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(target.Load(*in));
  // Load must leave the stream right after the timers, so that the caller can read what follows.
  EXPECT_EQ(in->Tell(), valid.size());

  // Of the two old timers the unreferenced one is gone and the other still lives; six loaded ones
  // are new.
  EXPECT_EQ(CEngineTimer::LiveCount(), live - 1 + 6);
  std::vector<CEngineTimer*> timers = Timers(target);
  // The surviving timer stays in the list, ahead of the six loaded ones.
  ASSERT_EQ(timers.size(), 7u);
  EXPECT_EQ(timers[0], kept);
  // Load gave up one of the two references.
  EXPECT_EQ(kept->GetRefCount(), 1u);
  EXPECT_EQ(kept->GetId(), -1);  // its old number no longer names it
  EXPECT_EQ(target.FindById(0), timers[1]);
}

TEST_F(TimerSaveLoadTest, BadSavesFailAndLeaveTheListAsItWas) {
  struct BadCase {
    const char* name;
    std::function<Bytes()> make;
  };
  auto patched = [this](size_t at, uint32_t value) {
    Bytes bytes = valid;
    PutU32(bytes, at, value);
    return bytes;
  };
  // Writes a double as two 32-bit halves, the low one first to match the little-endian layout.
  auto patchedF64 = [this](size_t at, double value) {
    Bytes bytes = valid;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    PutU32(bytes, at, static_cast<uint32_t>(bits));
    PutU32(bytes, at + 4, static_cast<uint32_t>(bits >> 32));
    return bytes;
  };
  // C's record. Within it the id is at 0, the total seconds at 16, the fraction at 24 and the
  // scale at 32 and 36.
  const size_t record2 = 4 + 2 * kRecord;
  // Each case breaks one rule in an otherwise valid save. With the count raised to 7, for example,
  // just the 40 bytes of child lists follow the sixth record, too few for a seventh, whose pause
  // byte alone sits at offset 48.
  const BadCase cases[] = {
      {"a child id that names no timer",
       [&] {
         return WithChildren({{1, 77}, {3, 4}, {}, {}, {}, {}});
       }},
      {"a child id of -1",
       [&] {
         return WithChildren({{1, 0xffffffffu}, {3, 4}, {}, {}, {}, {}});
       }},
      {"a child under two parents",
       [&] {
         return WithChildren({{1, 2}, {3, 4}, {3}, {}, {}, {}});
       }},
      {"a child listed twice",
       [&] {
         return WithChildren({{1, 1}, {3, 4}, {}, {}, {}, {}});
       }},
      {"a timer as its own child",
       [&] {
         return WithChildren({{0}, {}, {}, {}, {}, {}});
       }},
      {"two timers as each other's child",
       [&] {
         return WithChildren({{}, {2}, {1}, {}, {}, {}});
       }},
      {"a loop with no top",
       [&] {
         // 0 leads to 1, 1 to 2 and 2 back to 0. Each of the three has exactly one parent, so a
         // check for duplicate parents does not find this; the loop itself must be detected.
         return WithChildren({{1}, {2}, {0}, {}, {}, {}});
       }},
      {"two records with one id", [&] { return patched(record2, 1); }},
      {"a hostile count", [&] { return patched(0, 0xffffffffu); }},
      {"one record more than the bytes hold", [&] { return patched(0, 7); }},
      {"a denominator of 0", [&] { return patched(record2 + 36, 0); }},
      {"a numerator above 0xffff", [&] { return patched(record2 + 32, 0x10000); }},
      {"a fraction that is not a number",
       [&] { return patchedF64(record2 + 24, std::numeric_limits<double>::quiet_NaN()); }},
      {"infinite total seconds", [&] { return patchedF64(record2 + 16, HUGE_VAL); }},
      {"a huge child count", [&] { return patched(4 + 6 * kRecord, 0xfffffff0u); }},
  };

  // The target holds two linked timers with their own ids and scale, so that a load which changes
  // something before it fails can be noticed.
  CTimerList target;
  ListReleaser targetReleaser{target};
  CEngineTimer* first = target.CreateTimer();
  CEngineTimer* second = target.CreateTimer();
  ASSERT_TRUE(first && second);
  first->SetScale(5, 7);
  ASSERT_TRUE(first->AddChild(*second));
  first->SetId(0);
  second->SetId(1);
  const uint32_t live = CEngineTimer::LiveCount();
  auto expectUntouched = [&] {
    // An equal live count shows that timers created during the failed load were released again.
    EXPECT_EQ(CEngineTimer::LiveCount(), live);
    ASSERT_EQ(Timers(target), (std::vector<CEngineTimer*>{first, second}));
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(first->GetId(), 0);
    EXPECT_EQ(second->Parent(), first);
    EXPECT_EQ(first->GetScaleNumerator(), 5u);
  };

  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(LoadBytes(target, c.make()));
    expectUntouched();
  }
  // Tries every proper prefix of the save, from no bytes to one byte short. The full length is
  // left out because it loads.
  for (size_t length = 0; length < valid.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(LoadBytes(target, Bytes(valid.begin(), valid.begin() + length)));
    expectUntouched();
  }
}

TEST_F(TimerSaveLoadTest, AStreamOfUnknownSizeCapsTheCount) {
  CTimerList target;
  ListReleaser targetReleaser{target};
  // This stream does not tell its size, so the count cannot be checked against the remaining bytes
  // and a fixed cap takes over.
  SizelessStreamIn whole(valid);
  ASSERT_TRUE(target.Load(whole));
  ExpectSameTimers(source, target);

  const uint32_t live = CEngineTimer::LiveCount();
  Bytes hostile = valid;
  PutU32(hostile, 0, CTimerList::kMaxLoadCountUnknownSize + 1);
  SizelessStreamIn capped(hostile);
  EXPECT_FALSE(target.Load(capped));
  EXPECT_EQ(CEngineTimer::LiveCount(), live);
  // The four bytes are the count itself.
  EXPECT_EQ(capped.Tell(), 4u);  // refused before any record was read

  PutU32(hostile, 0, 7);  // within the cap: fails at the end of the bytes
  SizelessStreamIn truncated(hostile);
  EXPECT_FALSE(target.Load(truncated));
  EXPECT_EQ(CEngineTimer::LiveCount(), live);
  EXPECT_EQ(target.Count(), 6u);
}

TEST(TimerIdTest, AReferenceIsItsIdOrAllOnes) {
  uint8_t buffer[8] = {};
  StreamOutPtr out(CreateMemoryOutStream(buffer, sizeof buffer));
  CTimerList list;
  ListReleaser releaser{list};
  CEngineTimer* timer = list.CreateTimer();
  ASSERT_NE(timer, nullptr);
  // Four different bytes, so that the order in which they are written shows.
  timer->SetId(0x01020304);
  ASSERT_TRUE(WriteTimerId(*out, timer));
  // A null timer is written as four 0xff bytes, the bit pattern of -1.
  ASSERT_TRUE(WriteTimerId(*out, nullptr));
  const uint8_t expected[8] = {4, 3, 2, 1, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
  EXPECT_FALSE(WriteTimerId(*out, timer));  // the buffer is full
}

// The top-level ids name the list's own timers in ring order; a timer of another list linked into
// the ring is left out (its id would name some other timer here). Read back, the timers named
// join a ring without an owner in that order and the others stay where they were.
TEST(TimerTopLevelTest, IdsNameTheListsOwnTimersInRingOrderAndComeBackSo) {
  CTimerList list, other;
  ListReleaser releaser{list}, otherReleaser{other};
  CEngineTimer* timers[3] = {list.CreateTimer(), list.CreateTimer(), list.CreateTimer()};
  CEngineTimer* foreign = other.CreateTimer();
  CTimerRing ring;
  // Link puts a timer at the front, so the ring reads timers[2], foreign, timers[0].
  for (CEngineTimer* t : {timers[0], foreign, timers[2]}) ASSERT_TRUE(CTimerList::Link(ring, *t));
  Bytes bytes(64);
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  // Called for its side effect: saving gives the timers their ids, which SaveTopLevelIds then
  // writes, so it has to come first.
  ASSERT_FALSE(SaveBytes(list).empty());  // numbers the list 0, 1, 2
  ASSERT_TRUE(list.SaveTopLevelIds(*out, ring));
  bytes.resize(out->Tell());
  // A count of 2, then the ids 2 and 0. The foreign timer is missing from the count as well.
  EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));

  CTimerRing restored;
  // The timers must be free before they are named again, since LoadTopLevelIds refuses one that is
  // still attached.
  for (CEngineTimer* t : {timers[0], timers[2]}) t->Detach();
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(list.LoadTopLevelIds(*in, restored));
  ASSERT_EQ(restored.First(), timers[2]);
  EXPECT_EQ(restored.Next(*timers[2]), timers[0]);
  EXPECT_EQ(restored.Count(), 2u);
  EXPECT_FALSE(timers[1]->IsAttached());

  // Named again while they hang in the ring, or into a timer's children: refused, nothing linked.
  CTimerRing again;
  // A fresh stream over the same bytes, because the first one has been read to its end.
  StreamInPtr twice(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_FALSE(list.LoadTopLevelIds(*twice, again));
  EXPECT_TRUE(again.IsEmpty());
  // Frees the timers again, so that the refusal below comes from the target ring having an owner
  // and not from attached timers.
  restored.DetachAll();
  StreamInPtr owned(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_FALSE(list.LoadTopLevelIds(*owned, timers[1]->Children()));
  EXPECT_TRUE(timers[1]->Children().IsEmpty());
}

}  // namespace
}  // namespace qv
