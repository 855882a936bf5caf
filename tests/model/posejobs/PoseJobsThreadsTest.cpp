// Many model instances posed by the "Async" engine on the job threads while the main thread runs
// frames: trackers advance and their jobs start, updates finish completions, synchronous reads,
// controller changes and instances replaced all go on between them. Run under ThreadSanitizer
// (the "concurrency" label); at the end every instance's transforms are what the synchronous
// engine gives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/animation/engineanim/EngineJobEngineSet.h"
#include "engine/core/job/JobSystem.h"
#include "tests/model/posejobs/PoseJobsTestSupport.h"

namespace qv::test {
namespace {

// The counts are tied to the frame numbers used below: a controller goes on in frame 10 and off in
// frame 25, and instances are replaced in frames 12, 25 and 38. With 40 frames the last newcomers
// get one full frame before the final check.
constexpr uint32_t kBones = 16;
constexpr uint32_t kInstances = 48;
constexpr uint32_t kFrames = 40;

// PreUpdate is handed a key string callback; the strings play no part in this test.
void IgnoreKeyString(CModelInstance*, const char*) {}

// Multiplies in a turn of about 0.2 radians about X (0.0998 and 0.995 are the sine and cosine of
// 0.1). It touches only the record it is given, so calls for different instances share nothing.
void Tilt(ModelNodeControllerRecord& record, void*) {
  record.transform->rotation = Quaternion::Multiply(record.transform->rotation, Quaternion{0.0998f, 0, 0, 0.995f});
}

class PoseJobsThreads : public PoseJobsFixture {
 protected:
  // Varies the instances by index, so a replacement made with the same i gets the same setup.
  // Example: i = 7 gives rate 0.7 and bone mask 0; ids 2 and 5 differ by 3, so both trackers get
  // the same mask.
  std::unique_ptr<CModelInstance> Make(CModelFile* file, uint32_t i) {
    auto instance = std::make_unique<CModelInstance>();
    instance->SetModelFile(file, nullptr);
    instance->SetTrackerAnimation(AnimationTracker::kBaseTrackerId, Hash("clip0"), false);
    for (uint32_t id : {2u, 5u}) {
      AnimationTracker* tracker = instance->AddTracker(id);
      instance->SetTrackerAnimation(id, Hash(id == 2 ? "clip1" : "clip2"), false);
      tracker->SetWeight(id == 2 ? 1.0f : 0.4f);
      tracker->SetBoneMask(static_cast<int32_t>((i + id) % 3));
      tracker->SetRate(0.5f + 0.1f * static_cast<float>(i % 5));
    }
    return instance;
  }
};

TEST_F(PoseJobsThreads, ManyInstancesPoseOnTheJobThreadsWhileFramesRun) {
  JobSystem system;
  ASSERT_TRUE(system.Start());
  CModelFile* file = LoadPosed("crowd", PoseModel(kBones, 3, 31), 3, 31);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(engine_->SelectJobEngine("Async"));
  // Declared after the job system, so an early return from a failed assertion destroys the
  // instances before it.
  std::vector<std::unique_ptr<CModelInstance>> crowd;
  std::vector<bool> controlled(kInstances, false);
  for (uint32_t i = 0; i < kInstances; ++i) crowd.push_back(Make(file, i));

  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    // Jobs are started for the whole crowd before the second loop touches an instance, which lets
    // them overlap with the reads, changes and replacements there.
    for (auto& instance : crowd) {
      instance->PreUpdate(16, &IgnoreKeyString);
      instance->StartPoseJob();
    }
    for (uint32_t i = 0; i < kInstances; ++i) {
      CModelInstance& instance = *crowd[i];
      if (frame % 5 == i % 5) {
        ScaledTransform bone;
        EXPECT_TRUE(instance.GetBoneTransform(kBones - 1, bone, true));
      }
      if (frame == 10 && i % 4 == 0) {
        EXPECT_TRUE(instance.AddNodeController(3, &Tilt, nullptr, -1));
        controlled[i] = true;
      }
      // The flag is needed because instances 0 and 28 got a controller in frame 10 and were
      // replaced in frame 12. Every controller is gone after this frame, so the final comparison
      // can pass none.
      if (frame == 25 && controlled[i]) {
        EXPECT_EQ(instance.RemoveNodeControllers(3, &Tilt, nullptr), 1u);
        controlled[i] = false;
      }
      // The assignment destroys the old instance, possibly with its job unfinished. The reference
      // taken above dangles from here on, hence crowd[i] in the update below.
      if (frame % 13 == 12 && i % 7 == 0) {
        crowd[i] = Make(file, i);
        controlled[i] = false;
      }
      crowd[i]->Update(16);
    }
  }
  // Waiting first means the Update below finds each job done and can finish it, leaving none
  // pending.
  GetEngineAnimationImpl().JobEngines().AsyncEngine().WaitForAll();
  for (auto& instance : crowd) {
    instance->Update(16);
    ASSERT_FALSE(instance->HasPendingPoseJob());
    ScaledTransform bone;
    EXPECT_TRUE(instance->GetBoneTransform(kBones - 1, bone, false));
    std::vector<AnimationTracker*> list;
    for (AnimationTracker& tracker : instance->Trackers()) list.push_back(&tracker);
    // The reference pose is evaluated from the instance's own trackers as they stand now, so
    // nothing may advance them between the last Update and the comparison.
    std::vector<RigidTransform> expected(kBones);
    GetEngineAnimationImpl().JobEngines().Sync().Submit(nullptr, AnimationTrackerList{list.data(), static_cast<uint32_t>(list.size())},
                                                        expected.data(), nullptr, nullptr, nullptr, kPoseJobImmediate,
                                                        nullptr);
    EXPECT_LT(MaxDifference(instance->NodeCache().Transforms(), expected.data(), kBones), 1e-6f);
  }
  // The instances go while the job threads still run; only then is the system stopped.
  crowd.clear();
  system.Stop();
}

}  // namespace
}  // namespace qv::test
