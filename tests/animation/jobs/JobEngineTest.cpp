// The Default job engine: the status ring and its handles, immediate and queued jobs, callbacks,
// cancelling, the queue's and the layer store's limits, the layer walk, and the poses it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "tests/animation/jobs/JobTestSupport.h"

namespace qv {
namespace {

using test::LoadedAnimationSet;

constexpr int32_t kQueued = kPoseJobQueuedType;

// Counts the calls it gets.
struct CountingCallback final : IPoseJobCallback {
  void OnPoseJobDone(uint8_t status) override { statuses.push_back(status); }
  std::vector<uint8_t> statuses;
};

// A pose buffer whose bytes show whether anything wrote to it.
struct SentinelPose {
  SentinelPose() { std::memset(static_cast<void*>(entries), 0xA5, sizeof(entries)); }
  bool Untouched() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(entries);
    for (size_t i = 0; i < sizeof(entries); ++i) {
      if (bytes[i] != 0xA5) return false;
    }
    return true;
  }
  RigidTransform entries[kPoseMaxBones];
};

class JobEngineTest : public ::testing::Test {
 protected:
  JobEngineTest() : engine_(*GetAnimationEngine()) { walker_.Init(set_.Id("walk")); }
  ~JobEngineTest() override { engine_.EndFrame(); }  // nothing queued outlives the test

  AnimationJobHandle Submit(const std::vector<AnimationTracker*>& trackers, RigidTransform* pose, int32_t type,
                            IPoseJobCallback* callback = nullptr) {
    AnimationJobHandle handle;
    engine_.SubmitJob(&handle, AnimationTrackerList{trackers.data(), uint32_t(trackers.size())}, pose, nullptr,
                      nullptr, nullptr, type, callback);
    return handle;
  }

  IAnimationEngine& engine_;
  // Mask 0 replaces every bone at full weight.
  LoadedAnimationSet set_{"jobs", test::SetSource::kSetBlock, false, {{1.0f, 1.0f, 1.0f}}};
  AnimationTracker walker_;
};

TEST_F(JobEngineTest, TheRingWrapsAndAStaleHandleNeitherReadsNorCancelsTheNewJob) {
  SentinelPose pose;
  const AnimationJobHandle first = Submit({&walker_}, pose.entries, kPoseJobImmediate);
  ASSERT_EQ(first.statusIndex, 0);
  EXPECT_EQ(engine_.WaitForJobs(first), kPoseJobDone);
  AnimationJobHandle last;
  for (uint32_t i = 1; i < kPoseJobStatusCount; ++i) last = Submit({}, nullptr, kPoseJobImmediate);
  EXPECT_EQ(last.statusIndex, int32_t(kPoseJobStatusCount - 1));

  // The 769th job reuses index 0.
  SentinelPose queuedPose;
  const AnimationJobHandle reused = Submit({&walker_}, queuedPose.entries, kQueued);
  EXPECT_EQ(reused.statusIndex, 0);
  EXPECT_EQ(engine_.WaitForJobs(reused), kPoseJobQueued);
  EXPECT_EQ(engine_.WaitForJobs(first), kPoseJobFailed) << "the first job's handle is stale";
  engine_.CancelJob(first);
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(reused), kPoseJobDone) << "a stale handle cancels nothing";
  EXPECT_FALSE(queuedPose.Untouched());
}

// More than a ring of statuses issued in one frame hands a queued job's slot to a later job. The
// queued job still runs and calls back, but the slot's status is the later job's alone.
TEST_F(JobEngineTest, AQueuedJobWhoseSlotWasReissuedLeavesTheNewStatusAlone) {
  SentinelPose pose;
  CountingCallback callback;
  const AnimationJobHandle queued = Submit({&walker_}, pose.entries, kQueued, &callback);
  AnimationJobHandle last;
  for (uint32_t i = 0; i < kPoseJobStatusCount; ++i) last = Submit({}, nullptr, kPoseJobImmediate);
  ASSERT_EQ(last.statusIndex, queued.statusIndex);
  ASSERT_EQ(engine_.WaitForJobs(last), kPoseJobFailed);
  // An unchecked handle names the slot's current job, which is not the queued one.
  engine_.CancelJob(AnimationJobHandle{0, last.statusIndex});
  EXPECT_EQ(engine_.WaitForJobs(last), kPoseJobFailed);
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(last), kPoseJobFailed) << "the slot's own job failed";
  EXPECT_EQ(engine_.WaitForJobs(queued), kPoseJobFailed) << "a stale handle";
  EXPECT_EQ(callback.statuses, std::vector<uint8_t>{kPoseJobDone});
  EXPECT_FALSE(pose.Untouched());
}

