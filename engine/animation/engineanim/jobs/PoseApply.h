// The apply step of the pose-blend engines: a blended local pose turned into model-space node
// transforms.
//
// - Plain pass (no controller in the table): the bones in skeleton order (only the requested ones
//   when requested bytes are given). A bone without a parent keeps the output's current transform,
//   or takes its pose entry when the job asked for the root (type 2); any other bone becomes its
//   parent's output composed with its pose entry (the translation rotated by the parent's rotation
//   plus the parent's translation; the rotations multiplied, parent on the left).
// - Controller-aware pass: the same over the skeleton's evaluation order with the controllers
//   (a bone after the bones its controllers depend on), and after each bone whose ring is not empty
//   its controllers are called with the bone, its name hash, its local bind, its output and its
//   parent's output (identity for the root); children are composed from what they leave.
//
// Threads: the thread that runs the job; controllers run there.
#pragma once

#include <cstdint>

#include "engine/animation/engineanim/jobs/PoseBlendTypes.h"
#include "engine/core/math/Transform.h"

namespace qv {

class BoneControllerTable;
class Skeleton;

struct PoseApplyJob {
  const Skeleton* skeleton = nullptr;
  uint32_t boneCount = 0;
  const BoneControllerTable* controllers = nullptr;  // may be null
  void* user = nullptr;                              // handed to the controllers
  void* context = nullptr;                           // likewise
  const uint8_t* requested = nullptr;                // one byte per bone; null for all
  const PoseBlendEntry* pose = nullptr;
  RigidTransform* output = nullptr;  // one per bone
  bool rootFromPose = false;
};

bool HasAnyBoneController(const BoneControllerTable* controllers);

void ApplyPose(const PoseApplyJob& job);

}  // namespace qv
