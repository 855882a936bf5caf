// AnimationJobEngine: turns pose requests (pose jobs) into output poses. The animation engine
// keeps job engines in a name table, selects one and forwards its WaitForJobs, SubmitJob,
// CancelJob and EndFrame to it; the engine builds the "Default" one itself. Other job engines
// derive from this class and override the operations.
//
// A job names a list of trackers (its layers), a pose buffer (one RigidTransform per bone, at
// most 256), an optional bone controller table with a user value, an optional include mask (one
// byte per bone) and an optional completion callback. Types 1 and 2 run at once on the caller's
// thread (2 also writes the root bone's own animated transform); every other type is queued until
// the frame's EndFrame runs the batch. Callers read a job's outcome through its status byte in a
// ring of 768 statuses: 0 queued, 1 failed, 5 done, 6 cancelled.
//
// Threads: every operation runs on the thread that runs the animation update (the main thread).
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/string/Strings.h"

namespace qv {

class AnimationTracker;
class BoneControllerTable;
class IAnimationEngine;
struct RigidTransform;

inline constexpr uint32_t kPoseJobStatusCount = 768;
inline constexpr uint8_t kPoseJobQueued = 0;
inline constexpr uint8_t kPoseJobFailed = 1;
inline constexpr uint8_t kPoseJobDone = 5;
inline constexpr uint8_t kPoseJobCancelled = 6;

inline constexpr int32_t kPoseJobImmediate = 1;
inline constexpr int32_t kPoseJobImmediateWithRoot = 2;

// What Submit hands back: the status index, -1 when the job got no status slot.
struct AnimationJobHandle {
  uint32_t reserved = 0;
  int32_t statusIndex = -1;
};

// The trackers of a job in the caller's order (a model instance has at most 32).
struct AnimationTrackerList {
  AnimationTracker* const* trackers = nullptr;
  uint32_t count = 0;
};

// Told a job's final status once.
class IPoseJobCallback {
 public:
  virtual void OnPoseJobDone(uint8_t status) = 0;

 protected:
  ~IPoseJobCallback() = default;
};

// The link by which the engine's name table holds a job engine.
struct AnimationJobEngineNameTag;

class AnimationJobEngine : public ListNode<AnimationJobEngineNameTag> {
 public:
  // engine: the animation engine whose layer store and qualified animations the jobs use.
  explicit AnimationJobEngine(IAnimationEngine* engine = nullptr);
  // Leaves the engine's name table.
  virtual ~AnimationJobEngine();
  AnimationJobEngine(const AnimationJobEngine&) = delete;
  AnimationJobEngine& operator=(const AnimationJobEngine&) = delete;

  // The status byte of the handle's job; 1 for a handle without a status slot.
  virtual uint8_t Wait(const AnimationJobHandle& handle);
  // Issues a status index and queues or runs the job; the handle is written before returning.
  virtual void Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
                      const BoneControllerTable* controllers, void* user, const uint8_t* includeMask,
                      int32_t jobType, IPoseJobCallback* callback);
  // Cancels a queued job of the current frame (status 6, its callback dropped).
  virtual void Cancel(const AnimationJobHandle& handle);
  // Runs every queued job and switches job arrays; answers the new array index.
  virtual uint32_t RunBatch();

  // The name the engine registered this job engine under, and its hash (set by the engine).
  IAnimationEngine* Engine() const { return engine_; }
  const char* Name() const { return name_.Get(); }
  uint32_t NameHash() const { return nameHash_; }
  void SetName(const char* name, uint32_t nameHash) {
    name_.Set(name);
    nameHash_ = nameHash;
  }

 protected:
  // The status slot after the last one issued becomes the next job's (the ring wraps at 768).
  int32_t IssueStatus();
  uint8_t StatusAt(int32_t index) const;
  void SetStatus(int32_t index, uint8_t status);
  uint32_t ArrayIndex() const { return arrayIndex_; }
  void ToggleArray() { arrayIndex_ ^= 1u; }

 private:
  IAnimationEngine* engine_;
  CHeapString name_;
  uint32_t nameHash_ = 0;
  uint8_t statuses_[kPoseJobStatusCount] = {};
  uint32_t ringPosition_ = kPoseJobStatusCount - 1;  // the first job gets index 0
  uint32_t arrayIndex_ = 1;
};

}  // namespace qv
