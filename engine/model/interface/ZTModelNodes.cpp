// Node operations: handles of bones and sockets, their names, transforms, tree and controllers.
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"

namespace qv {

using model_access::AsInstance;
using model_access::ModelReach;
using model_access::NodeHandle;
using model_access::NodeKind;
using model_access::NodeRef;
using model_access::ReachNode;
using model_access::ReachSkeleton;
using model_access::ResolveNode;
using model_access::SkeletonOf;

namespace {

// Takes its argument by value, so the in-place Invert works on a copy and the transform passed in,
// such as a skeleton's stored inverse bind, stays as it was.
RigidTransform Inverse(RigidTransform t) {
  t.Invert();
  return t;
}

// The node's transform; identity and false when the handle names no node or the read fails.
bool ReadNodeTransform(CModelInstance& instance, uint32_t handle, ScaledTransform& out, bool worldSpace) {
  out.SetIdentity();
  const NodeRef ref = ResolveNode(instance, handle);
  if (!ref.IsNode()) return false;
  // The two kinds are addressed differently: a bone is read by its node index, a socket by the
  // number that Socket() gives. Mixing them up would read another node.
  const bool read = ref.IsBone() ? instance.GetBoneTransform(static_cast<uint32_t>(ref.node), out, worldSpace)
                                 : instance.GetSocketTransform(ref.Socket(), out, worldSpace);
  // A failed read may already have written to out, so it is reset to keep the promise of identity
  // on false.
  if (!read) out.SetIdentity();
  return read;
}

}  // namespace

// Shows the order most operations here follow. The output gets its "none" value first, so a caller
// who ignores the result still reads something defined. The pointer check goes into the reach
// call, and its refusal is returned before anything is dereferenced. An index without a node comes
// back from NodeHandle as kModelNoHandle, which turns into kModelFailed.
EngineModelResult CZTModelClient::GetNode(CEngineObject* object, uint32_t node, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachSkeleton(object, handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  *handle = NodeHandle(*reach.skeleton, node);
  return *handle != kModelNoHandle ? kModelOk : kModelFailed;
}

// A node's handle is the hash of its name, so no search by text is made: the name is hashed and
// the hash is resolved like any other handle. The handle is written only once it resolves, so on
// kModelNotFound the caller keeps kModelNoHandle.
EngineModelResult CZTModelClient::FindNode(CEngineObject* object, const char* name, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachSkeleton(object, name != nullptr && handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  const uint32_t hash = ComputeNameHash(name);
  if (!ResolveNode(*reach.instance, hash).IsNode()) return kModelNotFound;
  *handle = hash;
  return kModelOk;
}

// Goes from handle to bone index, through the file's remap table to another bone index, and back
// to a handle. An unresolved handle is given the same kModelNotFound as a bone without a usable
// target, where most operations here use kModelFailed.
EngineModelResult CZTModelClient::GetNodeRemap(CEngineObject* object, uint32_t handle, uint32_t* remapped) {
  if (remapped != nullptr) *remapped = kModelNoHandle;
  const ModelReach reach = ReachNode(object, remapped != nullptr, handle, NodeKind::kBone, kModelNotFound);
  if (reach.Refused()) return reach.refusal;
  // The table comes from the file: a value that names no bone is refused, not followed.
  const int32_t target = reach.file->GetBoneRemap(reach.NodeIndex());
  // The value is signed, so a negative entry means no target. With 40 bones, 39 is the last index
  // accepted; 40 and -1 both end as kModelNotFound.
  if (target < 0 || static_cast<uint32_t>(target) >= reach.skeleton->BoneCount()) return kModelNotFound;
  *remapped = reach.skeleton->GetBoneHash(static_cast<uint32_t>(target));
  return kModelOk;
}

// Accepts bones and sockets, whose names live in separate skeleton arrays. The buffer is not
// cleared beforehand, so after a refusal it still holds what the caller had in it.
EngineModelResult CZTModelClient::GetNodeName(CEngineObject* object, uint32_t handle, char* buffer, uint32_t size) {
  const ModelReach reach = ReachNode(object, buffer != nullptr, handle, NodeKind::kAnyNode, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  const char* name = reach.node.IsBone() ? reach.skeleton->BoneName(reach.NodeIndex())
                                         : reach.skeleton->Sockets()[reach.node.Socket()].name;
  StrCopy(buffer, name, size);
  return kModelOk;
}

// Hands the same handle back if it names a bone or socket of this object's skeleton, and
// kModelNoHandle otherwise.
EngineModelResult CZTModelClient::CheckNode(CEngineObject* object, uint32_t handle, uint32_t* out) {
  if (out != nullptr) *out = kModelNoHandle;
  const ModelReach reach = ReachNode(object, out != nullptr, handle, NodeKind::kAnyNode, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  *out = handle;
  return kModelOk;
}

// An unknown handle and a failed read both give kModelFailed, with identity in out. The handle is
// resolved in ReadNodeTransform, so only the skeleton is reached here.
EngineModelResult CZTModelClient::GetNodeTransform(CEngineObject* object, uint32_t handle, ScaledTransform* out,
                                                   bool worldSpace) {
  if (out != nullptr) out->SetIdentity();
  const ModelReach reach = ReachSkeleton(object, out != nullptr);
  if (reach.Refused()) return reach.refusal;
  return ReadNodeTransform(*reach.instance, handle, *out, worldSpace) ? kModelOk : kModelFailed;
}

EngineModelResult CZTModelClient::GetNodeTransforms(CEngineObject* object, const uint32_t* handles,
                                                    ScaledTransform* out, uint32_t count, bool worldSpace) {
  // Null arrays are accepted when count is 0, since neither is touched then.
  const ModelReach reach = ReachSkeleton(object, count == 0 || (handles != nullptr && out != nullptr));
  if (reach.Refused()) return reach.refusal;
  CModelInstance* instance = reach.instance;
  // Must come before the loops: nodes is a fixed array on the stack, and a larger count would
  // write past its end. The limit holds for the physics-driven path too, so callers meet one rule
  // for both.
  if (count > kMaxNodeTransforms) return kModelFailed;
  // On this path entries are written one by one, so a bad handle at position 2 leaves entries 0
  // and 1 filled, entry 2 as identity and the later ones untouched.
  if (instance->IsPhysicsDrivenModel()) {
    // The bodies give each node on its own.
    for (uint32_t i = 0; i < count; ++i)
      if (!ReadNodeTransform(*instance, handles[i], out[i], worldSpace)) return kModelFailed;
    return kModelOk;
  }
  uint32_t nodes[kMaxNodeTransforms];
  // All handles are resolved before the instance is asked for anything, so one bad handle fails
  // the whole batch with out still unwritten.
  for (uint32_t i = 0; i < count; ++i) {
    const NodeRef ref = ResolveNode(*instance, handles[i]);
    if (!ref.IsNode()) return kModelFailed;
    nodes[i] = static_cast<uint32_t>(ref.node);
  }
  if (count == 0) return kModelOk;
  return instance->GetNodeTransforms(nodes, out, count, worldSpace) ? kModelOk : kModelFailed;
}

// Bones only, because the matrix comes from the bone record; a socket handle is refused.
// GetNodeBindTransform returns the inverse of this same value.
EngineModelResult CZTModelClient::GetNodeInverseBindTransform(CEngineObject* object, uint32_t handle,
                                                              RigidTransform* out) {
  const ModelReach reach = ReachNode(object, out != nullptr, handle, NodeKind::kBone, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  *out = reach.skeleton->Bones()[reach.NodeIndex()].inverseBind;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodePhysicsTransform(CEngineObject* object, uint32_t handle,
                                                          RigidTransform* out) {
  const ModelReach reach = ReachNode(object, out != nullptr, handle, NodeKind::kBone, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  const uint8_t body = reach.file->GetPhysicsBodyIndex(reach.NodeIndex());
  // A bone without a body carries the kModelNoBody marker. Any other value is still checked
  // against the body count, as it is used as an array index next.
  if (body == kModelNoBody || body >= reach.file->BodyCount()) return kModelFailed;
  *out = reach.file->Bodies()[body].offset;
  return kModelOk;
}

// Bone 0 is taken as the root without a search.
EngineModelResult CZTModelClient::GetRootNode(CEngineObject* object, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachSkeleton(object, handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  *handle = reach.skeleton->GetBoneHash(0);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeChildCount(CEngineObject* object, uint32_t handle, uint32_t* count) {
  if (count != nullptr) *count = 0;
  const ModelReach reach = ReachSkeleton(object, count != nullptr);
  if (reach.Refused()) return reach.refusal;
  const NodeRef ref = ResolveNode(*reach.instance, handle);
  // A socket or an unknown handle keeps the count at 0 and still returns kModelOk, so a loop over
  // children simply does not run. GetNodeChild refuses the same handles.
  if (ref.IsBone()) *count = reach.skeleton->Bones()[ref.node].childCount;
  return kModelOk;
}

// The first child's position is stored relative to the bone's own index. For bone 4 with
// firstChildOffset 3 and childCount 2, i = 0 gives bone 7, i = 1 gives bone 8 and i = 2 gives
// kModelNotFound.
EngineModelResult CZTModelClient::GetNodeChild(CEngineObject* object, uint32_t handle, uint32_t i, uint32_t* child) {
  if (child != nullptr) *child = kModelNoHandle;
  const ModelReach reach = ReachNode(object, child != nullptr, handle, NodeKind::kBone, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  const BoneRecord& bone = reach.skeleton->Bones()[reach.NodeIndex()];
  // Children are consecutive from the first child's index; i beyond them would name a bone of
  // another branch (or none).
  if (i >= bone.childCount) return kModelNotFound;
  *child = reach.skeleton->GetBoneHash(reach.NodeIndex() + bone.firstChildOffset + i);
  return kModelOk;
}

// Works for both kinds, and the answer is always looked up as a bone: a socket's parent is the
// bone it is attached to. For the root the call succeeds with kModelNoHandle, so a walk upwards
// must stop on the handle, not on the result.
EngineModelResult CZTModelClient::GetNodeParent(CEngineObject* object, uint32_t handle, uint32_t* parent) {
  if (parent != nullptr) *parent = kModelNoHandle;
  const ModelReach reach = ReachNode(object, parent != nullptr, handle, NodeKind::kAnyNode, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  const Skeleton& skeleton = *reach.skeleton;
  const uint32_t parentBone = reach.node.IsBone() ? skeleton.Bones()[reach.NodeIndex()].parent
                                                  : skeleton.Sockets()[reach.node.Socket()].parentBone;
  // The root's parent is no bone: its hash is "none".
  *parent = skeleton.GetBoneHash(parentBone);
  return kModelOk;
}

// Counts bones and sockets together: 40 bones and 5 sockets give 45. No instance or a null count
// is kModelInvalid; an instance without a skeleton is kModelFailed.
EngineModelResult CZTModelClient::GetNodeCount(CEngineObject* object, uint32_t* count) {
  if (count != nullptr) *count = 0;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || count == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelFailed;
  *count = skeleton->BoneCount() + skeleton->SocketCount();
  return kModelOk;
}

// The skeleton stores just the inverse, so the bind transform is computed anew on each call.
EngineModelResult CZTModelClient::GetNodeBindTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) {
  const ModelReach reach = ReachNode(object, out != nullptr, handle, NodeKind::kBone, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  *out = Inverse(reach.skeleton->Bones()[reach.NodeIndex()].inverseBind);
  return kModelOk;
}

// The handle becomes a bone index here, but dependencyBone is passed on as given, so it is not a
// handle.
EngineModelResult CZTModelClient::AddNodeControl(CEngineObject* object, uint32_t handle,
                                                 ModelNodeControllerCallback callback, void* user,
                                                 int32_t dependencyBone) {
  const ModelReach reach = ReachNode(object, handle != kModelNoHandle && callback != nullptr, handle,
                                     NodeKind::kBone, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  return reach.instance->AddNodeController(reach.NodeIndex(), callback, user, dependencyBone) ? kModelOk
                                                                                              : kModelFailed;
}

EngineModelResult CZTModelClient::RemoveNodeControl(CEngineObject* object, uint32_t handle,
                                                    ModelNodeControllerCallback callback, void* user) {
  const ModelReach reach = ReachNode(object, handle != kModelNoHandle, handle, NodeKind::kBone, kModelFailed);
  if (reach.Refused()) return reach.refusal;
  // Nothing reports whether a controller matched, so removing one that was not there also ends in
  // kModelOk.
  reach.instance->RemoveNodeControllers(reach.NodeIndex(), callback, user);
  // Comes after the removal, so that nodes are not left with a pose the removed controller had
  // shaped.
  reach.instance->Invalidate();
  return kModelOk;
}

EngineModelResult CZTModelClient::InvalidateNodes(CEngineObject* object) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  instance->Invalidate();
  return kModelOk;
}

EngineModelResult CZTModelClient::InvalidateNode(CEngineObject* object, uint32_t handle) {
  const ModelReach reach = ReachNode(object, true, handle, NodeKind::kBone, kModelInvalid);
  if (reach.Refused()) return reach.refusal;
  // The bones below take their place from this one, so the whole subtree is invalidated, not the
  // bone alone.
  reach.instance->InvalidateSubtree(reach.NodeIndex());
  return kModelOk;
}

}  // namespace qv