TEST_F(JobEngineTest, SubmitOutcomes) {
  AnimationTracker unresolved;
  unresolved.Init(0x1234567);
  struct Case {
    const char* what;
    std::vector<AnimationTracker*> trackers;
    int32_t type;
    uint8_t before;  // status right after Submit
    uint8_t after;   // after EndFrame
  } cases[] = {
      {"immediate, empty list", {}, kPoseJobImmediate, kPoseJobFailed, kPoseJobFailed},
      {"immediate", {&walker_}, kPoseJobImmediate, kPoseJobDone, kPoseJobDone},
      {"immediate with root", {&walker_}, kPoseJobImmediateWithRoot, kPoseJobDone, kPoseJobDone},
      {"immediate, base id unresolved", {&unresolved}, kPoseJobImmediate, kPoseJobFailed, kPoseJobFailed},
      {"queued, empty list", {}, kQueued, kPoseJobQueued, kPoseJobFailed},
      {"queued (type 7)", {&walker_}, 7, kPoseJobQueued, kPoseJobDone},
      {"queued, base id unresolved", {&unresolved}, kQueued, kPoseJobQueued, kPoseJobFailed},
  };
  for (const Case& c : cases) {
    SentinelPose pose;
    testing::internal::CaptureStdout();
    const AnimationJobHandle handle = Submit(c.trackers, pose.entries, c.type);
    EXPECT_EQ(engine_.WaitForJobs(handle), c.before) << c.what;
    engine_.EndFrame();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine_.WaitForJobs(handle), c.after) << c.what;
    EXPECT_EQ(pose.Untouched(), c.after != kPoseJobDone) << c.what << ": only a done job writes";
  }
}

TEST_F(JobEngineTest, QueuedCallbacksRunOnceAtEndFrameWithTheStatus) {
  AnimationTracker unresolved;
  unresolved.Init(0x1234567);
  SentinelPose goodPose, badPose;
  CountingCallback good, bad, empty;
  Submit({&walker_}, goodPose.entries, kQueued, &good);
  testing::internal::CaptureStdout();
  Submit({&unresolved}, badPose.entries, kQueued, &bad);
  Submit({}, nullptr, kQueued, &empty);
  EXPECT_TRUE(good.statuses.empty() && bad.statuses.empty());
  engine_.EndFrame();
  engine_.EndFrame();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(good.statuses, std::vector<uint8_t>{kPoseJobDone});
  EXPECT_EQ(bad.statuses, std::vector<uint8_t>{kPoseJobFailed});
  EXPECT_TRUE(empty.statuses.empty()) << "a job without layers calls nobody";
}

TEST_F(JobEngineTest, CancelBeforeEndFrameStopsTheJobAndAfterItChangesNothing) {
  SentinelPose cancelled, ran;
  CountingCallback cancelledCallback, ranCallback;
  const AnimationJobHandle early = Submit({&walker_}, cancelled.entries, kQueued, &cancelledCallback);
  const AnimationJobHandle late = Submit({&walker_}, ran.entries, kQueued, &ranCallback);
  engine_.CancelJob(early);
  EXPECT_EQ(engine_.WaitForJobs(early), kPoseJobCancelled);
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(early), kPoseJobCancelled);
  EXPECT_TRUE(cancelled.Untouched());
  EXPECT_TRUE(cancelledCallback.statuses.empty());

  engine_.CancelJob(late);
  EXPECT_EQ(engine_.WaitForJobs(late), kPoseJobDone);
  EXPECT_EQ(ranCallback.statuses, std::vector<uint8_t>{kPoseJobDone});
}

// An owner going away cancels its job first; the frame's end then touches none of what it freed
// (AddressSanitizer reports any read or write).
TEST_F(JobEngineTest, AJobOfADestroyedOwnerIsCancelledFirstAndLeftAlone) {
  struct Owner {
    SentinelPose pose;
    CountingCallback callback;
  };
  auto owner = std::make_unique<Owner>();
  const AnimationJobHandle handle = Submit({&walker_}, owner->pose.entries, kQueued, &owner->callback);
  engine_.CancelJob(handle);
  owner.reset();
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(handle), kPoseJobCancelled);
}

