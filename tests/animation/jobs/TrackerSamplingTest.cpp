// A tracker's sampling through the job engine and the key decoder: its pose and nodes (sockets
// included) by immediate jobs, its root with and without the root cache, and its root motion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationConsoleVars.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/animation/jobs/JobTestSupport.h"

namespace qv {
namespace {

using test::LoadedAnimationSet;

void SetUseRootCache(bool on) {
  const char* argv[1] = {on ? "1" : "0"};
  ASSERT_TRUE(GetConsoleRepository().Execute("Anim.UseRootCache", 1, argv));
  ASSERT_EQ(UseRootCache(), on);
}

class TrackerSamplingTest : public ::testing::Test {
 protected:
  TrackerSamplingTest() { walker_.Init(set_.Id("walk")); }
  ~TrackerSamplingTest() override { SetUseRootCache(true); }

  LoadedAnimationSet set_{"sampling", test::SetSource::kSetBlock};
  AnimationTracker walker_;
};

// Nodes of the pose: bones, with and without the root's own transform, and the socket on the arm.
TEST_F(TrackerSamplingTest, SampleNodeGivesBonesAndSockets) {
  struct Case {
    uint32_t time;
    uint32_t key;   // the previous key at that time
    double fraction;
  } times[] = {{0, 0, 0.0}, {175, 1, 0.5}, {325, 2, 0.5}, {550, 3, 1.0}};
  for (const Case& c : times) {
    walker_.SetTime(c.time);
    for (const bool includeRoot : {true, false}) {
      std::vector<test::Pose3> expected = test::ModelPose(test::kWalk, test::kWalkKeys, c.key, c.fraction);
      if (!includeRoot) {  // the root stays where SampleNode puts it: identity
        expected[0] = test::Make({}, Quaternion());
        expected[1] = test::Composed(expected[0], test::LocalAt(test::kWalk, test::kWalkKeys, 1, c.key, c.fraction));
        expected[2] = test::Composed(expected[1], test::LocalAt(test::kWalk, test::kWalkKeys, 2, c.key, c.fraction));
      }
      expected.push_back(test::Composed(expected[2], test::Make(test::kSocketOffset, Quaternion())));
      for (uint32_t node = 0; node < 4; ++node) {
        RigidTransform out;
        ASSERT_TRUE(walker_.SampleNode(node, out, includeRoot)) << node;
        test::ExpectNear(out, expected[node], 2e-3,
                         "t " + std::to_string(c.time) + " root " + std::to_string(includeRoot) + " node " +
                             std::to_string(node));
      }
    }
  }
  RigidTransform out({1, 1, 1}, Quaternion());
  for (const uint32_t node : {4u, 255u, 256u}) {
    EXPECT_FALSE(walker_.SampleNode(node, out, true)) << node << ": past the sockets";
  }
  AnimationTracker unresolved;
  unresolved.Init(0x1234567);
  EXPECT_FALSE(unresolved.SampleNode(0, out, true));
  EXPECT_EQ(out.position.x, 0.0f) << "identity on failure";
}

TEST_F(TrackerSamplingTest, SampleRootWithAndWithoutTheRootCache) {
  for (const bool cached : {true, false}) {
    SetUseRootCache(cached);
    for (const uint32_t time : {0u, 60u, 175u, 400u, 500u, 550u}) {
      walker_.SetTime(time);
      const KeyCursor& cursor = walker_.Cursor();
      RigidTransform root;
      ASSERT_TRUE(walker_.SampleRoot(root, 0)) << time;
      test::ExpectNear(root, test::LocalAt(test::kWalk, test::kWalkKeys, 0, cursor.previousKey, cursor.fraction), 2e-3,
                       "cache " + std::to_string(cached) + " t " + std::to_string(time));
      RigidTransform spine;
      ASSERT_TRUE(walker_.SampleRoot(spine, 1));
      test::ExpectNear(spine, test::LocalAt(test::kWalk, test::kWalkKeys, 1, cursor.previousKey, cursor.fraction), 2e-3,
                       "spine t " + std::to_string(time));
    }
  }
  set_.loader.SetLoaded(false);
  SetUseRootCache(false);
  RigidTransform out;
  EXPECT_FALSE(walker_.SampleRoot(out, 0)) << "data not loaded";
}

// While a cross-fade runs the cursor's previous key and fraction belong to the fade and index
// the animation faded from; the new animation has not started and its root stands at its first
// key, with or without the root cache. Faded from the walk's last key (4), the previous key lies
// past the wave's four keys.
TEST_F(TrackerSamplingTest, SampleRootDuringACrossFadeGivesTheNewAnimationsFirstKey) {
  for (const bool cached : {true, false}) {
    SetUseRootCache(cached);
    for (const uint32_t time : {175u, 550u}) {
      const std::string what = "cache " + std::to_string(cached) + " faded from t " + std::to_string(time);
      AnimationTracker tracker;
      tracker.Init(set_.Id("walk"));
      tracker.SetTime(time);
      ASSERT_TRUE(tracker.BeginAnimation(set_.Id("wave"), true));
      tracker.Update(test::kWaveFade / 2, nullptr);
      ASSERT_NE(tracker.TransitionTime(), AnimationTracker::kNoTransition) << what;
      ASSERT_GT(tracker.Cursor().fraction, 0.0f) << what;
      for (const int32_t node : {0, 1}) {
        RigidTransform out;
        ASSERT_TRUE(tracker.SampleRoot(out, node)) << what << " node " << node;
        test::ExpectNear(out, test::LocalAtKey(test::kWave, uint32_t(node), 0), 2e-3,
                         what + " node " + std::to_string(node));
      }
    }
  }
}

// Root motion is additive over time: many small updates compose to what one update of the same
// length gives, also when the updates wrap the loop (the walk turns as it moves, so the order of
// composition shows).
TEST_F(TrackerSamplingTest, RootMotionOfManySmallUpdatesEqualsOneBigUpdate) {
  struct Case {
    uint32_t start;
    uint32_t step;
    uint32_t steps;
  } cases[] = {{0, 10, 50}, {120, 7, 60}, {30, 25, 60}, {0, 1, 1300}};
  for (const Case& c : cases) {
    const std::string what = "start " + std::to_string(c.start) + " steps " + std::to_string(c.steps) + " of " +
                             std::to_string(c.step);
    const auto run = [&](const std::vector<uint32_t>& updates) {
      AnimationTracker tracker;
      tracker.Init(set_.Id("walk"));
      tracker.SetRootMovement(true);
      tracker.SetRootBone(0);
      tracker.SetTime(c.start);
      test::Pose3 total = test::Make({}, Quaternion());
      uint32_t wraps = 0;
      for (const uint32_t ms : updates) {
        tracker.Update(ms, nullptr);
        RigidTransform motion;
        EXPECT_TRUE(tracker.GetRootMotion(motion, 0, tracker.RootTransform())) << what;
        wraps += tracker.WrapCount();
        total = test::Composed(total, test::Make(motion.position, motion.rotation));
      }
      return std::make_pair(total, wraps);
    };
    const auto [small, smallWraps] = run(std::vector<uint32_t>(c.steps, c.step));
    const auto [big, bigWraps] = run({c.step * c.steps});
    EXPECT_EQ(smallWraps, bigWraps) << what;
    RigidTransform got;
    got.Set({float(big.p[0]), float(big.p[1]), float(big.p[2])},
            {float(big.q[0]), float(big.q[1]), float(big.q[2]), float(big.q[3])});
    test::ExpectNear(got, small, 5e-3, what);
  }
}

// Root motion over many laps of the walk, which turns as it moves. Past a few dozen laps the
// tracker counts them by squaring: the result must match the laps composed one by one (in
// doubles, from the root sampled at the first and last keys and where the tracker stood before
// and after), and however many laps it counts its rotation must stay of unit length, or it
// would scale every point it turns.
TEST_F(TrackerSamplingTest, RootMotionOverManyLapsMatchesLapByLapAndStaysRigid) {
  SetUseRootCache(false);  // every root below decoded as the root motion decodes it
  // The decoded rotations are unit only to float rounding; composed a thousand times in doubles
  // that rounding would grow into the answer, so the oracle takes them unit.
  const auto unit = [](const RigidTransform& t) {
    test::Pose3 pose = test::Make(t.position, t.rotation);
    const double length = std::sqrt(pose.q[0] * pose.q[0] + pose.q[1] * pose.q[1] + pose.q[2] * pose.q[2] +
                                    pose.q[3] * pose.q[3]);
    for (double& c : pose.q) c /= length;
    return pose;
  };
  const auto rootAt = [&](uint32_t key) {
    AnimationTracker probe;
    probe.Init(set_.Id("walk"));
    probe.SetKey(key);
    RigidTransform root;
    EXPECT_TRUE(probe.SampleRoot(root, 0));
    return unit(root);
  };
  const auto inverse = [](const test::Pose3& a) {  // the conjugate turn, after moving back by -p
    const test::Pose3 turn{{0, 0, 0}, {-a.q[0], -a.q[1], -a.q[2], a.q[3]}};
    return test::Composed(turn, test::Pose3{{-a.p[0], -a.p[1], -a.p[2]}, {0, 0, 0, 1}});
  };
  const auto relative = [&](const test::Pose3& a, const test::Pose3& b) { return test::Composed(inverse(a), b); };
  const test::Pose3 first = rootAt(0);
  const test::Pose3 last = rootAt(test::kWalkKeys - 1);
  const test::Pose3 lap = relative(first, last);

  struct Case {
    uint32_t start;
    uint32_t elapsed;
    bool laps;  // compared with the laps one by one (too many laps for float rounding otherwise)
  } cases[] = {{175, 551 * 70 + 120, true}, {30, 551 * 1000 + 400, true}, {0, 0xffffffffu, false},
               {400, 0xfffffff0u, false}};
  for (const Case& c : cases) {
    const std::string what = "start " + std::to_string(c.start) + " elapsed " + std::to_string(c.elapsed);
    AnimationTracker tracker;
    tracker.Init(set_.Id("walk"));
    tracker.SetRootMovement(true);
    tracker.SetRootBone(0);
    tracker.SetTime(c.start);
    tracker.Update(c.elapsed, nullptr);
    ASSERT_GT(tracker.WrapCount(), 64u) << what;
    RigidTransform motion;
    ASSERT_TRUE(tracker.GetRootMotion(motion, 0, tracker.RootTransform())) << what;
    const Quaternion& q = motion.rotation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-4) << what;
    EXPECT_TRUE(std::isfinite(motion.position.x) && std::isfinite(motion.position.y) &&
                std::isfinite(motion.position.z))
        << what;
    if (!c.laps) continue;
    RigidTransform now;
    ASSERT_TRUE(tracker.SampleRoot(now, 0));
    const RigidTransform& before = tracker.RootTransform();
    test::Pose3 expected = relative(unit(before), last);
    for (uint32_t i = 1; i < tracker.WrapCount(); ++i) expected = test::Composed(expected, lap);
    expected = test::Composed(expected, relative(first, unit(now)));
    test::ExpectNear(motion, expected, 2e-3, what);
  }
}

// While a cross-fade runs the new animation has not begun to move, so the root stays where it
// was; once the fade ends the motion is the new animation's from its first key.
TEST_F(TrackerSamplingTest, RootMotionDuringACrossFadeIsNone) {
  AnimationTracker tracker;
  tracker.Init(set_.Id("walk"));
  tracker.SetRootMovement(true);
  tracker.SetRootBone(0);
  tracker.SetTime(175);
  tracker.Update(10, nullptr);
  ASSERT_TRUE(tracker.BeginAnimation(set_.Id("wave"), true));
  const uint32_t step = 50;
  for (uint32_t elapsed = step; elapsed <= test::kWaveFade; elapsed += step) {
    tracker.Update(step, nullptr);
    ASSERT_NE(tracker.TransitionTime(), AnimationTracker::kNoTransition);
    RigidTransform motion;
    EXPECT_TRUE(tracker.GetRootMotion(motion, 0, tracker.RootTransform()));
    test::ExpectNear(motion, test::Make({}, Quaternion()), 1e-6, "fading, " + std::to_string(elapsed) + " ms in");
  }
  tracker.Update(step, nullptr);  // the fade ends here and the wave runs on
  ASSERT_EQ(tracker.TransitionTime(), AnimationTracker::kNoTransition);
  const uint32_t into = 2 * step + step - test::kWaveFade;
  RigidTransform motion;
  EXPECT_TRUE(tracker.GetRootMotion(motion, 0, tracker.RootTransform()));
  const double x = double(into) / 100.0;
  const test::Pose3 first = test::LocalAtKey(test::kWave, 0, 0);
  const test::Pose3 now = test::LocalAt(test::kWave, test::kWaveKeys, 0, 0, x);
  // first carried onto now: the root only moves up, without turning.
  test::ExpectNear(motion, test::Make({float(now.p[0] - first.p[0]), float(now.p[1] - first.p[1]),
                                       float(now.p[2] - first.p[2])}, Quaternion()), 2e-3, "after the fade");
}

}  // namespace
}  // namespace qv
