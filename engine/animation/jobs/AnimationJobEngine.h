// AnimationJobEngine: turns pose requests (pose jobs) into output poses. The animation engine
// keeps job engines in a name table, selects one and forwards its WaitForJobs, SubmitJob,
// CancelJob and EndFrame to it; the engine builds the "Default" one itself (this class). Other job
// engines derive from it and override the operations.
//
// A job names a list of trackers (its layers), a pose buffer (one RigidTransform per bone, at
// most 256), an optional bone controller table with a user value, an optional include mask (one
// byte per bone) and an optional completion callback. Types 1 and 2 run at once on the caller's
// thread (2 also writes the root bone's own animated transform to entry 0); every other type is
// queued until the frame's EndFrame runs the batch (RunBatch). Callers read a job's outcome
// through its status byte in a ring of 768 statuses: 0 queued, 1 failed, 5 done, 6 cancelled.
//
// Layers: the tracker list is walked in order, each tracker copied into a PoseLayer (its key
// cursor, bone mask, root value and weight); the walk stops at the first tracker that is neither
// the base tracker (id 255) nor masked. A queued job reserves its layers (as many as the list
// holds, at most 32) from the engine's per-frame layer store; when the store cannot hold them the
// job has no layers and ends with status 1 at EndFrame, writing nothing. Immediate jobs use the
// engine's fixed area. A job without layers fails (status 1) and calls no callback.
//
// Evaluation: prepare (the base layer's animation resolved, the evaluation order computed with
// the controllers and include mask, masks registered, the override table built, every layer's
// keys located and their key data locked), evaluate, compose (with the controllers when the table
// has any), status 5 (1 when the preparation failed, and then nothing is written), every lock
// released, the callback called once with the status when the job had layers.
//
// Queue: two arrays of 512 job records (the current one receives queued jobs; the other ran
// last), at most 511 queued per frame: the 512th gets status index -1 (Wait answers 1). RunBatch
// takes the queued jobs in order on 128 preallocated contexts in turn, and finishes each one (its
// callback included) before it prepares the next, so that what a callback deletes (a set, say) is
// never read by a job prepared before it.
//
// Immediate jobs have contexts of their own. A bone controller may start an immediate job while
// its own job composes; each level of such nesting has its own context and its own half of the
// engine's fixed layers, so two levels can run one inside the other. A job started a level deeper
// fails (status 1, its callback told) and writes nothing.
// RunBatch switches arrays before it runs the jobs, so a callback that queues a job queues it for
// the next frame. Cancel finds a queued job of the current array, or a job of the running batch
// that has not begun, by its handle: status 6, no layers, no callback, no pose buffer. A batch
// job cancelled from one of its own bone controllers stops composing as that controller returns
// and calls nobody back. Cancelling a job that has ended (after EndFrame, say, or from its
// callback) changes nothing. An owner that frees a pose buffer, controller table or callback of a
// queued job must cancel it first.
//
// Handles: the status index and, in the reserved word, the generation of that status slot (each
// issue of a slot moves its generation on, never to 0). Wait and Cancel treat a handle whose
// generation is not the slot's current one (the ring has wrapped past it) as stale: Wait answers
// 1 and Cancel does nothing. A handle with reserved word 0 is not checked. A job whose slot went
// to a later job while it waited still runs and calls back, but leaves the slot's status alone.
//
// Pose jobs of one model instance: at most one at a time; the instance waits for it before it
// changes the job's inputs.
//
// Threads: every operation runs on the thread that runs the animation update (the main thread),
// and so do the callbacks. Key data is locked through the animation database lock while a job
// reads it.
#pragma once

#include <cstdint>

#include "engine/core/job/JobCounter.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/string/Strings.h"

