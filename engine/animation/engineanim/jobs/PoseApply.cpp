/*
 * Composes parent-relative bone poses into model-space transforms, one bone at a time, each from
 * its parent's finished output. ApplyPose picks a plain walk in skeleton order or, when some bone
 * has a controller, a walk in the order computed by the skeleton that calls controllers after each
 * bone. Both passes share ComposeBone and write straight into the job's output, so parents must be
 * handled before their children.
 */
#include "engine/animation/engineanim/jobs/PoseApply.h"

#include "engine/animation/pose/PoseLanes.h"
#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/skeleton/Skeleton.h"

namespace qv {

namespace {

void SetFromEntry(RigidTransform& out, const PoseBlendEntry& entry) {
  out.Set({entry.translation[0], entry.translation[1], entry.translation[2]},
          {entry.rotation[0], entry.rotation[1], entry.rotation[2], entry.rotation[3]});
}

// The bone's output from its parent's (or, for the root, as the job says).
void ComposeBone(const PoseApplyJob& job, uint32_t bone, uint32_t parent) {
  // When the root is not taken from the pose, its output stays as the caller had it, and its
  // children are still composed from it.
  if (parent == kNoBone) {
    if (job.rootFromPose) SetFromEntry(job.output[bone], job.pose[bone]);
    return;
  }
  if (parent >= job.boneCount) return;
  // Read from the output, not the pose, so changes made by the parent's controllers reach the
  // children. A parent that was not requested contributes whatever its output already held.
  const RigidTransform& from = job.output[parent];
  alignas(16) const float parentPosition[4] = {from.position.x, from.position.y, from.position.z, 0.0f};
  alignas(16) const float parentRotation[4] = {from.rotation.x, from.rotation.y, from.rotation.z, from.rotation.w};
  alignas(16) float position[4];
  alignas(16) float rotation[4];
  // With a parent at (1, 0, 0) without rotation and an entry translation of (0, 2, 0), the bone
  // lands at (1, 2, 0).
  LaneSimd::Compose(parentPosition, parentRotation, job.pose[bone].translation, job.pose[bone].rotation, position,
                    rotation);
  job.output[bone].Set({position[0], position[1], position[2]}, {rotation[0], rotation[1], rotation[2], rotation[3]});
}

// Must follow ComposeBone for the same bone, as the controllers are given its output. The table
// must not be null; ApplyPose ensures that by choosing this pass only when a controller was found.
void CallControllers(const PoseApplyJob& job, uint32_t bone, uint32_t parent) {
  if (!job.controllers->HasControllers(bone)) return;
  static const RigidTransform kIdentity;
  const BoneControllerCall call{bone,
                                job.skeleton->GetBoneHash(bone),
                                job.skeleton->Bones()[bone].localBind,
                                job.output[bone],
                                parent < job.boneCount ? job.output[parent] : kIdentity,
                                job.context,
                                job.user};
  job.controllers->CallControllers(call);
}

void PlainPass(const PoseApplyJob& job) {
  const BoneRecord* bones = job.skeleton->Bones();
  for (uint32_t bone = 0; bone < job.boneCount; ++bone) {
    if (job.requested != nullptr && job.requested[bone] == 0) continue;
    ComposeBone(job, bone, bones[bone].parent);
  }
}

void ControllerPass(const PoseApplyJob& job) {
  uint8_t order[kMaxOrderLength];
  uint8_t parents[kMaxOrderLength];
  uint8_t positions[kMaxOrderLength];
  // The requested bytes are applied by ComputeOrder here, so the loop below does not test them.
  // Entry k of parents belongs to the bone in entry k of order.
  const int length = job.skeleton->ComputeOrder(job.controllers, job.requested, order, parents, positions);
  if (length < 0) {
    // The owner refuses controllers it cannot order, so this is a table changed under the job's
    // feet; skeleton order still poses every bone.
    const BoneRecord* bones = job.skeleton->Bones();
    for (uint32_t bone = 0; bone < job.boneCount; ++bone) {
      if (job.requested != nullptr && job.requested[bone] == 0) continue;
      ComposeBone(job, bone, bones[bone].parent);
      CallControllers(job, bone, bones[bone].parent);
    }
    return;
  }
  for (int k = 0; k < length; ++k) {
    const uint32_t bone = order[k];
    // The pose and output arrays hold boneCount entries, and ComputeOrder is not told that number.
    if (bone >= job.boneCount) continue;
    ComposeBone(job, bone, parents[k]);
    CallControllers(job, bone, parents[k]);
  }
}

}  // namespace

// Stops at the first bone with a controller; a null or empty table gives false.
bool HasAnyBoneController(const BoneControllerTable* controllers) {
  if (controllers == nullptr) return false;
  for (uint32_t bone = 0; bone < controllers->BoneCount(); ++bone) {
    if (controllers->HasControllers(bone)) return true;
  }
  return false;
}

void ApplyPose(const PoseApplyJob& job) {
  if (job.skeleton == nullptr || job.pose == nullptr || job.output == nullptr) return;
  if (HasAnyBoneController(job.controllers)) {
    ControllerPass(job);
  } else {
    PlainPass(job);
  }
}

}  // namespace qv
