// What the job engine's own callers may do while it runs their jobs: a completion callback or a
// bone controller that deletes a set, cancels, queues or runs jobs, or ends the frame. Each of
// these must leave the other jobs of the batch (and the job running) as sound as if it had
// happened between frames. AddressSanitizer reports any read of freed data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "tests/animation/jobs/JobTestSupport.h"

namespace qv {
namespace {

using test::LoadedAnimationSet;

constexpr int32_t kQueued = kPoseJobQueuedType;

// Records its statuses and then runs what the test gave it.
struct ActingCallback final : IPoseJobCallback {
  void OnPoseJobDone(uint8_t status) override {
    statuses.push_back(status);
    if (action) action();
  }
  std::function<void()> action;
  std::vector<uint8_t> statuses;
};

// A pose buffer whose bytes show whether anything wrote to it.
struct SentinelPose {
  SentinelPose() { std::memset(static_cast<void*>(entries), 0xA5, sizeof(entries)); }
  // Entries from `first` on.
  bool Untouched(size_t first = 0) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(entries + first);
    for (size_t i = 0; i < sizeof(entries) - first * sizeof(RigidTransform); ++i) {
      if (bytes[i] != 0xA5) return false;
    }
    return true;
  }
  RigidTransform entries[kPoseMaxBones];
};

class JobReentryTest : public ::testing::Test {
 protected:
  JobReentryTest() : engine_(*GetAnimationEngine()) { walker_.Init(set_.Id("walk")); }
  ~JobReentryTest() override {
    engine_.EndFrame();  // nothing queued outlives the test
    engine_.EndFrame();
  }

  AnimationJobHandle Submit(AnimationTracker* tracker, RigidTransform* pose, int32_t type,
                            IPoseJobCallback* callback = nullptr, const BoneControllerTable* controllers = nullptr) {
    AnimationJobHandle handle;
    AnimationTracker* const list[1] = {tracker};
    engine_.SubmitJob(&handle, AnimationTrackerList{list, tracker != nullptr ? 1u : 0u}, pose, controllers, nullptr,
                      nullptr, type, callback);
    return handle;
  }

  // The pose of the tracker alone, from an immediate job outside any other (entry 0 left to the
  // caller, as a queued job leaves it).
  std::vector<RigidTransform> PoseOf(AnimationTracker& tracker) {
    std::vector<RigidTransform> pose(kPoseMaxBones);
    EXPECT_EQ(engine_.WaitForJobs(Submit(&tracker, pose.data(), kPoseJobImmediate)), kPoseJobDone);
    return pose;
  }

  static void ExpectPose(const RigidTransform* got, const std::vector<RigidTransform>& expected, const char* what) {
    for (uint32_t bone = 0; bone < 3; ++bone) {
      test::ExpectSame(got[bone], expected[bone], 1e-6, std::string(what) + " bone " + std::to_string(bone));
    }
  }

