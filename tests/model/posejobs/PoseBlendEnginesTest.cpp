// The "Async" and "Sync" pose-blend engines on models and property-track data made with the
// writers: registration, handles, the two engines agreeing over random tracker and mask sets on
// real job threads, cancel and wait, refused jobs, the root of type-2 jobs, and plans released
// while a job reads them.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/animation/engineanim/EngineJobEngineSet.h"
#include "engine/animation/engineanim/jobs/PoseBlendTypes.h"
#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/core/job/JobSystem.h"
#include "tests/animation/skeleton/SkeletonTestSupport.h"
#include "tests/model/posejobs/PoseJobsTestSupport.h"
#include "tests/model/posejobs/PoseJobsThreads.h"

namespace qv::test {
namespace {

// Turns its bone by a fixed rotation about +y (after the bone is composed, before its children).
class TurnController final : public BoneController {
 public:
  void Call(const BoneControllerCall& call) override {
    // The quaternion holds the sine and cosine of half the angle: 0.38268343 and 0.92387953 belong
    // to 22.5 degrees, so the turn is 45 degrees.
    call.output.rotation = Quaternion::Multiply(call.output.rotation, Quaternion{0, 0.38268343f, 0, 0.92387953f});
  }
};

class PoseBlendEngines : public PoseJobsFixture {
 protected:
  void SetUp() override {
    PoseJobsFixture::SetUp();
    ASSERT_TRUE(system_.Start());
  }
  void TearDown() override {
    // The job threads stop before the base teardown frees what a job could still read: the
    // trackers first, then the accepted data entries.
    system_.Stop();
    PoseJobsFixture::TearDown();
  }

  EngineJobEngineSet& Engines() { return GetEngineAnimationImpl().JobEngines(); }

  // Owns nothing it points at: the trackers live in trackers_, the flags and the controller table
  // in the test body, and all of them must outlive the run.
  struct Job {
    std::vector<AnimationTracker*> trackers;
    const uint8_t* requested = nullptr;
    const BoneControllerTable* controllers = nullptr;
  };

  // Runs the job through the dispatcher with the type into out; the handle, waited for.
  AnimationJobHandle Run(const Job& job, int32_t type, RigidTransform* out, IPoseJobCallback* listener = nullptr) {
    // Waiting before the return lets callers pass local arrays and listeners. `out` needs room for
    // one transform per bone of the model.
    AnimationJobHandle handle;
    Engines().Submit(&handle, AnimationTrackerList{job.trackers.data(), static_cast<uint32_t>(job.trackers.size())},
                     out, job.controllers, nullptr, job.requested, type, listener);
    EXPECT_EQ(Engines().Wait(handle), kPoseJobDone);
    return handle;
  }