TEST_F(JobEngineTest, TheFiveHundredTwelfthQueuedJobGetsNoSlot) {
  std::vector<AnimationJobHandle> handles;
  for (uint32_t i = 0; i < kPoseJobCapacity - 1; ++i) handles.push_back(Submit({}, nullptr, kQueued));
  for (const AnimationJobHandle& h : handles) ASSERT_GE(h.statusIndex, 0);
  const AnimationJobHandle refused = Submit({&walker_}, nullptr, kQueued);
  EXPECT_EQ(refused.statusIndex, -1);
  EXPECT_EQ(engine_.WaitForJobs(refused), kPoseJobFailed);
  engine_.EndFrame();
  // The next frame has room again.
  SentinelPose pose;
  const AnimationJobHandle next = Submit({&walker_}, pose.entries, kQueued);
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(next), kPoseJobDone);
}

TEST_F(JobEngineTest, AJobTheLayerStoreCannotHoldFailsWithoutWriting) {
  engine_.EndFrame();  // a fresh store
  while (engine_.AllocateFrameLayers(256) != nullptr) {
  }
  while (engine_.AllocateFrameLayers(1) != nullptr) {
  }
  SentinelPose pose;
  CountingCallback callback;
  const AnimationJobHandle handle = Submit({&walker_}, pose.entries, kQueued, &callback);
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(handle), kPoseJobFailed);
  EXPECT_TRUE(pose.Untouched());
  EXPECT_TRUE(callback.statuses.empty());
}

// The walk takes trackers until the first one that is neither the base tracker nor masked.
TEST_F(JobEngineTest, TheLayerWalkStopsAtTheFirstUnmaskedLayerTracker) {
  AnimationTracker waver;  // masked: replaces the whole pose with the wave
  waver.Init(set_.Id("wave"));
  waver.SetTime(150);
  waver.SetTrackerId(1);
  waver.SetBoneMask(set_.MaskIndex(0));
  AnimationTracker stopper;  // a layer tracker without a mask
  stopper.Init(set_.Id("wave"));
  stopper.SetTrackerId(2);
  AnimationTracker secondBase;  // another base tracker without a mask: taken, contributes nothing
  secondBase.Init(set_.Id("wave"));
  walker_.SetTime(175);

  const auto pose = [&](const std::vector<AnimationTracker*>& list) {
    std::vector<RigidTransform> out(kPoseMaxBones);
    EXPECT_EQ(engine_.WaitForJobs(Submit(list, out.data(), kPoseJobImmediateWithRoot)), kPoseJobDone);
    return out;
  };
  const std::vector<RigidTransform> walkOnly = pose({&walker_});
  const std::vector<RigidTransform> waved = pose({&walker_, &waver});
  ASSERT_GT(std::abs(walkOnly[2].position.y - waved[2].position.y), 0.05f) << "the masked layer shows";
  struct Case {
    const char* what;
    std::vector<AnimationTracker*> list;
    const std::vector<RigidTransform>* expected;
  } cases[] = {
      {"stopper before the masked layer", {&walker_, &stopper, &waver}, &walkOnly},
      {"second base tracker before it", {&walker_, &secondBase, &waver}, &waved},
      {"stopper after it", {&walker_, &waver, &stopper}, &waved},
  };
  for (const Case& c : cases) {
    const std::vector<RigidTransform> got = pose(c.list);
    for (uint32_t bone = 0; bone < 3; ++bone) {
      test::ExpectSame(got[bone], (*c.expected)[bone], 1e-6, std::string(c.what) + " bone " + std::to_string(bone));
    }
  }
}