namespace qv {

class AnimationTracker;
class BoneControllerTable;
class IAnimationEngine;
struct PoseContext;
struct PoseLayer;
struct RigidTransform;

inline constexpr uint32_t kPoseJobStatusCount = 768;
inline constexpr uint8_t kPoseJobQueued = 0;
inline constexpr uint8_t kPoseJobFailed = 1;
inline constexpr uint8_t kPoseJobDone = 5;
inline constexpr uint8_t kPoseJobCancelled = 6;

inline constexpr int32_t kPoseJobImmediate = 1;
inline constexpr int32_t kPoseJobImmediateWithRoot = 2;
// Any other type is queued; this one names it.
inline constexpr int32_t kPoseJobQueuedType = 0;

// Records per job array, and the most jobs queued in one frame (one less).
inline constexpr uint32_t kPoseJobCapacity = 512;
// Contexts a batch binds at most.
inline constexpr uint32_t kPoseJobBatchContexts = 128;
// Layers a job takes from its tracker list at most (a model instance has at most 32 trackers).
inline constexpr uint32_t kPoseJobMaxLayers = 32;

// What Submit hands back: the status index, -1 when the job got no status slot. The reserved word
// is pointer-wide so that a job engine may keep a pointer of its own there (this one keeps the
// status slot's generation).
//
// The serial is a further check word for engines whose reserved word is an address that a later
// job may reuse (the engine's "Async" pose engine numbers its jobs there); the "Default" engine
// leaves it 0.
struct AnimationJobHandle {
  uintptr_t reserved = 0;
  int32_t statusIndex = -1;
  uint32_t serial = 0;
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

// One job as the engine keeps it until it runs.
struct PoseJob {
  PoseLayer* layers = nullptr;
  RigidTransform* pose = nullptr;
  const BoneControllerTable* controllers = nullptr;
  const uint8_t* includeMask = nullptr;
  void* user = nullptr;
  uint32_t reserved = 0;     // the handle's generation
  int32_t statusIndex = -1;  // -1: no status slot (or cancelled)
  uint16_t layerCount = 0;
  uint8_t includeRoot = 0;
  IPoseJobCallback* callback = nullptr;
};

// The link by which the engine's name table holds a job engine.
struct AnimationJobEngineNameTag;

class AnimationJobEngine : public ListNode<AnimationJobEngineNameTag> {
 public:
  // engine: the animation engine whose layer store and qualified animations the jobs use
  // (GetAnimationEngine() when null). Allocates the job arrays and the contexts; without them
  // every job fails.
  explicit AnimationJobEngine(IAnimationEngine* engine = nullptr);
  // For job engines that override every operation and keep nothing of this one: no job arrays
  // or contexts are made.
  struct OperationsOnly {};
  AnimationJobEngine(OperationsOnly, IAnimationEngine* engine);
  // Frees the arrays and contexts and leaves the engine's name table.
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
  // Runs every queued job and switches job arrays; answers the new array index. Called again
  // while it runs (from a callback or controller), it does nothing and answers the current index.
  virtual uint32_t RunBatch();
  // Ends every job this engine holds that has not ended (queued or running), callbacks told:
  // the animation engine calls it before it selects another job engine, whose Wait and Cancel
  // would not know this one's handles. Here: the queued jobs run now (RunBatch).
  virtual void FinishPendingJobs() { RunBatch(); }

  // The name the engine registered this job engine under, and its hash (set by the engine).
  IAnimationEngine* Engine() const;
  const char* Name() const { return name_.Get(); }
  uint32_t NameHash() const { return nameHash_; }
  void SetName(const char* name, uint32_t nameHash) {
    name_.Set(name);
    nameHash_ = nameHash;
  }

 protected:
  // Points the job engine at another animation engine (null: the registered one).
  void SetEngine(IAnimationEngine* engine) { engine_ = engine; }
  // The status slot after the last one issued becomes the next job's (the ring wraps at 768).
  int32_t IssueStatus();
  uint8_t StatusAt(int32_t index) const;
  void SetStatus(int32_t index, uint8_t status);
  // Sets the status of the job's slot while the slot is still the job's.
  void SetJobStatus(const PoseJob& job, uint8_t status);
  uint32_t ArrayIndex() const { return arrayIndex_; }
  void ToggleArray() { arrayIndex_ ^= 1u; }
  // Queued jobs of the current array.
  uint32_t QueuedCount() const { return count_; }

 private:
  // Whether the handle's generation is its slot's current one (reserved word 0: unchecked).
  bool IsCurrent(const AnimationJobHandle& handle) const;
  // Cancels the job of jobs[begin, end) that carries the handle; false when none does.
  bool CancelIn(PoseJob* jobs, uint32_t begin, uint32_t end, const AnimationJobHandle& handle);
  PoseJob* CurrentJobs() const { return jobs_ != nullptr ? jobs_ + arrayIndex_ * kPoseJobCapacity : nullptr; }
  // Copies the tracker list's layers (the walk's stop rule) into at most `room` layers; the count.
  static uint16_t BuildLayers(const AnimationTrackerList& trackers, PoseLayer* layers, uint32_t room);
  // Binds the job to the context and prepares and evaluates it; false when the preparation failed.
  bool PrepareAndEvaluate(PoseContext& context, const PoseJob& job);
  // Composes a prepared job, sets its status and releases its locks; the status.
  uint8_t Finish(PoseContext& context, const PoseJob& job, bool prepared);
  // Tells the job's callback its status, when it has one and the job has layers.
  static void Report(const PoseJob& job, uint8_t status);
  // Whether the walk of the tracker list takes at least one layer.
  static bool TakesAnyLayer(const AnimationTrackerList& trackers);

  IAnimationEngine* engine_;
  CHeapString name_;
  uint32_t nameHash_ = 0;
  JobCounter completion_;
  uint8_t statuses_[kPoseJobStatusCount] = {};
  uint32_t generations_[kPoseJobStatusCount] = {};
  uint32_t ringPosition_ = kPoseJobStatusCount - 1;  // the first job gets index 0
  PoseJob* jobs_ = nullptr;                          // two arrays of kPoseJobCapacity in one block
  uint32_t arrayIndex_ = 1;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  // The batch RunBatch is running (null between batches): its jobs from runningNext_ on have not
  // begun.
  PoseJob* running_ = nullptr;
  uint32_t runningCount_ = 0;
  uint32_t runningNext_ = 0;
  // The batch job composing now and its context (null outside composition).
  PoseJob* composing_ = nullptr;
  PoseContext* composingContext_ = nullptr;
  PoseContext* contexts_ = nullptr;  // kPoseJobBatchContexts for batches, then one per immediate level
  uint32_t batchSize_ = 0;
  uint32_t immediateDepth_ = 0;  // immediate jobs running, one inside the other
};

}  // namespace qv
