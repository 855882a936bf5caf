// Transform reads and node controllers of model instances.
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"

namespace qv {

namespace {

ScaledTransform Scaled(const RigidTransform& t) { return ScaledTransform(t.position, t.rotation, 1.0f); }

// Works on its by-value copy, so the caller's transform stays as it was although Invert changes
// its object in place.
RigidTransform Inverse(RigidTransform t) {
  t.Invert();
  return t;
}

}  // namespace

uint32_t CModelInstance::GetSocketCount() const {
  const Skeleton* skeleton = nodeCache_.GetSkeleton();
  return skeleton != nullptr ? skeleton->SocketCount() : 0;
}

// Evaluates the cache on the calling thread for the bones already marked as requested, so callers
// mark them first. StopPendingJob also discards a completion that a job thread has published but
// nobody has taken yet, so an old result is not applied after this one.
bool CModelInstance::EvaluateRequested() {
  // The synchronous evaluation writes the cache's transforms: no job may be writing them too.
  StopPendingJob();
  if (!nodeCache_.Evaluate(TrackerList())) return false;
  if (animating_ != 0) QueueRenderUpdate();
  return true;
}

// Reads one bone from one of two sources. With physicsDriven_ set it uses the physics pose, which
// is in world space; otherwise it uses the node cache, which is relative to the instance. Each is
// converted only when the caller wants the other space. On failure out is left as identity.
bool CModelInstance::GetBoneTransform(uint32_t bone, ScaledTransform& out, bool worldSpace) {
  TakePublishedCompletion();
  out.SetIdentity();
  if (bone >= nodeCache_.BoneCount()) return false;
  if (physicsDriven_ != 0) {
    // The physics pose is rebuilt only when read while dirty, so several body moves between reads
    // cost one update. The update is handed the node cache, hence no job may still be writing it.
    if (physics_.IsPoseDirty()) {
      StopPendingJob();
      physics_.UpdatePose(nodeCache_, TrackerList(), InstanceTransform());
      if (animating_ != 0) QueueRenderUpdate();
    }
    if (physics_.Pose() == nullptr) return false;
    const RigidTransform& pose = physics_.Pose()[bone];
    out = Scaled(worldSpace ? pose : RigidTransform::Compose(Inverse(InstanceTransform()), pose));
    return true;
  }
  // A fresh cache holds valid transforms only for requested bones, so a bone asked for the first
  // time forces an evaluation too. Its ancestors are requested with it because its transform
  // builds on theirs.
  if (nodeCache_.IsStale() || !nodeCache_.IsRequested(bone)) {
    nodeCache_.RequestWithAncestors(bone);
    if (!EvaluateRequested()) return false;
  }
  out = Scaled(nodeCache_.Transforms()[bone]);
  if (worldSpace) out = ScaledTransform::Multiply(placement_, out);
  return true;
}

bool CModelInstance::GetSocketTransform(uint32_t socket, ScaledTransform& out, bool worldSpace) {
  out.SetIdentity();
  const Skeleton* skeleton = nodeCache_.GetSkeleton();
  if (skeleton == nullptr || socket >= skeleton->SocketCount()) return false;
  const SocketRecord& record = skeleton->Sockets()[socket];
  ScaledTransform parent;
  // The parent bone is already in the requested space, so the socket's local transform is simply
  // applied on its right.
  if (!GetBoneTransform(record.parentBone, parent, worldSpace)) {
    out.SetIdentity();
    return false;
  }
  out = ScaledTransform::Multiply(parent, record.transform);
  return true;
}

// Node numbers list the bones first and the sockets after them: with 40 bones, node 42 is socket
// 2.
bool CModelInstance::GetNodeTransforms(const uint32_t* nodes, ScaledTransform* out, uint32_t count,
                                       bool worldSpace) {
  TakePublishedCompletion();
  const Skeleton* skeleton = nodeCache_.GetSkeleton();
  if (skeleton == nullptr || nodes == nullptr || out == nullptr || count > kMaxNodeTransforms) return false;
  const uint32_t bones = skeleton->BoneCount();
  const uint32_t nodeCount = bones + skeleton->SocketCount();
  // Every node is checked before the first result is written.
  for (uint32_t i = 0; i < count; ++i)
    if (nodes[i] >= nodeCount || nodes[i] >= kMaxNodeTransforms) return false;
  const auto boneOf = [&](uint32_t node) { return node < bones ? node : skeleton->Sockets()[node - bones].parentBone; };

  if (physicsDriven_ != 0) {
    for (uint32_t i = 0; i < count; ++i) {
      const bool ok = nodes[i] < bones ? GetBoneTransform(nodes[i], out[i], worldSpace)
                                       : GetSocketTransform(nodes[i] - bones, out[i], worldSpace);
      if (!ok) return false;
    }
    return true;
  }

  // The job writes into this local array, not into the cache's transforms, so a pending pose job
  // can keep running.
  uint8_t requested[kMaxNodeTransforms] = {};
  RigidTransform pose[kMaxNodeTransforms];
  const BoneRecord* records = skeleton->Bones();
  for (uint32_t i = 0; i < count; ++i) {
    // Marks the bone and its ancestors. A parent index outside the bone range ends the walk, and
    // the step limit ends it even if the parent links form a loop.
    for (uint32_t bone = boneOf(nodes[i]), steps = 0; bone < bones && steps <= bones; ++steps) {
      requested[bone] = 1;
      bone = records[bone].parent;
    }
  }
  IAnimationEngine* engine = GetAnimationEngine();
  if (engine == nullptr) return false;
  AnimationJobHandle handle;
  engine->SubmitJob(&handle, TrackerList(), pose, nodeCache_.Controllers(), this, requested, kPoseJobImmediate,
                    nullptr);
  // The job uses arrays on this stack frame, so it has to end before the function returns.
  if (engine->WaitForJobs(handle) != kPoseJobDone) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t node = nodes[i];
    ScaledTransform result = Scaled(pose[boneOf(node)]);
    if (node >= bones) result = ScaledTransform::Multiply(result, skeleton->Sockets()[node - bones].transform);
    out[i] = worldSpace ? ScaledTransform::Multiply(placement_, result) : result;
  }
  return true;
}

bool CModelInstance::AddNodeController(uint32_t bone, ModelNodeControllerCallback callback, void* user,
                                       int32_t dependencyBone) {
  // A running job reads the controller rings: it ends before they change, and starts again after.
  const bool restart = HasPendingPoseJob();
  StopPendingJob();
  const bool added = nodeCache_.AddController(bone, callback, user, dependencyBone);
  if (added) Invalidate();
  // Restarts even when nothing was added: the stopped job never marked the cache fresh, so its
  // work is still due.
  if (restart) StartPoseJob();
  return added;
}

uint32_t CModelInstance::RemoveNodeControllers(uint32_t bone, ModelNodeControllerCallback callback, void* user) {
  // Must be read before StopPendingJob, which clears the pending handle.
  const bool restart = HasPendingPoseJob();
  StopPendingJob();
  const uint32_t removed = nodeCache_.RemoveControllers(bone, callback, user);
  if (removed != 0) Invalidate();
  if (restart) StartPoseJob();
  return removed;
}

}  // namespace qv
