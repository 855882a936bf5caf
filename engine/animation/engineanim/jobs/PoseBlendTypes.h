// The records the engine's pose-blend job engines ("Async" and "Sync") share: the local pose entry
// they blend into, the job-handle markers, and what a submit copies out of each tracker so that
// nothing of the tracker is read once the job has been handed on.
//
// A pose entry is one bone relative to its parent: translation (x, y, z, 0) and rotation (x, y, z,
// w), 16-byte aligned lanes. Evaluation plans of the bones' tracks (the bindings an import makes,
// AnimationSetImport.cpp) write "Pos" at 32 x bone and "Rotation" at 32 x bone + 16, which is this
// layout.
//
// Threads: plain data.
#pragma once

#include <cstdint>

#include "engine/animation/data/BoneMask.h"

namespace qv {

struct TrackEvaluationPlan;

struct alignas(16) PoseBlendEntry {
  float translation[4];
  float rotation[4];
};
static_assert(sizeof(PoseBlendEntry) == 32, "plans address bones 32 bytes apart");

// The most bones these engines pose; a larger skeleton is refused.
inline constexpr uint32_t kPoseBlendMaxBones = 255;
// Pose arrays hold one entry more than the largest skeleton: a plan whose "Rotation" slot is of a
// wider type than a quaternion writes past its bone's entry, and only into that spare entry.
inline constexpr uint32_t kPoseBlendEntries = kPoseBlendMaxBones + 1;
// Trackers a job blends at most (a model instance lists at most 32).
inline constexpr uint32_t kPoseBlendMaxTrackers = 32;

// Handle markers (the handle's job word).
inline constexpr uint32_t kSyncJobMarker = 0xbaadd00du;
inline constexpr uint32_t kAsyncJobMarker = 0xfee1deadu;

// Owner byte of a bone the job was not asked for: no tracker position reaches it.
inline constexpr uint8_t kBoneNotRequested = 255;

// Weight tests of the blend rules.
inline constexpr float kWeightEpsilon = 0.0001f;
inline constexpr float kBlendWeightFloor = 0.01f;

// One tracker of a job as it stood at submit.
struct PoseBlendTracker {
  const TrackEvaluationPlan* plan = nullptr;  // null: contributes nothing
  const BoneMaskEntry* mask = nullptr;        // null: no mask
  uint32_t maskEntries = 0;                   // entries of mask (bones past them are excluded)
  uint32_t time = 0;                          // ms
  float weight = 1.0f;
  uint32_t position = 0;  // in the job's tracker list, from 0
  uint8_t flags = 0;
  int32_t rootBone = 0;
};

}  // namespace qv