// Queued and immediate jobs evaluate the same layers to the same pose, and both match the
// clip's pose; a layer of an animation whose data is not loaded takes the bind pose.
TEST_F(JobEngineTest, QueuedAndImmediateJobsWriteTheSamePose) {
  AnimationTracker waver;
  waver.Init(set_.Id("wave"));
  waver.SetTime(250);
  waver.SetTrackerId(1);
  waver.SetBoneMask(set_.MaskIndex(0));
  waver.SetWeight(0.5f);
  struct Case {
    const char* what;
    uint32_t walkTime;
    std::vector<AnimationTracker*> list;
  } cases[] = {{"walk between keys", 175, {&walker_}},
               {"walk at the last key", 550, {&walker_}},
               {"walk under a half-weight wave", 475, {&walker_, &waver}}};
  for (const Case& c : cases) {
    walker_.SetTime(c.walkTime);
    std::vector<RigidTransform> immediate(kPoseMaxBones), queued(kPoseMaxBones);
    // Queued jobs leave entry 0 to the caller, as type 1 does.
    EXPECT_EQ(engine_.WaitForJobs(Submit(c.list, immediate.data(), kPoseJobImmediate)), kPoseJobDone);
    AnimationJobHandle handle;
    engine_.SubmitJob(&handle, AnimationTrackerList{c.list.data(), uint32_t(c.list.size())}, queued.data(), nullptr,
                      nullptr, nullptr, kQueued, nullptr);
    engine_.EndFrame();
    EXPECT_EQ(engine_.WaitForJobs(handle), kPoseJobDone);
    for (uint32_t bone = 0; bone < 3; ++bone) {
      test::ExpectSame(queued[bone], immediate[bone], 1e-6, std::string(c.what) + " bone " + std::to_string(bone));
    }
  }
  // Against the oracle: the walk alone at 175 ms is key 1 half-way to key 2.
  walker_.SetTime(175);
  std::vector<RigidTransform> pose(kPoseMaxBones);
  Submit({&walker_}, pose.data(), kPoseJobImmediateWithRoot);
  const std::vector<test::Pose3> expected = test::ModelPose(test::kWalk, test::kWalkKeys, 1, 0.5);
  for (uint32_t bone = 0; bone < 3; ++bone) test::ExpectNear(pose[bone], expected[bone], 2e-3, "bone " + std::to_string(bone));

  // Data not loaded: the job still succeeds, with the bind pose.
  set_.loader.SetLoaded(false);
  pose.assign(kPoseMaxBones, RigidTransform());
  EXPECT_EQ(engine_.WaitForJobs(Submit({&walker_}, pose.data(), kPoseJobImmediate)), kPoseJobDone);
  set_.loader.SetLoaded(true);
  test::ExpectNear(pose[2], test::Make(test::kSpineBind + test::kArmBind, Quaternion()), 1e-6, "arm in bind pose");
}

// A layer with root movement takes its root entry from every lower layer. Where its mask does not
// replace that bone outright (a plain or untouched mask entry, or a layer of zero weight), the
// result still stands on the base layer's value: it never depends on what the context held from
// an earlier job.
TEST_F(JobEngineTest, ARootLayerThatDoesNotReplaceItsRootBlendsOverTheBase) {
  LoadedAnimationSet masked{"jobs.root", test::SetSource::kSetBlock, false, {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}};
  AnimationTracker base, layer, before;
  base.Init(masked.Id("walk"));
  base.SetTime(175);
  layer.Init(masked.Id("wave"));
  layer.SetTime(250);
  layer.SetTrackerId(1);
  layer.SetRootMovement(true);
  layer.SetRootBone(1);  // the spine's order entry
  before.Init(masked.Id("wave"));

  const auto pose = [&](const std::vector<AnimationTracker*>& list) {
    std::vector<RigidTransform> out(kPoseMaxBones);
    EXPECT_EQ(engine_.WaitForJobs(Submit(list, out.data(), kPoseJobImmediateWithRoot)), kPoseJobDone);
    return out;
  };
  const std::vector<RigidTransform> walkOnly = pose({&base});
  struct Case {
    const char* what;
    uint32_t mask;
    float weight;
  } cases[] = {
      {"untouched mask at half weight", 0, 0.5f},
      {"untouched mask at full weight", 0, 1.0f},
      {"replace-when-full mask at zero weight", 1, 0.0f},
  };
  for (const Case& c : cases) {
    layer.SetBoneMask(masked.MaskIndex(c.mask));
    layer.SetWeight(c.weight);
    // Two different jobs leave the context's lanes in two different states.
    for (uint32_t previousTime : {0u, 300u}) {
      before.SetTime(previousTime);
      pose({&before});
      const std::vector<RigidTransform> got = pose({&base, &layer});
      for (uint32_t bone = 0; bone < 3; ++bone) {
        test::ExpectSame(got[bone], walkOnly[bone], 1e-6,
                         std::string(c.what) + " after a job at " + std::to_string(previousTime) + ", bone " +
                             std::to_string(bone));
      }
    }
  }
}

}  // namespace
}  // namespace qv
