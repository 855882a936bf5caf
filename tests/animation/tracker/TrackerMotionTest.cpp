// Tracker movement on a real set: advancing with wraps and past the end, the rate-scaled update,
// cross-fades, key strings on seeks, the locked listener, positioning, IsDone, bounded updates
// and the loss of the animation.
#include <cfloat>
#include <cmath>

#include "tests/animation/tracker/TrackerTestSupport.h"

namespace qv {
namespace {

using test::KeyStringLog;
using Strings = std::vector<std::string>;

// Plays the fixture's animations through trackers and compares time, key pair, fraction, wraps and
// reported strings with values worked out by hand or by a slow reference model. Most tests run a
// table in which each case gets a fresh tracker, so no case inherits a position from the one
// before. The expected numbers rest on the key times: Walk has keys at 0, 100, 250 and 400 ms,
// Blink at 0 and 1, Single one key at 30. A change to those animations in the fixture changes the
// results here.
class TrackerMotionTest : public test::TrackerFixture {};

// Uses EXPECT rather than ASSERT, so one wrong value does not hide the others. Failures are
// reported at the lines in here, which is why the callers with tables set a SCOPED_TRACE first.
void ExpectCursor(const AnimationTracker& t, uint32_t time, uint32_t prev, uint32_t next, float fraction) {
  EXPECT_EQ(t.Time(), time);
  EXPECT_EQ(t.Cursor().previousKey, prev);
  EXPECT_EQ(t.Cursor().nextKey, next);
  EXPECT_FLOAT_EQ(t.Cursor().fraction, fraction);
}

TEST_F(TrackerMotionTest, AdvanceWrapsLoopsAndStopsOneShotsJustPastTheEnd) {
  struct Case {
    const char* name;
    const char* animation;
    bool looping;
    std::vector<uint32_t> steps;
    uint32_t time, prev, next;
    float fraction;
    // Wraps of the last step alone, not the sum over the steps: in the 100 ms case the tenth step
    // goes from 98 to 198 without a wrap, hence 0 after two laps.
    uint32_t wraps;
    Strings strings;
    bool done;
  } cases[] = {
      // Each lap is 400 ms of keys and 1 ms of wrap: 1000 = 2 × 401 + 198.
      {"two wraps in one advance", "Walk", true, {1000}, 198, 1, 2, 98.0f / 150, 2,
       {"heel", "toe", "end", "heel", "toe", "end", "heel"}, false},
      {"the same in 100 ms steps", "Walk", true, std::vector<uint32_t>(10, 100), 198, 1, 2, 98.0f / 150, 0,
       {"heel", "toe", "end", "heel", "toe", "end", "heel"}, false},
      {"one-shot onto the last key", "Walk", false, {400}, 400, 2, 3, 1.0f, 0, {"heel", "toe"}, false},
      {"one-shot one ms further", "Walk", false, {400, 1}, 401, 3, 3, 1.0f, 0, {"heel", "toe", "end"}, true},
      {"one-shot far past the end", "Walk", false, {450, 1000}, 401, 3, 3, 1.0f, 0, {"heel", "toe", "end"}, true},
      {"single key looping: one wrap per ms past it", "Single", true, {40}, 0, 0, 0, 0.0f, 10, {}, false},
      {"single key one-shot", "Single", false, {40}, 31, 0, 0, 1.0f, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tracker = Play(c.animation, c.looping);
    KeyStringLog log;
    // One log takes the strings of all steps, so a string reported twice at a step boundary, or
    // lost there, shows up. The one-shot stepped by 450 and then 1000 must report "end" once.
    for (uint32_t ms : c.steps) tracker->Advance(ms, &log);
    ExpectCursor(*tracker, c.time, c.prev, c.next, c.fraction);
    EXPECT_EQ(tracker->WrapCount(), c.wraps);
    EXPECT_EQ(log.strings, c.strings);
    EXPECT_EQ(tracker->IsDone(), c.done);
  }
}

// The remainder is kept in unscaled time. At rate 0.5, 15 ms scale to 7.5: the tracker moves 7 ms,
// and the half left over is worth 1.0 ms of input. The next 15 ms become 16, scale to 8 and bring
// the time to 15 with nothing left.
TEST_F(TrackerMotionTest, UpdateScalesByRateAndCarriesTheFractionOfAMillisecond) {
  struct Case {
    float rate;
    bool playing;
    std::vector<uint32_t> steps;
    uint32_t time;
    float remainder;
    bool lastResult;
  } cases[] = {
      {0.5f, true, {15}, 7, 1.0f, true},
      {0.5f, true, {15, 15}, 15, 0.0f, true},
      {2.0f, true, {15}, 30, 0.0f, true},
      {0.0f, true, {15}, 0, 0.0f, true},    // stands still but reports a change
      {1.0f, false, {15}, 0, 0.0f, false},  // stopped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " steps " << c.steps.size());
    auto tracker = Play("Walk", true);
    tracker->SetRate(c.rate);
    tracker->SetPlaying(c.playing);
    bool result = false;
    for (uint32_t ms : c.steps) result = tracker->Update(ms, nullptr);
    EXPECT_EQ(tracker->Time(), c.time);
    EXPECT_FLOAT_EQ(tracker->Remainder(), c.remainder);
    EXPECT_EQ(result, c.lastResult);
  }
}

// Walk has just reached key 1 after 100 ms, so that key becomes the pose the fade starts from.
// While the fade runs, the fraction is the fade's share and not a position between two keys of
// Wave.
TEST_F(TrackerMotionTest, CrossFadeMovesOnlyTheFractionThenContinuesWithTheOvershoot) {
  auto tracker = Play("Walk", true);
  tracker->Advance(100, nullptr);
  ASSERT_TRUE(tracker->BeginAnimation(Id("Wave"), true));
  EXPECT_EQ(tracker->Cursor().previousAnimationId, Id("Walk"));
  EXPECT_EQ(tracker->Cursor().previousKey, 1u);
  EXPECT_EQ(tracker->Cursor().animationId, Id("Wave"));
  EXPECT_EQ(tracker->TransitionTime(), 0);
  EXPECT_EQ(tracker->Flags() & AnimationTracker::kStartedWithoutFade, 0);

  // The fade takes 50 ms: 20 / 50 = 0.4, and the 10 ms that follow make it 30 / 50 = 0.6. Wave's
  // own time stays at 0 meanwhile.
  tracker->Advance(20, nullptr);
  EXPECT_FLOAT_EQ(tracker->Cursor().fraction, 0.4f);
  EXPECT_EQ(tracker->Time(), 0u);
  // TransitionAtUpdate speaks of the latest Update: true here in mid-fade, false for the Update
  // made after the fade has ended.
  tracker->Update(10, nullptr);
  EXPECT_TRUE(tracker->TransitionAtUpdate());
  EXPECT_FLOAT_EQ(tracker->Cursor().fraction, 0.6f);

  tracker->Advance(40, nullptr);  // 70 of 50: 20 ms into Wave
  EXPECT_EQ(tracker->TransitionTime(), AnimationTracker::kNoTransition);
  EXPECT_EQ(tracker->Cursor().previousAnimationId, Id("Wave"));
  // The key pair now belongs to Wave alone, whose second key is at 200 ms: 20 / 200 = 0.1.
  ExpectCursor(*tracker, 20, 0, 1, 0.1f);
  tracker->Update(10, nullptr);
  EXPECT_FALSE(tracker->TransitionAtUpdate());

  // No fade towards an id that does not resolve, nor for id 0.
  ASSERT_TRUE(tracker->BeginAnimation(0x1234567, true));
  EXPECT_EQ(tracker->TransitionTime(), AnimationTracker::kNoTransition);
  EXPECT_NE(tracker->Flags() & AnimationTracker::kStartedWithoutFade, 0);
  // The unresolved id is still taken as the current animation, whereas id 0 is refused with false.
  EXPECT_EQ(tracker->Cursor().previousAnimationId, 0x1234567u);
  EXPECT_FALSE(tracker->BeginAnimation(0, true));
}

// Going back reports fewer strings than going forward: from 300 to 50 "toe" comes again but "heel"
// does not, and from 401 to 0 only "end" and "toe" come again. Seeking twice to the same time
// reports nothing new. A seek onto a key starts the interval after it, so 100 gives keys 1 and 2
// at fraction 0.
TEST_F(TrackerMotionTest, SeeksReportKeyStringsForwardsAndBackwards) {
  struct Case {
    std::vector<uint32_t> seeks;
    Strings strings;
    uint32_t time, prev, next;
    float fraction;
  } cases[] = {
      {{300}, {"heel", "toe"}, 300, 2, 3, 50.0f / 150},
      {{300, 50}, {"heel", "toe", "toe"}, 50, 0, 1, 0.5f},
      {{500}, {"heel", "toe", "end"}, 401, 3, 3, 1.0f},  // beyond the end: last key time + 1
      {{500, 0}, {"heel", "toe", "end", "end", "toe"}, 0, 0, 1, 0.0f},
      {{250, 100}, {"heel", "toe"}, 100, 1, 2, 0.0f},
      {{175, 175}, {"heel"}, 175, 1, 2, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seeks " << c.seeks.size() << " first " << c.seeks[0]);
    auto tracker = Play("Walk", false);
    tracker->SetTrackerId(7);
    KeyStringLog log;
    for (uint32_t t : c.seeks) tracker->SeekTo(t, &log);
    EXPECT_EQ(log.strings, c.strings);
    // The tracker's id must arrive with each report, so that a listener shared by several trackers
    // can tell them apart.
    for (uint8_t id : log.ids) EXPECT_EQ(id, 7);
    ExpectCursor(*tracker, c.time, c.prev, c.next, c.fraction);
  }
}

// Tries to move its tracker from inside every report.
class MeddlingListener : public AnimationKeyListener {
 public:
  explicit MeddlingListener(AnimationTracker& tracker, uint32_t otherId) : tracker_(tracker), otherId_(otherId) {}
  void OnKeyString(uint8_t, const char*) override {
    // The result is sticky: one report with the tracker unlocked leaves it false for good. It
    // starts as true, so it means something only together with a call count above 0.
    lockedEveryTime = lockedEveryTime && tracker_.IsLocked();
    // Passing this listener on makes a missing lock visible: a seek or advance that did move would
    // report again and enter this method recursively.
    tracker_.SeekTo(0, this);
    tracker_.SetTime(300);
    tracker_.SetKey(2);
    tracker_.ToLastKey();
    tracker_.Rewind();
    tracker_.Reset(50, false);
    tracker_.BeginAnimation(otherId_, false);
    tracker_.SetAnimation(ComputeNameHash("Wave"), true);
    tracker_.Advance(50, this);
    tracker_.Update(50, this);
    ++calls;
  }
  bool lockedEveryTime = true;
  int calls = 0;

 private:
  // Held by reference, so the tracker has to outlive the listener.
  AnimationTracker& tracker_;
  uint32_t otherId_;
};

// Two equal trackers make the same 1000 ms advance, one with a passive log and one with the
// meddler. The plain one serves as the expected result, and its seven strings give the number of
// calls the meddler must receive.
TEST_F(TrackerMotionTest, AListenerCannotMoveItsTracker) {
  auto plain = Play("Walk", true);
  auto meddled = Play("Walk", true);
  KeyStringLog log;
  MeddlingListener meddler(*meddled, Id("Wave"));
  plain->Advance(1000, &log);
  meddled->Advance(1000, &meddler);
  EXPECT_EQ(meddler.calls, static_cast<int>(log.strings.size()));
  EXPECT_TRUE(meddler.lockedEveryTime);
  // The lock lasts only for the reports and must be gone once Advance returns, or the tracker
  // could not be moved again.
  EXPECT_FALSE(meddled->IsLocked());
  EXPECT_TRUE(meddled->Cursor() == plain->Cursor());
  EXPECT_EQ(meddled->Time(), plain->Time());
  EXPECT_EQ(meddled->WrapCount(), plain->WrapCount());
}

// SetTime and SetKey treat a key differently. SetTime(100) ends the interval before the key, keys
// 0 and 1 at fraction 1, while SetKey(1) starts the one after it, keys 1 and 2 at fraction 0.
// Values beyond the end are held at the last key, 400 ms, and not at the 401 that a one-shot
// reaches by advancing or seeking.
TEST_F(TrackerMotionTest, PositioningBySetTimeAndSetKey) {
  enum Op { kSetTime, kSetKey, kToLastKey, kToFirstKey };
  struct Case {
    const char* animation;
    Op op;
    uint32_t argument;
    uint32_t time, prev, next;
    float fraction;
  } cases[] = {
      {"Walk", kSetTime, 0, 0, 0, 0, 0.0f},     {"Walk", kSetTime, 175, 175, 1, 2, 0.5f},
      {"Walk", kSetTime, 100, 100, 0, 1, 1.0f}, {"Walk", kSetTime, 999, 400, 2, 3, 1.0f},
      {"Single", kSetTime, 50, 0, 0, 0, 0.0f},  // one key: only the reset
      {"Walk", kSetKey, 1, 100, 1, 2, 0.0f},    {"Walk", kSetKey, 9, 400, 3, 3, 0.0f},
      {"Walk", kToLastKey, 0, 400, 3, 3, 0.0f}, {"Walk", kToFirstKey, 0, 0, 0, 1, 0.0f},
      {"Single", kToLastKey, 0, 30, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animation << " op " << c.op << " " << c.argument);
    auto tracker = Play(c.animation, true);
    tracker->SetRate(0.5f);
    // 275 × 0.5 = 137.5, so Walk stands at 137 ms with a remainder of 1.0. The zero remainder
    // expected below therefore has to come from the positioning call.
    tracker->Update(275, nullptr);  // somewhere else, with a remainder
    switch (c.op) {
      case kSetTime: tracker->SetTime(c.argument); break;
      case kSetKey: tracker->SetKey(c.argument); break;
      case kToLastKey: tracker->ToLastKey(); break;
      case kToFirstKey: tracker->ToFirstKey(); break;
    }
    ExpectCursor(*tracker, c.time, c.prev, c.next, c.fraction);
    EXPECT_EQ(tracker->Remainder(), 0.0f);
    EXPECT_EQ(tracker->Cursor().previousAnimationId, tracker->Cursor().animationId);
  }
}

// Positioning during a cross-fade drops the fade's source (the previous pair becomes the current
// animation's), so it ends the fade too: the tracker then plays on from where it was put instead
// of being sent back to the start when the fade would have ended.
TEST_F(TrackerMotionTest, PositioningDuringACrossFadeEndsIt) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*position)(AnimationTracker&);
    uint32_t time;  // where the tracker was put
  } cases[] = {
      {"SetTime", [](AnimationTracker& t) { t.SetTime(100); }, 100},
      {"SetKey", [](AnimationTracker& t) { t.SetKey(1); }, 200},
      {"ToLastKey", [](AnimationTracker& t) { t.ToLastKey(); }, 200},
      {"Rewind", [](AnimationTracker& t) { t.Rewind(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tracker = Play("Walk", false);
    tracker->Advance(120, nullptr);
    ASSERT_TRUE(tracker->BeginAnimation(Id("Wave"), true));  // a 50 ms fade
    // 10 of the 50 ms have passed, so the positioning call falls inside the fade.
    tracker->Advance(10, nullptr);
    c.position(*tracker);
    EXPECT_EQ(tracker->TransitionTime(), AnimationTracker::kNoTransition);
    tracker->Advance(30, nullptr);
    tracker->Advance(30, nullptr);
    // The two steps add 60 ms, more than the 40 ms the fade had left, so a fade still running
    // would have ended in between and shown itself in the time. SetTime(100) leads to 160. From
    // key 1 at 200 ms the one-shot stops at 201, one past Wave's last key.
    EXPECT_EQ(tracker->Time(), std::min(c.time + 60, 201u));
    EXPECT_EQ(tracker->Cursor().previousAnimationId, Id("Wave"));
  }
}

// A one-shot is done when its time has passed the last key, not when it stands on it: 400 is not
// done, 401 is. A one-shot with a single key is done from the start, even at time 0, and so is a
// stopped one or an animation that does not resolve. The looping cases are not done, even after
// 5000 ms.
TEST_F(TrackerMotionTest, IsDone) {
  struct Case {
    const char* animation;
    bool looping, playing;
    uint32_t advance;
    bool done;
  } cases[] = {
      {"Nope", false, true, 0, true},     {"Walk", false, false, 0, true},   {"Walk", true, true, 5000, false},
      {"Single", false, true, 0, true},   {"Single", true, true, 0, false},  {"Walk", false, true, 0, false},
      {"Walk", false, true, 400, false},  {"Walk", false, true, 401, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animation << " looping " << c.looping << " playing " << c.playing
                                    << " advance " << c.advance);
    auto tracker = Play(c.animation, c.looping);
    tracker->SetPlaying(c.playing);
    tracker->Advance(c.advance, nullptr);
    EXPECT_EQ(tracker->IsDone(), c.done);
  }
}

// Advance as the rules state it, wrap by wrap without any cap, on key times alone.
struct OracleState {
  uint32_t time = 0, prev = 0, next = 0, wraps = 0;
  double fraction = 0;
};
// Reference model for a looping tracker: it spends n milliseconds by finishing the current
// interval and then going key by key. It takes one round per wrap, slow but simple enough to check
// by eye. The times must ascend and hold at least one entry, since the last index is the size
// minus one in unsigned arithmetic.
OracleState OracleAdvance(const std::vector<uint32_t>& times, OracleState s, uint32_t n) {
  const uint32_t last = static_cast<uint32_t>(times.size()) - 1;
  s.wraps = 0;
  // A start beyond the last key counts as a wrap but uses none of n, unlike the wraps in the loop,
  // which cost 1 ms each.
  if (times[last] < s.time) s = {0, 0, 0, 1, 0};
  if (s.time < times[s.next]) {
    uint32_t move = std::min(n, times[s.next] - s.time);
    s.time += move;
    n -= move;
  }
  while (n > 0) {
    // After a wrap both keys are 0. With a single key that is also the last one, so each further
    // millisecond wraps again: for a key at 30, 95 ms give 30 ms of approach and 65 wraps.
    if (s.next == last) {
      s.wraps += 1;
      s.time = 0;
      s.prev = 0;
      s.next = 0;
      n -= 1;
      continue;
    }
    s.prev = s.next;
    s.next += 1;
    // Skips a key whose time has already been reached. Without the test the unsigned subtraction
    // could wrap round to a huge move.
    if (times[s.next] > s.time) {
      uint32_t move = std::min(n, times[s.next] - s.time);
      s.time += move;
      n -= move;
    }
  }
  const double a = times[s.prev], b = times[s.next];
  // Equal times, as right after a wrap or with a single key, give 0 instead of a division by zero.
  s.fraction = a < b ? (s.time - a) / (b - a) : 0.0;
  return s;
}

// The first Walk cases lie around the 64th wrap: 64 × 401 - 1 ends on the last key with 63 wraps,
// and one millisecond more makes the 64th and returns to 0. With a lead of 175 the long case
// covers 5001 laps and 24 ms in total, so it must end at 24.
TEST_F(TrackerMotionTest, ManyLapsCountedArithmeticallyMatchWrapByWrap) {
  struct Case {
    const char* animation;
    std::vector<uint32_t> times;
    uint32_t lead;  // advanced first
    uint32_t n;
  } cases[] = {
      {"Walk", {0, 100, 250, 400}, 0, 64 * 401 - 1},  {"Walk", {0, 100, 250, 400}, 0, 64 * 401},
      {"Walk", {0, 100, 250, 400}, 0, 64 * 401 + 1},  {"Walk", {0, 100, 250, 400}, 0, 64 * 401 + 400},
      {"Walk", {0, 100, 250, 400}, 0, 100 * 401 + 123}, {"Walk", {0, 100, 250, 400}, 175, 5000 * 401 + 250},
      {"Blink", {0, 1}, 0, 129},                        {"Blink", {0, 1}, 0, 100001},
      {"Single", {30}, 0, 95},                          {"Single", {30}, 10, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animation << " lead " << c.lead << " n " << c.n);
    auto tracker = Play(c.animation, true);
    tracker->Advance(c.lead, nullptr);
    // The model makes the same lead, so both start the measured advance from the same place. It
    // resets its wraps on entry, so the lead's wraps are not counted.
    const OracleState start = OracleAdvance(c.times, {}, c.lead);
    KeyStringLog log;
    tracker->Advance(c.n, &log);
    const OracleState expected = OracleAdvance(c.times, start, c.n);
    ExpectCursor(*tracker, expected.time, expected.prev, expected.next, static_cast<float>(expected.fraction));
    EXPECT_EQ(tracker->WrapCount(), expected.wraps);
    // Walk reports three strings per lap; none once the laps are counted.
    if (std::string(c.animation) == "Walk" && c.lead == 0) {
      // The 3 added on top leave room for the strings of one further lap that is walked key by
      // key.
      EXPECT_LE(log.strings.size(), 3u * AnimationTracker::kMaxStepwiseWraps + 3);
    }
  }
}

// The scaled times go far beyond 32 bits, and FLT_MAX times UINT32_MAX is infinite in float. The
// update must still return with a time inside the animation and finite values. The last Blink case
// needs no rate for this: a lap of 2 ms alone makes about two billion wraps.
TEST_F(TrackerMotionTest, HugeRatesAndTinyLoopsCannotStallUpdate) {
  struct Case {
    const char* animation;
    float rate;
    uint32_t elapsed;
  } cases[] = {
      {"Blink", 1e30f, 1000}, {"Single", FLT_MAX, UINT32_MAX}, {"Walk", 1e38f, 16}, {"Blink", 1.0f, UINT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animation << " rate " << c.rate);
    auto tracker = Play(c.animation, true);
    tracker->SetRate(c.rate);
    KeyStringLog log;
    // Repeated so that a bad remainder left by one update would reach the next.
    for (int i = 0; i < 3; ++i) tracker->Update(c.elapsed, &log);
    EXPECT_GT(tracker->WrapCount(), AnimationTracker::kMaxStepwiseWraps);
    // 400 is the end of Walk, the longest of the three animations.
    EXPECT_LE(tracker->Time(), 400u);
    EXPECT_TRUE(std::isfinite(tracker->Remainder()));
    EXPECT_TRUE(std::isfinite(tracker->Cursor().fraction));
  }
}

TEST_F(TrackerMotionTest, AnUnregisteredSetLeavesItsTrackersUnresolved) {
  auto tracker = Play("Walk", true);
  tracker->Advance(175, nullptr);
  ASSERT_TRUE(tracker->IsResolved());
  ASSERT_TRUE(engine_->UnregisterAnimationSet(set_->Handle()));

  EXPECT_FALSE(tracker->IsResolved());
  EXPECT_EQ(tracker->GetAnimationInfo(), nullptr);
  EXPECT_TRUE(tracker->IsDone());
  // The position is kept when the set goes: advancing, seeking and updating must leave the cursor
  // and the 175 ms as they were.
  const KeyCursor before = tracker->Cursor();
  tracker->Advance(100, nullptr);
  tracker->SeekTo(300, nullptr);
  EXPECT_FALSE(tracker->Update(100, nullptr));
  EXPECT_TRUE(tracker->Cursor() == before);
  EXPECT_EQ(tracker->Time(), 175u);

  // Starts away from identity, so that the zero position, and below the rotation with w = 1, can
  // only come from the failing calls: they return false but still overwrite the output.
  RigidTransform out(Vec3{1, 2, 3}, Quaternion{0, 1, 0, 0});
  EXPECT_FALSE(tracker->SampleRoot(out, 0));
  EXPECT_FALSE(tracker->SampleNode(1, out, false));
  EXPECT_EQ(out.position.x, 0.0f);
  out = RigidTransform(Vec3{1, 2, 3}, Quaternion{0, 1, 0, 0});
  EXPECT_FALSE(tracker->GetRootMotion(out, 0, RigidTransform()));
  EXPECT_EQ(out.rotation.w, 1.0f);
}

TEST_F(TrackerMotionTest, BindingThroughTheSet) {
  AnimationTracker walk(set_->Handle(), ComputeNameHash("Walk"));
  EXPECT_EQ(walk.Cursor().animationId, Id("Walk"));
  EXPECT_EQ(walk.Cursor().previousAnimationId, Id("Walk"));
  EXPECT_EQ(walk.Flags(), AnimationTracker::kPlaying | AnimationTracker::kLooping);
  EXPECT_EQ(walk.TransitionTime(), AnimationTracker::kNoTransition);

  // With an unknown set the tracker gets id 0 and is not playing, and a later SetAnimation fails
  // as well.
  AnimationTracker unknown(ComputeNameHash("NoSuchSet"), ComputeNameHash("Walk"));
  EXPECT_EQ(unknown.Cursor().animationId, 0u);
  EXPECT_EQ(unknown.Flags(), AnimationTracker::kLooping);
  EXPECT_FALSE(unknown.SetAnimation(ComputeNameHash("Walk"), false));

  AnimationTracker physics;
  physics.InitWorldPhysics(set_->Handle());  // no "World_Physics": "Base"
  EXPECT_EQ(physics.Cursor().animationId, Id("Base"));
  EXPECT_EQ(physics.AnimationHandle(), ComputeNameHash("Base"));

  ASSERT_TRUE(walk.SetAnimation(ComputeNameHash("Wave"), true));
  EXPECT_EQ(walk.AnimationHandle(), ComputeNameHash("Wave"));
  // Switched on just before the copy, which is still expected to hold exactly the three flags
  // listed below.
  walk.SetRootMovement(true);
  AnimationTracker copy;
  copy.CopyFrom(walk);
  EXPECT_EQ(copy.Flags(), AnimationTracker::kPlaying | AnimationTracker::kLooping | AnimationTracker::kStartedWithoutFade);
  EXPECT_TRUE(copy.Cursor() == walk.Cursor());
  EXPECT_EQ(copy.TransitionTime(), 0);
}

}  // namespace
}  // namespace qv
