// Pose evaluation on the job threads, each job on its own context, while the main thread submits
// immediate and queued pose jobs, ends frames and locks and unlocks key data: run under
// ThreadSanitizer (the "concurrency" label).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/animation/engine/KeyLocation.h"
#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/animation/pose/LayerEvaluation.h"
#include "engine/animation/pose/LayerSelect.h"
#include "engine/animation/pose/PoseCompose.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/job/JobSystem.h"
#include "tests/animation/jobs/JobTestSupport.h"

namespace qv {
namespace {

// Each of the kJobs jobs evaluates kRounds times, and the main thread also runs kRounds frames.
constexpr uint32_t kJobs = 24;
constexpr uint32_t kRounds = 40;

// One job: evaluates the walk at a key on its own context, kRounds times.
struct EvaluationJob {
  IAnimationEngine* engine = nullptr;
  const Skeleton* skeleton = nullptr;
  // Layer, pose and flag belong to one job alone and need no lock; the engine and the skeleton are
  // shared by all jobs.
  PoseLayer layer;
  RigidTransform pose[3];
  bool allDone = true;
};

// The order within a round matters: the bone block is registered before the request names its
// slot, the keys are located before the layers are evaluated, and the locks are released only
// after the last use of the key data.
void EvaluateOnJobThread(void* argument) {
  auto& job = *static_cast<EvaluationJob*>(argument);
  auto context = std::make_unique<PoseContext>();
  for (uint32_t round = 0; round < kRounds; ++round) {
    context->Reset();
    context->includeRoot = 1;
    const uint8_t bones = context->RegisterBlock(job.skeleton->Bones(), job.skeleton->BoneCount() * sizeof(BoneRecord));
    context->requests[0][kNextKeyRequest].usingBones = bones;
    context->requests[0][kNextKeyRequest].usingBoneCount = job.skeleton->BoneCount();
    context->ComputeOrder(*job.skeleton, nullptr, nullptr);
    BuildOverrideTable(*context, &job.layer, 1);
    // Results are and-ed together, so one failed round out of forty still shows at the end.
    job.allDone &= LocateLayerKeys(*job.engine, job.layer, *context, context->requests[0][kNextKeyRequest],
                                   context->requests[0][kPreviousKeyRequest]);
    EvaluateLayers(*context, &job.layer, 1);
    ComposePose(*context, job.pose, 3);
    ReleaseKeyRequests(*context);
  }
}

constexpr JobDescriptor kEvaluationDescriptor{"AnimationTestEvaluate", EvaluateOnJobThread};

TEST(PoseThreadsTest, JobThreadsEvaluateWhileTheMainThreadRunsFrames) {
  test::LoadedAnimationSet set("threads");
  IAnimationEngine* engine = GetAnimationEngine();
  const uint32_t walk = set.Id("walk");
  // Sized once and not resized afterwards, because the job threads hold pointers to the elements.
  std::vector<EvaluationJob> jobs(kJobs);
  for (uint32_t i = 0; i < kJobs; ++i) {
    jobs[i].engine = engine;
    jobs[i].skeleton = set.set->GetSkeleton();
    jobs[i].layer.previousAnimationId = jobs[i].layer.animationId = walk;
    // Keys repeat every 4 jobs and fractions every 5, so the first 20 jobs cover every pairing.
    // Job 6, for example, blends from key 2 to key 3 at 0.25.
    jobs[i].layer.previousKey = i % 4;
    jobs[i].layer.nextKey = i % 4 + 1;
    jobs[i].layer.fraction = 0.25f * float(i % 5);
  }

  JobSystem system;
  ASSERT_TRUE(system.Start());
  JobCounter counter;
  counter.Init("AnimationTest");
  // The full count is added before the first push; otherwise early jobs could bring the counter to
  // zero while others were still to come.
  counter.Add(kJobs);
  for (EvaluationJob& job : jobs) ASSERT_TRUE(PushJob(kEvaluationDescriptor, &counter, &job));

  AnimationTracker walker;
  walker.Init(walk);
  QualifiedAnimation* record = set.Record("walk");
  std::vector<RigidTransform> pose(kPoseMaxBones);
  for (uint32_t frame = 0; frame < kRounds; ++frame) {
    // The times run from 0 in steps of 13 up to 507 at frame 39.
    walker.SetTime(frame * 13 % 550);
    AnimationTracker* const list[1] = {&walker};
    AnimationJobHandle immediate, queued;
    engine->SubmitJob(&immediate, AnimationTrackerList{list, 1}, pose.data(), nullptr, nullptr, nullptr,
                      kPoseJobImmediateWithRoot, nullptr);
    // The immediate job must be done before the queued one is submitted, since both write to the
    // same pose array.
    EXPECT_EQ(engine->WaitForJobs(immediate), kPoseJobDone);
    engine->SubmitJob(&queued, AnimationTrackerList{list, 1}, pose.data(), nullptr, nullptr, nullptr,
                      kPoseJobQueuedType, nullptr);
    uint32_t size = 0;
    // Unlock is called only after a lock that gave data, which keeps the two calls paired.
    if (record->LockKeyData(&size) != nullptr) record->UnlockKeyData();
    engine->EndFrame();
    // Waiting here also keeps the next frame's immediate job from writing the pose while this one
    // still does.
    EXPECT_EQ(engine->WaitForJobs(queued), kPoseJobDone);
  }
  // The jobs' results may be read only after this wait; before it, the threads may still be
  // writing them.
  counter.Wait();
  system.Stop();

  for (uint32_t i = 0; i < kJobs; ++i) {
    EXPECT_TRUE(jobs[i].allDone) << i;
    const std::vector<test::Pose3> expected =
        test::ModelPose(test::kWalk, test::kWalkKeys, jobs[i].layer.previousKey, jobs[i].layer.fraction);
    for (uint32_t bone = 0; bone < 3; ++bone) test::ExpectNear(jobs[i].pose[bone], expected[bone], 2e-3, "job bone");
  }
}

}  // namespace
}  // namespace qv