  IAnimationEngine& engine_;
  LoadedAnimationSet set_{"reentry"};
  AnimationTracker walker_;
};

// A callback may drop a set that a later job of the same batch plays: that job then finds its
// animation gone and fails, writing nothing, instead of reading what the deletion freed.
TEST_F(JobReentryTest, ACallbackThatDeletesASetFailsTheLaterJobsThatPlayIt) {
  auto doomed = std::make_unique<LoadedAnimationSet>("reentry.doomed");
  AnimationTracker doomedWalker;
  doomedWalker.Init(doomed->Id("walk"));
  doomedWalker.SetTime(175);
  walker_.SetTime(175);

  SentinelPose first, orphan;
  std::vector<RigidTransform> last(kPoseMaxBones);
  ActingCallback deleter, orphanCallback;
  deleter.action = [&] { doomed.reset(); };
  const AnimationJobHandle firstHandle = Submit(&walker_, first.entries, kQueued, &deleter);
  const AnimationJobHandle orphanHandle = Submit(&doomedWalker, orphan.entries, kQueued, &orphanCallback);
  const AnimationJobHandle lastHandle = Submit(&walker_, last.data(), kQueued);
  engine_.EndFrame();

  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(engine_.WaitForJobs(firstHandle), kPoseJobDone);
  EXPECT_EQ(engine_.WaitForJobs(orphanHandle), kPoseJobFailed);
  EXPECT_TRUE(orphan.Untouched());
  EXPECT_EQ(orphanCallback.statuses, std::vector<uint8_t>{kPoseJobFailed});
  EXPECT_EQ(engine_.WaitForJobs(lastHandle), kPoseJobDone);
  ExpectPose(last.data(), PoseOf(walker_), "the job after the orphan");
}

// A callback may cancel a job of the same batch that has not begun: it is cancelled as a queued
// job is. A job that has already run (the callback's own included) stays as it ended.
TEST_F(JobReentryTest, ACallbackCancelsTheBatchJobsThatHaveNotBegun) {
  SentinelPose ran, cancelled;
  std::vector<RigidTransform> last(kPoseMaxBones);
  ActingCallback canceller, cancelledCallback, lastCallback;
  AnimationJobHandle ranHandle, cancellerHandle, cancelledHandle;
  ranHandle = Submit(&walker_, ran.entries, kQueued);
  cancellerHandle = Submit(&walker_, nullptr, kQueued, &canceller);
  cancelledHandle = Submit(&walker_, cancelled.entries, kQueued, &cancelledCallback);
  const AnimationJobHandle lastHandle = Submit(&walker_, last.data(), kQueued, &lastCallback);
  canceller.action = [&] {
    engine_.CancelJob(ranHandle);
    engine_.CancelJob(cancellerHandle);
    engine_.CancelJob(cancelledHandle);
  };
  engine_.EndFrame();

  EXPECT_EQ(engine_.WaitForJobs(ranHandle), kPoseJobDone);
  EXPECT_EQ(engine_.WaitForJobs(cancellerHandle), kPoseJobDone);
  EXPECT_EQ(canceller.statuses, std::vector<uint8_t>{kPoseJobDone});
  EXPECT_EQ(engine_.WaitForJobs(cancelledHandle), kPoseJobCancelled);
  EXPECT_TRUE(cancelled.Untouched());
  EXPECT_TRUE(cancelledCallback.statuses.empty());
  EXPECT_EQ(engine_.WaitForJobs(lastHandle), kPoseJobDone);
  EXPECT_EQ(lastCallback.statuses, std::vector<uint8_t>{kPoseJobDone});
  ExpectPose(last.data(), PoseOf(walker_), "the job after the cancelled one");
}

// The frame ends once, from the outside: an EndFrame from a callback does nothing. A job the
// callback queued waits for the next frame with its layers intact, and the rest of the batch
// runs once.
TEST_F(JobReentryTest, EndFrameFromACallbackDoesNothing) {
  AnimationTracker later, nextFrame;
  later.Init(set_.Id("walk"));
  later.SetTime(400);
  nextFrame.Init(set_.Id("wave"));
  nextFrame.SetTime(150);

  std::vector<RigidTransform> laterPose(kPoseMaxBones), nextFramePose(kPoseMaxBones);
  ActingCallback ender, afterCallback;
  AnimationJobHandle laterHandle;
  std::vector<uint8_t> seenInside;
  ender.action = [&] {
    laterHandle = Submit(&later, laterPose.data(), kQueued);
    engine_.EndFrame();
    seenInside.push_back(engine_.WaitForJobs(laterHandle));
  };
  Submit(&walker_, nullptr, kQueued, &ender);
  Submit(&walker_, nullptr, kQueued, &afterCallback);
  engine_.EndFrame();
  EXPECT_EQ(ender.statuses, std::vector<uint8_t>{kPoseJobDone});
  EXPECT_EQ(afterCallback.statuses, std::vector<uint8_t>{kPoseJobDone});
  EXPECT_EQ(seenInside, std::vector<uint8_t>{kPoseJobQueued});
  EXPECT_EQ(engine_.WaitForJobs(laterHandle), kPoseJobQueued);

  // Enough jobs to take every layer the callback's job could have been given.
  std::vector<AnimationJobHandle> nextFrameHandles;
  for (int i = 0; i < 4; ++i) nextFrameHandles.push_back(Submit(&nextFrame, nextFramePose.data(), kQueued));
  engine_.EndFrame();
  EXPECT_EQ(engine_.WaitForJobs(laterHandle), kPoseJobDone);
  for (const AnimationJobHandle& handle : nextFrameHandles) EXPECT_EQ(engine_.WaitForJobs(handle), kPoseJobDone);
  ExpectPose(laterPose.data(), PoseOf(later), "the job queued by the callback");
  ExpectPose(nextFramePose.data(), PoseOf(nextFrame), "the next frame's job");
}

// Runs what the test gave it whenever the bone is composed.
struct ActingController final : BoneController {
  void Call(const BoneControllerCall&) override {
    if (action) action();
  }
  std::function<void()> action;
};

// A bone controller may sample another pose with an immediate job. The nested job evaluates on a
// context of its own and leaves the job around it, its locks and its pose as they were. Immediate
// jobs nest two deep; a job started deeper fails (status 1, its callback told) without writing.
TEST_F(JobReentryTest, AnImmediateJobStartedFromABoneControllerLeavesTheOuterJobAlone) {
  walker_.SetTime(175);
  AnimationTracker inner;
  inner.Init(set_.Id("wave"));
  inner.SetTime(150);
  const std::vector<RigidTransform> innerAlone = PoseOf(inner);
  BoneControllerTable table;
  ASSERT_TRUE(table.Create(3));
  ActingController controller;
  ASSERT_TRUE(table.Add(1, controller));

  struct Case {
    const char* what;
    int32_t outerType;
    std::vector<uint8_t> nested;  // the status each nested job should end with, outermost first
  } cases[] = {
      {"inside an immediate job", kPoseJobImmediateWithRoot, {kPoseJobDone}},
      {"inside a queued job", kQueued, {kPoseJobDone}},
      {"two deep inside a queued job", kQueued, {kPoseJobDone, kPoseJobDone}},
      {"two deep inside an immediate job", kPoseJobImmediate, {kPoseJobDone, kPoseJobFailed}},
  };
  for (const Case& c : cases) {
    const auto runOuter = [&](RigidTransform* pose) {
      const AnimationJobHandle handle = Submit(&walker_, pose, c.outerType, nullptr, &table);
      if (c.outerType == kQueued) engine_.EndFrame();
      EXPECT_EQ(engine_.WaitForJobs(handle), kPoseJobDone) << c.what;
    };
    controller.action = nullptr;
    std::vector<RigidTransform> reference(kPoseMaxBones), outer(kPoseMaxBones);
    runOuter(reference.data());

    // Each nested job runs the controller's table too, so it starts the next one down.
    const size_t depth = c.nested.size();
    std::vector<SentinelPose> nestedPoses(depth);
    std::vector<ActingCallback> nestedCallbacks(depth);
    std::vector<AnimationJobHandle> nestedHandles;
    controller.action = [&] {
      const size_t level = nestedHandles.size();
      if (level >= depth) return;
      nestedHandles.emplace_back();
      nestedPoses[level].entries[0] = RigidTransform();  // the caller's root, as PoseOf has it
      nestedHandles[level] =
          Submit(&inner, nestedPoses[level].entries, kPoseJobImmediate, &nestedCallbacks[level], &table);
    };
    runOuter(outer.data());
    controller.action = nullptr;

    ExpectPose(outer.data(), reference, c.what);
    ASSERT_EQ(nestedHandles.size(), depth) << c.what;
    for (size_t level = 0; level < depth; ++level) {
      const std::string what = std::string(c.what) + ", nested level " + std::to_string(level);
      EXPECT_EQ(engine_.WaitForJobs(nestedHandles[level]), c.nested[level]) << what;
      EXPECT_EQ(nestedCallbacks[level].statuses, std::vector<uint8_t>{c.nested[level]}) << what;
      if (c.nested[level] == kPoseJobDone) {
        ExpectPose(nestedPoses[level].entries, innerAlone, what.c_str());
      } else {
        EXPECT_TRUE(nestedPoses[level].Untouched(1)) << what;
      }
    }
  }
}

// An owner may go away from inside a bone controller of its own queued job, cancelling the job
// first as it must: the job stops composing there, ends cancelled without calling back, and
// touches nothing of the owner again. The rest of the batch runs.
TEST_F(JobReentryTest, AJobCancelledFromItsOwnBoneControllerStopsComposing) {
  struct Owner {
    SentinelPose pose;
    BoneControllerTable table;
    ActingCallback callback;
  };
  auto owner = std::make_unique<Owner>();
  ASSERT_TRUE(owner->table.Create(3));
  ActingController controller;  // outlives the owner: it is the code running when the owner goes
  ASSERT_TRUE(owner->table.Add(1, controller));
  std::vector<RigidTransform> last(kPoseMaxBones);
  ActingCallback lastCallback;

  AnimationJobHandle handle;
  controller.action = [&] {
    engine_.CancelJob(handle);
    owner.reset();
  };
  handle = Submit(&walker_, owner->pose.entries, kQueued, &owner->callback, &owner->table);
  const AnimationJobHandle lastHandle = Submit(&walker_, last.data(), kQueued, &lastCallback);
  engine_.EndFrame();

  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(engine_.WaitForJobs(handle), kPoseJobCancelled);
  EXPECT_EQ(engine_.WaitForJobs(lastHandle), kPoseJobDone);
  EXPECT_EQ(lastCallback.statuses, std::vector<uint8_t>{kPoseJobDone});
  ExpectPose(last.data(), PoseOf(walker_), "the job after the cancelled one");
}

}  // namespace
}  // namespace qv
