// Model instances posed by the "Async" engine: the job thread only publishes the completion and
// the instance finishes it on its next update; replacing the model, removing a tracker and
// destroying the instance while a job is queued or running leave nothing dangling (ASan).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/animation/engineanim/EngineJobEngineSet.h"
#include "engine/core/job/JobSystem.h"
#include "tests/model/posejobs/PoseJobsTestSupport.h"
#include "tests/model/posejobs/PoseJobsThreads.h"

namespace qv::test {
namespace {

constexpr uint32_t kBones = 12;

class PoseJobLifecycle : public PoseJobsFixture {
 protected:
  void SetUp() override {
    PoseJobsFixture::SetUp();
    ASSERT_TRUE(system_.Start());
    file_ = LoadPosed("hero", PoseModel(kBones, 2, 21), 3, 21);
    ASSERT_NE(file_, nullptr);
    ASSERT_TRUE(engine_->SelectJobEngine("Async"));
  }
  void TearDown() override {
    system_.Stop();
    PoseJobsFixture::TearDown();
  }

  EngineAsyncJobEngine& Async() { return GetEngineAnimationImpl().JobEngines().AsyncEngine(); }

  // The built-in tracker on clip0, tracker 3 on clip1 at half weight through mask 0.
  void Pose(CModelInstance& instance) {
    ASSERT_EQ(instance.SetTrackerAnimation(AnimationTracker::kBaseTrackerId, Hash("clip0"), false), 0);
    AnimationTracker* layer = instance.AddTracker(3);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(instance.SetTrackerAnimation(3, Hash("clip1"), false), 0);
    layer->SetWeight(0.5f);
    layer->SetBoneMask(0);
    layer->SetTime(600);
    instance.BuiltInTracker().SetTime(250);
    instance.Invalidate();
  }

  // What the synchronous engine makes of the instance's trackers now.
  std::vector<RigidTransform> SyncPose(const CModelInstance& instance) {
    std::vector<AnimationTracker*> list;
    for (AnimationTracker& tracker : instance.Trackers()) list.push_back(&tracker);
    std::vector<RigidTransform> out(kBones);
    GetEngineAnimationImpl().JobEngines().Sync().Submit(nullptr, AnimationTrackerList{list.data(), static_cast<uint32_t>(list.size())},
                                                        out.data(), nullptr, nullptr, nullptr, kPoseJobImmediate, nullptr);
    return out;
  }

  JobSystem system_;
  CModelFile* file_ = nullptr;
};

TEST_F(PoseJobLifecycle, TheJobThreadPublishesAndTheNextUpdateFinishes) {
  CModelInstance& instance = Attach(file_);
  Pose(instance);
  instance.StartPoseJob();
  ASSERT_TRUE(instance.HasPendingPoseJob());
  Async().WaitForAll();
  EXPECT_TRUE(instance.HasPendingPoseJob()) << "the job thread only published its status";
  EXPECT_TRUE(instance.NodeCache().IsStale());
  const uint32_t queued = instance.RenderUpdatesQueued();
  instance.Update(16);
  EXPECT_FALSE(instance.HasPendingPoseJob());
  EXPECT_FALSE(instance.NodeCache().IsStale());
  EXPECT_GT(instance.RenderUpdatesQueued(), queued);
  const std::vector<RigidTransform> expected = SyncPose(instance);
  EXPECT_LT(MaxDifference(instance.NodeCache().Transforms(), expected.data(), kBones), 1e-6f);
}

TEST_F(PoseJobLifecycle, ReplacingTheModelWaitsForTheJob) {
  CModelFile* other = Load("other", PoseModel(kBones + 3, 1, 22));
  ASSERT_NE(other, nullptr);
  CModelInstance& instance = Attach(file_);
  for (int i = 0; i < 30; ++i) {
    instance.SetModelFile(file_, nullptr);
    Pose(instance);
    // Half the time the job is still held in the ring, half the time it may be running.
    std::unique_ptr<JobThreadBlockers> blockers = i % 2 == 0 ? std::make_unique<JobThreadBlockers>() : nullptr;
    instance.StartPoseJob();
    std::thread releaser([&] {
      if (blockers) blockers->Release();
    });
    instance.SetModelFile(other, nullptr);
    EXPECT_FALSE(instance.HasPendingPoseJob());
    releaser.join();
  }
  EXPECT_EQ(Async().JobsInFlight(), 0u);
}

TEST_F(PoseJobLifecycle, RemovingATrackerLeavesTheJobItsCopy) {
  CModelInstance& instance = Attach(file_);
  for (int i = 0; i < 30; ++i) {
    Pose(instance);
    instance.StartPoseJob();
    ASSERT_TRUE(instance.RemoveTracker(3));
    Async().WaitForAll();
    instance.Update(16);
    EXPECT_TRUE(instance.NodeCache().IsStale()) << "the job was submitted before the tracker went";
  }
  ScaledTransform bone;
  EXPECT_TRUE(instance.GetBoneTransform(kBones - 1, bone, false));
  const std::vector<RigidTransform> expected = SyncPose(instance);
  EXPECT_LT(MaxDifference(instance.NodeCache().Transforms(), expected.data(), kBones), 1e-6f);
}

TEST_F(PoseJobLifecycle, DestroyingTheInstanceWaitsForTheJob) {
  for (int i = 0; i < 30; ++i) {
    auto instance = std::make_unique<CModelInstance>();
    instance->SetModelFile(file_, nullptr);
    Pose(*instance);
    std::unique_ptr<JobThreadBlockers> blockers = i % 2 == 0 ? std::make_unique<JobThreadBlockers>() : nullptr;
    instance->StartPoseJob();
    std::thread releaser([&] {
      if (blockers) blockers->Release();
    });
    instance.reset();
    releaser.join();
  }
  EXPECT_EQ(Async().JobsInFlight(), 0u);
}

// The owner of a job waits for it and cancels it through whichever engine is selected then, which
// knows nothing of another engine's handles: selecting another engine first ends the outgoing
// engine's jobs. Async to Default with the job held in the ring: the instance destroyed after the
// switch must not be written by the job later (ASan). Default to Async with a queued job: the job
// runs at the switch instead of never, and the instance poses again.
TEST_F(PoseJobLifecycle, SelectingAnotherEngineEndsTheJobsOfTheOneLeft) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(engine_->SelectJobEngine("Async"));
    auto instance = std::make_unique<CModelInstance>();
    instance->SetModelFile(file_, nullptr);
    Pose(*instance);
    auto blockers = std::make_unique<JobThreadBlockers>();
    instance->StartPoseJob();
    ASSERT_TRUE(instance->HasPendingPoseJob());
    std::thread releaser([&] { blockers->Release(); });
    ASSERT_TRUE(engine_->SelectJobEngine("Default"));
    EXPECT_EQ(Async().JobsInFlight(), 0u);
    instance.reset();
    releaser.join();
    blockers.reset();
  }

