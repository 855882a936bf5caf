// The tracker's 43-byte saved state: its exact layout, bit-exact round trips, and how a loaded
// state from outside is fitted to the animations it names.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/stream/MemoryStreamOut.h"
#include "tests/animation/tracker/TrackerTestSupport.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the saved state of a tracker from both sides: what Save writes is compared with bytes
// built by hand, and what Load accepts is given as such bytes, including values out of range. Save
// and Load wrap the memory streams, and StateBytes writes the fields in stored order, so the
// layout is spelled out here independently of the engine. The later tests feed saved bytes into
// other trackers and compare them by saving again, which covers each stored field at once.
class TrackerStateTest : public test::TrackerFixture {};

Bytes Save(const AnimationTracker& tracker) {
  // The 8 spare bytes let a state that has grown be written in full and then show up as a wrong
  // size. The filler is cut off at the stream's position.
  Bytes bytes(AnimationTracker::kStateBytes + 8, 0xcd);
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  EXPECT_TRUE(tracker.Save(*out));
  bytes.resize(out->Tell());
  return bytes;
}

bool Load(AnimationTracker& tracker, const Bytes& bytes) {
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return tracker.Load(*in);
}

// The stored form written out by hand, little-endian.
class StateBytes {
 public:
  StateBytes& U8(uint8_t v) { return Put(v, 1); }
  StateBytes& U16(uint16_t v) { return Put(v, 2); }
  StateBytes& U32(uint32_t v) { return Put(v, 4); }
  // Copies the bit pattern, so NaN and infinity reach the stream unchanged.
  StateBytes& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Put(bits, 4);
  }
  Bytes bytes;

 private:
  StateBytes& Put(uint32_t v, int n) {
    // Lowest byte first by shifting, whatever the byte order of the machine: 7 in four bytes
    // becomes 07 00 00 00.
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
};

// One byte of flags, two of transition and ten fields of four bytes make the 43. The transition
// 0xffff means that no fade is running, and the fraction is 7 / 100 on the way to key 1. The
// closing 1.0 is the remainder in unscaled time: half a scaled millisecond at rate 0.5.
TEST_F(TrackerStateTest, SavedStateHasTheStoredLayout) {
  auto tracker = Play("Walk", true);
  tracker->SetRate(0.5f);
  tracker->SetWeight(0.75f);
  tracker->SetBoneMask(1);
  tracker->Update(15, nullptr);  // 7 ms and half a scaled millisecond over
  const uint32_t walk = Id("Walk");
  StateBytes expected;
  expected.U8(0x03).U16(0xffff).F32(0.5f).U32(7).F32(0.75f).U32(1).F32(7.0f / 100.0f);
  expected.U32(walk).U32(0).U32(walk).U32(1).F32(1.0f);
  EXPECT_EQ(Save(*tracker), expected.bytes);
}