  JobSystem system_;
};

TEST_F(PoseBlendEngines, RegisterOnceLeavingTheLibraryEngineSelected) {
  GetEngineAnimationImpl().RegisterJobEngines();
  // LoadPosed registers on each call as well, so a test that loads two models depends on a repeat
  // being harmless.
  GetEngineAnimationImpl().RegisterJobEngines();
  EXPECT_TRUE(Engines().IsRegistered());
  EXPECT_STREQ(engine_->SelectedJobEngine()->Name(), "Default");
  // Spelled in lower case on purpose: the lookup has to find "Async" all the same.
  ASSERT_TRUE(engine_->SelectJobEngine("async"));
  EXPECT_EQ(engine_->SelectedJobEngine(), &Engines());
  ASSERT_TRUE(engine_->SelectJobEngine("Sync"));
  EXPECT_EQ(engine_->SelectedJobEngine(), &Engines().Sync());
}

TEST_F(PoseBlendEngines, HandlesCarryTheirEnginesMarkers) {
  ASSERT_NE(LoadPosed("hero", PoseModel(6, 1, 11), 2, 11), nullptr);
  Job job{{&Tracker("clip0", 250)}};
  RigidTransform sync[6];
  RecordingListener syncListener;
  const AnimationJobHandle s = Run(job, kPoseJobImmediate, sync, &syncListener);
  EXPECT_EQ(static_cast<uint32_t>(s.statusIndex), kSyncJobMarker);
  EXPECT_EQ(s.reserved, 0u) << "no scratch block";
  EXPECT_EQ(syncListener.Calls(), 1);
  // The same thread id shows that the listener was called from inside Submit, not from a job
  // thread.
  EXPECT_EQ(syncListener.Thread(), std::this_thread::get_id());

  RigidTransform async[6];
  RecordingListener asyncListener;
  const AnimationJobHandle a = Run(job, kPoseJobQueuedType, async, &asyncListener);
  EXPECT_EQ(static_cast<uint32_t>(a.statusIndex), kAsyncJobMarker);
  EXPECT_NE(a.reserved, 0u);
  EXPECT_EQ(asyncListener.Calls(), 1) << "Wait returns once the listener has been told";
  EXPECT_EQ(asyncListener.Last(), kPoseJobDone);
  EXPECT_NE(asyncListener.Thread(), std::this_thread::get_id());
  EXPECT_LT(MaxDifference(sync, async, 6), 1e-6f);
  EXPECT_EQ(Engines().Wait(a), kPoseJobDone) << "an ended job answers at once";
}

// Random trackers (clips, times, weights 0 to 1, masks of every stored kind, main trackers),
// requested subsets and controllers: the job threads give what the caller's thread gives.
TEST_F(PoseBlendEngines, AsyncOnJobThreadsEqualsSyncOverRandomConfigurations) {
  // The small weights probe the low end of blending, and 1.0 stands twice so that a third of the
  // draws are full weight.
  const float weights[] = {0.0f, 0.005f, 0.3f, 0.5f, 1.0f, 1.0f};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // The last seed goes to the largest bone count the engines take; the others stay between 2 and
    // 40.
    const uint32_t bones = seed == 12 ? kPoseBlendMaxBones : std::uniform_int_distribution<uint32_t>(2, 40)(rng);
    const std::string name = "random" + std::to_string(seed);
    ASSERT_NE(LoadPosed(name, PoseModel(bones, 4, seed), 4, seed), nullptr);
    for (uint32_t round = 0; round < 6; ++round) {
      SCOPED_TRACE(round);
      Job job;
      const uint32_t count = std::uniform_int_distribution<uint32_t>(1, 6)(rng);
      for (uint32_t t = 0; t < count; ++t) {
        const std::string clip = "clip" + std::to_string(rng() % 4);
        // Tracker 0 has full weight and no mask, so the random layers that follow blend over a
        // complete pose.
        const float weight = t == 0 ? 1.0f : weights[rng() % std::size(weights)];
        // Gives -1 to 3: -1 is no mask, 0 to 3 are the four masks PoseModel wrote for this model.
        const int32_t mask = t == 0 ? -1 : static_cast<int32_t>(rng() % 5) - 1;
        AnimationTracker& tracker = Tracker(clip.c_str(), rng() % 1001, weight, mask);
        if (rng() % 3 == 0) {
          tracker.SetRootMovement(true);
          tracker.SetRootBone(static_cast<int32_t>(rng() % bones));
        }
        // The pointer stays good while trackers_ grows, since the vector holds unique_ptrs and the
        // trackers themselves don't move.
        job.trackers.push_back(&tracker);
      }
      std::vector<uint8_t> requested(bones, 1);
      if (round % 2 == 1) {
        const Skeleton* skeleton = set_->GetSkeleton();
        for (uint32_t b = 0; b < bones; ++b) requested[b] = rng() % 2;
        // Ancestors with their descendants, as the node cache asks.
        for (uint32_t b = bones; b-- > 1;) {
          // One pass from the last bone down is enough because a parent has a lower index than its
          // child: if 5 is requested, it marks its parent 3, and 3 then marks its own parent 1.
          // The loop ends at bone 1, as the root's parent is -1 and can't be used as an index.
          if (requested[b] != 0) requested[skeleton->Bones()[b].parent] = 1;
        }
        job.requested = requested.data();
      }
      BoneControllerTable controllers;
      std::vector<std::unique_ptr<TurnController>> turns;
      // Holds for rounds 2 and 5. Round 5 is odd too, so controllers are tried with all bones
      // requested and with a subset.
      if (round % 3 == 2) {
        ASSERT_TRUE(controllers.Create(bones));
        // Each controller has its own heap block, so the reference given to the table survives the
        // growth of `turns`.
        for (uint32_t b = 0; b < bones; b += 3) controllers.Add(b, *turns.emplace_back(std::make_unique<TurnController>()));
        job.controllers = &controllers;
      }
      // Both start from the same default transforms, so a bone that neither run writes, such as
      // the root under these job types, compares equal.
      std::vector<RigidTransform> sync(bones), async(bones);
      Run(job, kPoseJobImmediate, sync.data());
      RecordingListener listener;
      Run(job, kPoseJobQueuedType, async.data(), &listener);
      EXPECT_EQ(listener.Calls(), 1);
      EXPECT_LT(MaxDifference(sync.data(), async.data(), bones), 1e-6f);
      // Has to come while the controllers still exist: `turns` is declared after the table and is
      // therefore destroyed before it.
      controllers.Clear(false, true);
    }
    trackers_.clear();
  }
}

// The later of two unmasked trackers replaces every bone the earlier one wrote, also those its
// clip has no track for (they go back to their bind entries).
TEST_F(PoseBlendEngines, ALaterUnmaskedTrackerReplacesEveryBone) {
  ASSERT_NE(LoadPosed("hero", PoseModel(9, 1, 5), 3, 5), nullptr);
  // With three clips, clip2 is the one without tracks for bones 2, 5 and 8, while clip1 has tracks
  // for all nine.
  for (const char* later : {"clip1", "clip2"}) {
    SCOPED_TRACE(later);
    AnimationTracker& first = Tracker("clip0", 300);
    AnimationTracker& second = Tracker(later, 700);
    for (int32_t type : {kPoseJobImmediate, kPoseJobQueuedType}) {
      RigidTransform both[9], alone[9], firstAlone[9];
      Run(Job{{&first, &second}}, type, both);
      Run(Job{{&second}}, type, alone);
      Run(Job{{&first}}, type, firstAlone);
      EXPECT_LT(MaxDifference(both, alone, 9), 1e-6f) << "type " << type;
      // Without this check the comparison above would also pass if the two clips happened to give
      // the same pose.
      EXPECT_GT(MaxDifference(both, firstAlone, 9), 0.01f) << "the clips pose the bones differently";
    }
  }
}

TEST_F(PoseBlendEngines, TypeTwoTakesTheRootFromThePoseOthersKeepIt) {
  ASSERT_NE(LoadPosed("hero", PoseModel(5, 1, 8), 1, 8), nullptr);
  const Job job{{&Tracker("clip0", 400)}};
  const RigidTransform sentinel(Vec3{7, 7, 7}, Quaternion{});
  // The braces set only element 0, the root, to the sentinel; the other four bones get the default
  // transform.
  RigidTransform kept[5] = {sentinel}, syncRoot[5] = {sentinel}, asyncRoot[5] = {sentinel};
  Run(job, kPoseJobImmediate, kept);
  // Goes straight to the synchronous engine, past the dispatcher. It needs no handle, as syncRoot
  // is filled when Submit returns.
  Engines().Sync().Submit(nullptr, AnimationTrackerList{job.trackers.data(), 1}, syncRoot, nullptr, nullptr, nullptr,
                          kPoseJobImmediateWithRoot, nullptr);
  Run(job, kPoseJobImmediateWithRoot, asyncRoot);
  EXPECT_EQ(kept[0].position.x, 7.0f);
  EXPECT_NE(syncRoot[0].position.x, 7.0f);
  EXPECT_LT(MaxDifference(syncRoot, asyncRoot, 5), 1e-6f);
}

TEST_F(PoseBlendEngines, JobsWithoutASkeletonWriteNothingAndTellNobody) {
  // Never given a set through InitFromSet, so the job finds no skeleton through it.
  AnimationTracker unbound;
  AnimationTracker* list[] = {&unbound};
  for (int32_t type : {kPoseJobImmediate, kPoseJobImmediateWithRoot, kPoseJobQueuedType}) {
    SCOPED_TRACE(type);
    RigidTransform out[2] = {RigidTransform(Vec3{3, 3, 3}, Quaternion{})};
    RecordingListener listener;
    AnimationJobHandle handle;
    Engines().Submit(&handle, AnimationTrackerList{list, 1}, out, nullptr, nullptr, nullptr, type, &listener);
    EXPECT_EQ(handle.statusIndex, -1);
    // Waiting on the handle of a refused job must answer with a failure at once instead of
    // blocking.
    EXPECT_EQ(Engines().Wait(handle), kPoseJobFailed);
    EXPECT_EQ(listener.Calls(), 0);
    EXPECT_EQ(out[0].position.x, 3.0f);
  }
}

// The engines pose at most 255 bones; a 256th bone never gets as far as a pose job, since the
// skeleton reader refuses it.
TEST_F(PoseBlendEngines, ASkeletonOf256BonesIsRefused) {
  tools::SkeletonDesc desc;
  for (uint32_t i = 0; i < 256; ++i) desc.bones.push_back(tools::Bone(BoneName(i), i == 0 ? -1 : 0));
  EXPECT_FALSE(Read(desc)->bonesRead);
  // Dropping one bone leaves 255, the largest count that is accepted, so the two checks sit on
  // either side of the limit.
  desc.bones.pop_back();
  EXPECT_TRUE(Read(desc)->bonesRead);
}

TEST_F(PoseBlendEngines, ACancelledJobWritesNothingAndTellsNobody) {
  ASSERT_NE(LoadPosed("hero", PoseModel(4, 1, 3), 1, 3), nullptr);
  const Job job{{&Tracker("clip0", 100)}};
  AnimationTrackerList list{job.trackers.data(), 1};
  RigidTransform out[4] = {};
  // Marks bone 1 and not bone 0, because this job type leaves the root alone even when it runs.
  out[1].position = Vec3{5, 5, 5};
  RecordingListener listener;
  AnimationJobHandle handle;
  {
    // Keeps the job threads busy so that Cancel meets a job still in the queue. The scope closes
    // before Wait, which would otherwise block on threads that are still held.
    JobThreadBlockers blockers;
    Engines().Submit(&handle, list, out, nullptr, nullptr, nullptr, kPoseJobQueuedType, &listener);
    Engines().Cancel(handle);
  }
  // A cancelled job still ends as done, not as failed; only the silent listener and the untouched
  // output tell the difference.
  EXPECT_EQ(Engines().Wait(handle), kPoseJobDone);
  EXPECT_EQ(Engines().AsyncEngine().JobsInFlight(), 0u) << "its scratch is freed all the same";
  EXPECT_EQ(listener.Calls(), 0);
  EXPECT_EQ(out[1].position.x, 5.0f);

  // A handle of another job at the same scratch address (a later serial) cancels nothing.
  {
    JobThreadBlockers blockers;
    Engines().Submit(&handle, list, out, nullptr, nullptr, nullptr, kPoseJobQueuedType, &listener);
    AnimationJobHandle stale = handle;
    stale.serial = handle.serial - 1;
    Engines().Cancel(stale);
  }
  Engines().Wait(handle);
  // The count is 1 and not 2 because the cancelled job above never reached this same listener.
  EXPECT_EQ(listener.Calls(), 1);
  EXPECT_NE(out[1].position.x, 5.0f);
}

TEST_F(PoseBlendEngines, WaitReturnsOnlyOnceTheJobHasEnded) {
  ASSERT_NE(LoadPosed("hero", PoseModel(4, 1, 4), 1, 4), nullptr);
  const Job job{{&Tracker("clip0", 100)}};
  RigidTransform out[4];
  RecordingListener listener;
  for (int i = 0; i < 20; ++i) {
    JobThreadBlockers blockers;
    AnimationJobHandle handle;
    Engines().Submit(&handle, AnimationTrackerList{job.trackers.data(), 1}, out, nullptr, nullptr, nullptr,
                     kPoseJobQueuedType, &listener);
    // The release has to come from another thread, since this one is blocked in Wait. It may land
    // before or during the wait, and the 20 rounds give both a chance.
    std::thread releaser([&] { blockers.Release(); });
    EXPECT_EQ(Engines().Wait(handle), kPoseJobDone);
    EXPECT_EQ(listener.Calls(), i + 1);
    // Joined before the end of the round, as the lambda uses `blockers` by reference.
    releaser.join();
  }
}

// Removing the import releases the plans a queued job reads: the release waits for the job.
TEST_F(PoseBlendEngines, ReleasingPlansWaitsForTheJobsReadingThem) {
  ASSERT_NE(LoadPosed("hero", PoseModel(7, 1, 9), 2, 9), nullptr);
  const Job job{{&Tracker("clip0", 100), &Tracker("clip1", 900)}};
  RigidTransform out[7];
  RecordingListener listener;
  JobThreadBlockers blockers;
  AnimationJobHandle handle;
  Engines().Submit(&handle, AnimationTrackerList{job.trackers.data(), 2}, out, nullptr, nullptr, nullptr,
                   kPoseJobQueuedType, &listener);
  // RemoveEngineAnimation blocks this thread until the job has ended, so a second thread must free
  // the job threads or the test would hang.
  std::thread releaser([&] { blockers.Release(); });
  set_->RemoveEngineAnimation(dataSetId_);
  // No Wait was called, so a count of 1 shows that the removal let the job run to its normal end
  // and did not cancel it.
  EXPECT_EQ(listener.Calls(), 1);
  EXPECT_EQ(Engines().AsyncEngine().JobsInFlight(), 0u);
  releaser.join();
}

}  // namespace
}  // namespace qv::test