  CModelInstance& instance = Attach(file_);
  Pose(instance);
  instance.StartPoseJob();
  ASSERT_TRUE(instance.HasPendingPoseJob()) << "queued until the frame ends";
  ASSERT_TRUE(engine_->SelectJobEngine("Async"));
  engine_->EndFrame();
  instance.Update(16);
  EXPECT_FALSE(instance.HasPendingPoseJob());
  instance.Invalidate();
  instance.StartPoseJob();
  Async().WaitForAll();
  instance.Update(16);
  EXPECT_FALSE(instance.HasPendingPoseJob());
  EXPECT_FALSE(instance.NodeCache().IsStale());
  const std::vector<RigidTransform> expected = SyncPose(instance);
  EXPECT_LT(MaxDifference(instance.NodeCache().Transforms(), expected.data(), kBones), 1e-6f);
}

// A node controller that reads its own instance's bones starts an evaluation of that instance
// from inside the one that calls it, which calls the controller again. Like the library's engine,
// the pose-blend engines run two evaluations one inside the other and refuse a third: the
// outermost finishes instead of the thread's stack running out. (Queued under "Async" the
// controller runs on a job thread, where reading its instance would wait for the very job that
// calls it: controllers there read what the call hands them.)
TEST_F(PoseJobLifecycle, AControllerReadingItsOwnInstanceNestsTwoLevelsDeep) {
  struct Reader {
    CModelInstance* instance = nullptr;
    std::atomic<int> calls{0};
    static void Read(ModelNodeControllerRecord&, void* user) {
      auto* self = static_cast<Reader*>(user);
      if (self->calls.fetch_add(1) > 100) return;  // without a limit: stop well before the stack does
      ScaledTransform hand;
      self->instance->GetBoneTransform(kBones - 1, hand, false);
    }
  };
  for (const char* engine : {"Sync", "Async"}) {
    for (const bool queued : {false, true}) {
      if (queued && std::string(engine) == "Async") continue;
      SCOPED_TRACE(std::string(engine) + (queued ? " queued" : " immediate"));
      ASSERT_TRUE(engine_->SelectJobEngine(engine));
      CModelInstance& instance = Attach(file_);
      Pose(instance);
      Reader reader;
      reader.instance = &instance;
      ASSERT_TRUE(instance.AddNodeController(0, &Reader::Read, &reader, -1));
      if (queued) {
        instance.StartPoseJob();
        EXPECT_FALSE(instance.HasPendingPoseJob()) << "the synchronous engine ends it inside the submit";
      } else {
        ScaledTransform hand;
        EXPECT_TRUE(instance.GetBoneTransform(kBones - 1, hand, false));
      }
      EXPECT_GE(reader.calls.load(), 2);
      EXPECT_LE(reader.calls.load(), 3);
      instance.RemoveNodeControllers(0, &Reader::Read, &reader);
    }
  }
}

}  // namespace
}  // namespace qv::test