TEST_F(TrackerStateTest, SaveLoadSaveIsBitExact) {
  struct Case {
    const char* name;
    // Receives Wave's id as an argument, because a lambda that captures nothing cannot reach the
    // fixture.
    void (*prepare)(AnimationTracker&, uint32_t waveId);
  } cases[] = {
      {"rate remainder", [](AnimationTracker& t, uint32_t) { t.SetRate(0.3f); t.Update(1234, nullptr); }},
      {"mid cross-fade",
       [](AnimationTracker& t, uint32_t wave) { t.Advance(120, nullptr); t.BeginAnimation(wave, true); t.Advance(17, nullptr); }},
      {"one-shot past the end", [](AnimationTracker& t, uint32_t) { t.SetLooping(false); t.Advance(5000, nullptr); }},
      {"backward seek", [](AnimationTracker& t, uint32_t) { t.SeekTo(333, nullptr); t.SeekTo(42, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Play("Walk", true);
    c.prepare(*source, Id("Wave"));
    const Bytes saved = Save(*source);
    ASSERT_EQ(saved.size(), AnimationTracker::kStateBytes);
    AnimationTracker loaded;
    ASSERT_TRUE(Load(loaded, saved));
    EXPECT_EQ(Save(loaded), saved);
    EXPECT_EQ(loaded.Flags(), source->Flags());
    // Compares bytes because == on floats would take -0 for 0 and would reject equal NaNs.
    EXPECT_EQ(std::memcmp(&loaded.Cursor(), &source->Cursor(), sizeof(KeyCursor)), 0);
    EXPECT_EQ(loaded.Time(), source->Time());
    EXPECT_EQ(std::memcmp(&loaded.Cursor().fraction, &source->Cursor().fraction, 4), 0);
    const float a = loaded.Remainder(), b = source->Remainder();
    EXPECT_EQ(std::memcmp(&a, &b, 4), 0);
  }
}

TEST_F(TrackerStateTest, LoadedStateIsFittedToItsAnimations) {
  // The defaults describe a valid moment in Walk: 175 ms is halfway between key 1 at 100 and key 2
  // at 250. A case spoils one or two fields, and its expected values start from the same defaults,
  // so the untouched fields must come through unchanged.
  struct Fields {
    uint8_t flags = 0x03;
    uint16_t transition = 0xffff;
    float rate = 1.5f;
    uint32_t time = 175;
    float weight = 0.5f;
    int32_t mask = 1;
    float fraction = 0.5f;
    uint32_t previousId = 0, previousKey = 1, id = 0, nextKey = 2;
    float remainder = 0.25f;
  };
  struct Case {
    const char* name;
    void (*spoil)(Fields&, uint32_t waveId);
    Fields expected;  // ids 0 stand for Walk
  };
  // The replacement depends on the kind of error. A NaN rate becomes 1 but a negative one 0, a
  // fraction of 7 is held at 1 but a NaN becomes 0, and key indexes are held at 3, Walk's last
  // key. A mask out of range becomes -1, not the nearest mask.
  const Case cases[] = {
      {"valid stays", [](Fields&, uint32_t) {}, {}},
      {"locked bit cleared", [](Fields& f, uint32_t) { f.flags = 0x23; }, {}},
      {"NaN rate", [](Fields& f, uint32_t) { f.rate = std::numeric_limits<float>::quiet_NaN(); },
       {.rate = 1.0f}},
      {"negative rate", [](Fields& f, uint32_t) { f.rate = -3.0f; }, {.rate = 0.0f}},
      {"infinite weight", [](Fields& f, uint32_t) { f.weight = std::numeric_limits<float>::infinity(); },
       {.weight = 1.0f}},
      {"NaN fraction", [](Fields& f, uint32_t) { f.fraction = std::numeric_limits<float>::quiet_NaN(); },
       {.fraction = 0.0f}},
      {"fraction above 1", [](Fields& f, uint32_t) { f.fraction = 7.0f; }, {.fraction = 1.0f}},
      {"NaN remainder", [](Fields& f, uint32_t) { f.remainder = std::numeric_limits<float>::quiet_NaN(); },
       {.remainder = 0.0f}},
      {"key indexes past the keys", [](Fields& f, uint32_t) { f.previousKey = 1000; f.nextKey = 0xffffffff; },
       {.previousKey = 3, .nextKey = 3}},
      {"mask past the masks", [](Fields& f, uint32_t) { f.mask = 2; }, {.mask = -1}},
      {"mask below none", [](Fields& f, uint32_t) { f.mask = -7; }, {.mask = -1}},
      {"previous animation without a cross-fade", [](Fields& f, uint32_t wave) { f.previousId = wave; }, {}},
  };
  const uint32_t walk = Id("Walk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fields f;
    // Both ids are Walk, as they are without a fade. They are set before spoil runs, so that a
    // case can replace one of them.
    f.previousId = f.id = walk;
    c.spoil(f, Id("Wave"));
    StateBytes stored;
    stored.U8(f.flags).U16(f.transition).F32(f.rate).U32(f.time).F32(f.weight).U32(static_cast<uint32_t>(f.mask));
    stored.F32(f.fraction).U32(f.previousId).U32(f.previousKey).U32(f.id).U32(f.nextKey).F32(f.remainder);
    auto tracker = Play("Walk", true);
    ASSERT_TRUE(Load(*tracker, stored.bytes));
    const Fields& e = c.expected;
    EXPECT_EQ(tracker->Flags(), e.flags);
    EXPECT_EQ(tracker->Rate(), e.rate);
    EXPECT_EQ(tracker->Weight(), e.weight);
    EXPECT_EQ(tracker->BoneMask(), e.mask);
    EXPECT_EQ(tracker->Cursor().fraction, e.fraction);
    EXPECT_EQ(tracker->Remainder(), e.remainder);
    EXPECT_EQ(tracker->Cursor().previousAnimationId, walk);
    EXPECT_EQ(tracker->Cursor().previousKey, e.previousKey);
    EXPECT_EQ(tracker->Cursor().nextKey, e.nextKey);
    EXPECT_EQ(tracker->Time(), e.time);
    // And it moves on from there.
    tracker->Update(30, nullptr);
    EXPECT_TRUE(std::isfinite(tracker->Cursor().fraction));
  }

  // An animation that does not resolve cannot bound the mask from above, but nothing is below none.
  StateBytes unresolved;
  // The mask has its top bit set and is therefore negative as a signed number, which can be
  // corrected without knowing the animation.
  unresolved.U8(0x03).U16(0xffff).F32(1.0f).U32(0).F32(1.0f).U32(0xff088000u).F32(0.0f);
  unresolved.U32(0x1234567).U32(0).U32(0x1234567).U32(0).F32(0.0f);
  AnimationTracker tracker;
  ASSERT_TRUE(Load(tracker, unresolved.bytes));
  EXPECT_FALSE(tracker.IsResolved());
  EXPECT_EQ(tracker.BoneMask(), AnimationTracker::kNoBoneMask);
}

TEST_F(TrackerStateTest, AShortStateIsRefusedAndChangesNothing) {
  auto tracker = Play("Walk", true);
  tracker->Advance(175, nullptr);
  const Bytes before = Save(*tracker);
  Bytes other = before;
  // Byte 7 is the lowest byte of the time, after 1 byte of flags, 2 of transition and 4 of rate.
  // The 175 becomes 99 while one byte is missing at the end, so a Load that stored fields as it
  // read them would be caught by the comparison.
  other[7] = 99;  // another time
  other.pop_back();
  EXPECT_FALSE(Load(*tracker, other));
  EXPECT_EQ(Save(*tracker), before);
}

// A replica that takes the source's saved state and then runs the same updates stays on the
// source's state bit for bit and reports the same key strings, whatever moment it took over at:
// mid cross-fade, at a wrap, past the end of a one-shot, with a rate remainder pending.
TEST_F(TrackerStateTest, AReplicaLoadedFromTheSavedStateMovesAsTheSource) {
  struct Case {
    const char* name;
    const char* animation;
    bool looping;
    float rate;
    uint32_t fadeAtTick;  // the tick at which the source cross-fades to Wave (past the end: never)
  } cases[] = {
      {"looping walk", "Walk", true, 1.0f, 99},
      {"slow walk into a cross-fade", "Walk", true, 0.37f, 3},
      {"fast one-shot past its end", "Walk", false, 2.9f, 99},
      {"blink wrapping every tick", "Blink", true, 1.3f, 5},
  };
  // Uneven steps, with a 0 and two long ones. At rate 0.37 the fade begun at tick 3 ends inside
  // the 160 ms step, as 7 + 16 + 160 scale to about 67 of its 50 ms.
  const uint32_t steps[] = {16, 17, 33, 7, 16, 160, 1, 0, 45, 16, 16, 300, 16};
  for (const Case& c : cases) {
    auto source = Play(c.animation, c.looping);
    source->SetRate(c.rate);
    for (uint32_t tick = 0; tick < std::size(steps); ++tick) {
      SCOPED_TRACE(testing::Message() << c.name << " tick " << tick);
      // Begun before the state is saved, so the replica takes over at the very start of the fade.
      if (tick == c.fadeAtTick) source->BeginAnimation(Id("Wave"), true);
      // A new replica on each tick makes each tick a takeover, and no replica lives on from an
      // earlier one.
      AnimationTracker replica;
      // The tracker id is not part of the saved state, so it has to be handed over separately.
      replica.SetTrackerId(source->TrackerId());
      ASSERT_TRUE(Load(replica, Save(*source)));
      test::KeyStringLog sourceLog, replicaLog;
      const bool sourceMoved = source->Update(steps[tick], &sourceLog);
      const bool replicaMoved = replica.Update(steps[tick], &replicaLog);
      EXPECT_EQ(replicaMoved, sourceMoved);
      EXPECT_EQ(Save(replica), Save(*source));
      EXPECT_EQ(replicaLog.strings, sourceLog.strings);
      // Not saved either, but equal all the same, since it counts only the wraps of the update
      // just made.
      EXPECT_EQ(replica.WrapCount(), source->WrapCount());
      EXPECT_EQ(replica.TransitionAtUpdate(), source->TransitionAtUpdate());
    }
  }
}

}  // namespace
}  // namespace qv
