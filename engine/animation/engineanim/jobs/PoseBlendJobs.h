// The job-thread side of the engine's "Async" pose-blend engine: the scratch block of one
// evaluation, the two job records built in its arena, and the bodies the job descriptors
// "EngineAnimationDecodeBlendJob" and "EngineAnimationApplyTransform" run.
//
// One evaluation is one 16-byte aligned scratch block (PoseBlendScratch): the local pose (bind pose
// at submit), the owner bytes, the requested bytes as they were at submit, and a bump arena from
// which the decode-blend records (one per contributing tracker), the apply-transform record and
// their job records are taken. The decode-blend jobs run one after the other (each names the next
// as its follow-up, the last names the apply-transform job), so only one thread touches the block
// at a time. The apply-transform job hands the block back.
//
// - DecodeBlendJob: selects the tracker's bones again and evaluates its plan at its time for them
//   through the engine animation interface (under the data table's lock; a plan whose data was
//   replaced evaluates nothing). Without a mask the selected bones go back to their bind entries and
//   the plan writes straight into the pose; with a mask it writes into a bind-pose copy whose
//   selected bones are then blended in (PoseBlendRules.h).
// - ApplyTransformJob: unless the job was cancelled, the apply step (PoseApply.h) writes the output
//   transforms and, unless cancelled meanwhile, the listener is told status 5; then the scratch goes
//   back to the engine, which hears that the job has ended (EngineAsyncJobEngine::OnJobEnded).
//
// A pose job submitted while one of these bodies runs on this thread (a node controller sampling a
// tracker) must run at once: InPoseBlendJob says so.
//
// Threads: the bodies run on the job threads (or inline on the submitting thread when there is no
// job ring or it is full).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/animation/engineanim/jobs/PoseBlendTypes.h"
#include "engine/core/job/JobArena.h"
#include "engine/core/math/Transform.h"

namespace qv {

class BoneControllerTable;
class EngineAsyncJobEngine;
class IEngineAnimation;
class IPoseJobCallback;
class Skeleton;
struct BoneRecord;

inline constexpr uint32_t kPoseBlendArenaBytes = 65535;

struct PoseBlendScratch {
  PoseBlendEntry pose[kPoseBlendEntries];
  uint8_t owners[256];
  uint8_t requested[256];
  alignas(16) uint8_t arenaBytes[kPoseBlendArenaBytes];
  JobArena arena;
  uint32_t boneCount;
  std::atomic<bool> cancelled;  // set by the engine's Cancel
};

struct DecodeBlendRecord {
  IEngineAnimation* animation;
  PoseBlendTracker tracker;
  const uint8_t* owners;
  const BoneRecord* bones;  // the bind entries
  PoseBlendEntry* pose;
  uint32_t boneCount;
};

struct ApplyTransformRecord {
  const Skeleton* skeleton;
  const BoneControllerTable* controllers;
  void* user;
  const uint8_t* requested;  // null: all
  const PoseBlendEntry* pose;
  RigidTransform* output;
  uint32_t boneCount;
  IPoseJobCallback* listener;
  PoseBlendScratch* scratch;
  EngineAsyncJobEngine* engine;
  uint32_t serial;
  bool rootFromPose;
};

void DecodeBlendJob(void* record);
void ApplyTransformJob(void* record);

// Whether this thread is running one of the bodies above.
bool InPoseBlendJob();

// Pose evaluations of these engines running one inside the other on this thread (a node
// controller of one reading its instance starts the next, which calls the controller again). A
// submit that would run more than kPoseBlendMaxNesting of them at once is refused, as the library
// engine refuses a third level: otherwise such a controller recurses until the stack runs out.
inline constexpr uint32_t kPoseBlendMaxNesting = 2;
bool PoseBlendNestingFull();
// Counts one evaluation for its lifetime (the apply step of "Async", the whole of "Sync").
class PoseBlendNestingScope {
 public:
  PoseBlendNestingScope();
  ~PoseBlendNestingScope();
  PoseBlendNestingScope(const PoseBlendNestingScope&) = delete;
  PoseBlendNestingScope& operator=(const PoseBlendNestingScope&) = delete;
};

}  // namespace qv
