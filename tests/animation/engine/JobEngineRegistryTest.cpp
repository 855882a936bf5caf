// The job-engine name table, selection and forwarding, and the per-frame layer store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/core/string/NameHash.h"

namespace qv {
namespace {

// Records what the engine forwards to it.
class ProbeJobEngine : public AnimationJobEngine {
 public:
  uint8_t Wait(const AnimationJobHandle& handle) override {
    calls.push_back("Wait " + std::to_string(handle.statusIndex));
    // An arbitrary value: the test expects this same 5 from WaitForJobs, which shows that the job
    // engine's answer is passed through.
    return 5;
  }
  void Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* /*pose*/,
              const BoneControllerTable* /*controllers*/, void* /*user*/, const uint8_t* /*includeMask*/,
              int32_t jobType, IPoseJobCallback* /*callback*/) override {
    calls.push_back("Submit " + std::to_string(trackers.count) + " " + std::to_string(jobType));
    // Written into the caller's handle. The later Wait and Cancel entries must show this 42, so
    // the handle has to travel through the engine unchanged.
    handle->statusIndex = 42;
  }
  void Cancel(const AnimationJobHandle& handle) override {
    calls.push_back("Cancel " + std::to_string(handle.statusIndex));
  }
  uint32_t RunBatch() override {
    calls.push_back("RunBatch");
    return 0;
  }
  // One string per forwarded call, so a single comparison checks which calls came, in which order
  // and with which values.
  std::vector<std::string> calls;
};

TEST(JobEngineRegistryTest, DefaultIsSelectedAndFoundWhateverTheCase) {
  AnimationEngineImpl engine;
  AnimationJobEngine* initial = engine.SelectedJobEngine();
  ASSERT_NE(initial, nullptr);
  EXPECT_STREQ(initial->Name(), "Default");
  EXPECT_EQ(initial->NameHash(), ComputeNameHash("Default"));
  for (const char* name : {"default", "DEFAULT", "Default"}) {
    EXPECT_TRUE(engine.SelectJobEngine(name)) << name;
    EXPECT_EQ(engine.SelectedJobEngine(), initial);
  }
  // One letter too many, one too few, nothing and an unregistered name: a matching prefix is not
  // enough, and a failed selection, null included, keeps the previous job engine.
  for (const char* name : {"Defaults", "Defaul", "", "Async"}) EXPECT_FALSE(engine.SelectJobEngine(name)) << name;
  EXPECT_FALSE(engine.SelectJobEngine(nullptr));
  EXPECT_EQ(engine.SelectedJobEngine(), initial);
}

TEST(JobEngineRegistryTest, RegisteredJobEngineReceivesTheForwardedOperations) {
  AnimationEngineImpl engine;
  ProbeJobEngine probe;
  // The probe sets neither name nor hash itself; registration gives it both, and keeps the
  // spelling passed here although selection ignores case.
  engine.RegisterJobEngine("Probe", &probe);
  EXPECT_STREQ(probe.Name(), "Probe");
  EXPECT_EQ(probe.NameHash(), ComputeNameHash("Probe"));
  ASSERT_TRUE(engine.SelectJobEngine("PROBE"));

  AnimationJobHandle handle;
  engine.SubmitJob(&handle, AnimationTrackerList{nullptr, 0}, nullptr, nullptr, nullptr, nullptr, 3, nullptr);
  EXPECT_EQ(handle.statusIndex, 42);
  EXPECT_EQ(engine.WaitForJobs(handle), 5);
  engine.CancelJob(handle);
  // EndFrame runs the selected job engine's batch and returns the index of the layer array that is
  // now current, which flips between 0 and 1.
  const uint32_t before = engine.FrameLayerIndex();
  EXPECT_EQ(engine.EndFrame(), before ^ 1u);
  EXPECT_EQ((std::vector<std::string>{"Submit 0 3", "Wait 42", "Cancel 42", "RunBatch"}), probe.calls);

  // Back to the built-in one; a job engine that goes away leaves the table.
  ASSERT_TRUE(engine.SelectJobEngine("default"));
  {
    ProbeJobEngine temporary;
    engine.RegisterJobEngine("Temporary", &temporary);
    EXPECT_TRUE(engine.SelectJobEngine("temporary"));
    // Deselected before the scope ends, so the engine is not left with a selected job engine that
    // has been destroyed.
    EXPECT_TRUE(engine.SelectJobEngine("default"));
  }
  EXPECT_FALSE(engine.SelectJobEngine("temporary"));
}

TEST(JobEngineRegistryTest, BuiltInJobEngineIssuesStatusesAroundTheRing) {
  AnimationEngineImpl engine;
  AnimationJobHandle first;
  engine.SubmitJob(&first, AnimationTrackerList{}, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
  EXPECT_EQ(first.statusIndex, 0);
  EXPECT_EQ(engine.WaitForJobs(first), kPoseJobFailed);
  AnimationJobHandle last;
  // Immediate jobs: a frame queues at most 511.
  for (uint32_t i = 1; i < kPoseJobStatusCount; ++i) {
    // The first job took index 0, so this loop takes 1 up to kPoseJobStatusCount - 1 and the
    // submission after it starts over at 0.
    engine.SubmitJob(&last, AnimationTrackerList{}, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
  }
  EXPECT_EQ(last.statusIndex, static_cast<int32_t>(kPoseJobStatusCount - 1));
  engine.SubmitJob(&last, AnimationTrackerList{}, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
  EXPECT_EQ(last.statusIndex, 0);
  EXPECT_EQ(engine.WaitForJobs(AnimationJobHandle{0, -1}), kPoseJobFailed);
}

TEST(JobEngineRegistryTest, FrameLayersComeFromTheCurrentArrayUntilItIsFull) {
  AnimationEngineImpl engine;
  EXPECT_EQ(engine.FrameLayerIndex(), 1u);
  PoseLayer* first = engine.AllocateFrameLayers(32);
  ASSERT_NE(first, nullptr);
  PoseLayer* second = engine.AllocateFrameLayers(32);
  EXPECT_EQ(second, first + 32);
  EXPECT_EQ(engine.FrameLayerCount(), 64u);
  EXPECT_EQ(engine.AllocateFrameLayers(0), nullptr);
  // With 64 layers used, this asks for one more than is left. It is refused whole and takes
  // nothing, so the exact remainder still fits afterwards.
  EXPECT_EQ(engine.AllocateFrameLayers(kFrameLayerCapacity - 64 + 1), nullptr);
  EXPECT_NE(engine.AllocateFrameLayers(kFrameLayerCapacity - 64), nullptr);
  EXPECT_EQ(engine.AllocateFrameLayers(1), nullptr);

  // The next frame fills the other array from its start.
  EXPECT_EQ(engine.EndFrame(), 0u);
  EXPECT_EQ(engine.FrameLayerCount(), 0u);
  PoseLayer* next = engine.AllocateFrameLayers(1);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, first);
  EXPECT_EQ(engine.EndFrame(), 1u);
  // The second flip returns to array 1 and fills it from its start again, so the very first
  // address is handed out once more: a frame's layers are reused two frames later.
  EXPECT_EQ(engine.AllocateFrameLayers(1), first);
  EXPECT_NE(engine.FixedLayers(), nullptr);
}

TEST(JobEngineRegistryTest, TheProcessEngineIsRegisteredUnderItsInterfaceName) {
  IAnimationEngine* engine = GetAnimationEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_STREQ(engine->GetClassName(), "IAnimationEngine");
  EXPECT_TRUE(engine->SelectJobEngine("default"));
}

}  // namespace
}  // namespace qv
