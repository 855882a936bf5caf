// Node operations: handles of bones and sockets, their names, transforms, tree and controllers.
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"

namespace qv {

using model_access::AsInstance;
using model_access::NodeHandle;
using model_access::NodeRef;
using model_access::ResolveNode;
using model_access::SkeletonOf;

namespace {

RigidTransform Inverse(RigidTransform t) {
  t.Invert();
  return t;
}

// The node's transform; identity and false when the handle names no node or the read fails.
bool ReadNodeTransform(CModelInstance& instance, uint32_t handle, ScaledTransform& out, bool worldSpace) {
  out.SetIdentity();
  const NodeRef ref = ResolveNode(instance, handle);
  if (!ref.IsNode()) return false;
  const bool read = ref.IsBone() ? instance.GetBoneTransform(static_cast<uint32_t>(ref.node), out, worldSpace)
                                 : instance.GetSocketTransform(ref.Socket(), out, worldSpace);
  if (!read) out.SetIdentity();
  return read;
}

}  // namespace

EngineModelResult CZTModelClient::GetNode(CEngineObject* object, uint32_t node, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || handle == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  *handle = NodeHandle(*skeleton, node);
  return *handle != kModelNoHandle ? kModelOk : kModelFailed;
}

EngineModelResult CZTModelClient::FindNode(CEngineObject* object, const char* name, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || name == nullptr || handle == nullptr) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  const uint32_t hash = ComputeNameHash(name);
  if (!ResolveNode(*instance, hash).IsNode()) return kModelNotFound;
  *handle = hash;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeRemap(CEngineObject* object, uint32_t handle, uint32_t* remapped) {
  if (remapped != nullptr) *remapped = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || remapped == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelNotFound;
  // The table comes from the file: a value that names no bone is refused, not followed.
  const int32_t target = instance->GetModelFile()->GetBoneRemap(static_cast<uint32_t>(ref.node));
  if (target < 0 || static_cast<uint32_t>(target) >= skeleton->BoneCount()) return kModelNotFound;
  *remapped = skeleton->GetBoneHash(static_cast<uint32_t>(target));
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeName(CEngineObject* object, uint32_t handle, char* buffer, uint32_t size) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || buffer == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsNode()) return kModelFailed;
  const char* name = ref.IsBone() ? skeleton->BoneName(static_cast<uint32_t>(ref.node))
                                  : skeleton->Sockets()[ref.Socket()].name;
  StrCopy(buffer, name, size);
  return kModelOk;
}

EngineModelResult CZTModelClient::CheckNode(CEngineObject* object, uint32_t handle, uint32_t* out) {
  if (out != nullptr) *out = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || out == nullptr) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  if (!ResolveNode(*instance, handle).IsNode()) return kModelFailed;
  *out = handle;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeTransform(CEngineObject* object, uint32_t handle, ScaledTransform* out,
                                                   bool worldSpace) {
  if (out != nullptr) out->SetIdentity();
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || out == nullptr) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  return ReadNodeTransform(*instance, handle, *out, worldSpace) ? kModelOk : kModelFailed;
}

EngineModelResult CZTModelClient::GetNodeTransforms(CEngineObject* object, const uint32_t* handles,
                                                    ScaledTransform* out, uint32_t count, bool worldSpace) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || (count != 0 && (handles == nullptr || out == nullptr))) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  if (count > kMaxNodeTransforms) return kModelFailed;
  if (instance->IsPhysicsDrivenModel()) {
    // The bodies give each node on its own.
    for (uint32_t i = 0; i < count; ++i)
      if (!ReadNodeTransform(*instance, handles[i], out[i], worldSpace)) return kModelFailed;
    return kModelOk;
  }
  uint32_t nodes[kMaxNodeTransforms];
  for (uint32_t i = 0; i < count; ++i) {
    const NodeRef ref = ResolveNode(*instance, handles[i]);
    if (!ref.IsNode()) return kModelFailed;
    nodes[i] = static_cast<uint32_t>(ref.node);
  }
  if (count == 0) return kModelOk;
  return instance->GetNodeTransforms(nodes, out, count, worldSpace) ? kModelOk : kModelFailed;
}

EngineModelResult CZTModelClient::GetNodeInverseBindTransform(CEngineObject* object, uint32_t handle,
                                                              RigidTransform* out) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || out == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelFailed;
  *out = skeleton->Bones()[ref.node].inverseBind;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodePhysicsTransform(CEngineObject* object, uint32_t handle,
                                                          RigidTransform* out) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || out == nullptr) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelFailed;
  const CModelFile* file = instance->GetModelFile();
  const uint8_t body = file->GetPhysicsBodyIndex(static_cast<uint32_t>(ref.node));
  if (body == kModelNoBody || body >= file->BodyCount()) return kModelFailed;
  *out = file->Bodies()[body].offset;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetRootNode(CEngineObject* object, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || handle == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  *handle = skeleton->GetBoneHash(0);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeChildCount(CEngineObject* object, uint32_t handle, uint32_t* count) {
  if (count != nullptr) *count = 0;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || count == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (ref.IsBone()) *count = skeleton->Bones()[ref.node].childCount;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeChild(CEngineObject* object, uint32_t handle, uint32_t i, uint32_t* child) {
  if (child != nullptr) *child = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || child == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelFailed;
  const BoneRecord& bone = skeleton->Bones()[ref.node];
  // Children are consecutive from the first child's index; i beyond them would name a bone of
  // another branch (or none).
  if (i >= bone.childCount) return kModelNotFound;
  *child = skeleton->GetBoneHash(static_cast<uint32_t>(ref.node) + bone.firstChildOffset + i);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeParent(CEngineObject* object, uint32_t handle, uint32_t* parent) {
  if (parent != nullptr) *parent = kModelNoHandle;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || parent == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsNode()) return kModelFailed;
  const uint32_t parentBone =
      ref.IsBone() ? skeleton->Bones()[ref.node].parent : skeleton->Sockets()[ref.Socket()].parentBone;
  // The root's parent is no bone: its hash is "none".
  *parent = skeleton->GetBoneHash(parentBone);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeCount(CEngineObject* object, uint32_t* count) {
  if (count != nullptr) *count = 0;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || count == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelFailed;
  *count = skeleton->BoneCount() + skeleton->SocketCount();
  return kModelOk;
}

EngineModelResult CZTModelClient::GetNodeBindTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || out == nullptr) return kModelInvalid;
  const Skeleton* skeleton = SkeletonOf(*instance);
  if (skeleton == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelFailed;
  *out = Inverse(skeleton->Bones()[ref.node].inverseBind);
  return kModelOk;
}

EngineModelResult CZTModelClient::AddNodeControl(CEngineObject* object, uint32_t handle,
                                                 ModelNodeControllerCallback callback, void* user,
                                                 int32_t dependencyBone) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || handle == kModelNoHandle || callback == nullptr) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelFailed;
  return instance->AddNodeController(static_cast<uint32_t>(ref.node), callback, user, dependencyBone) ? kModelOk
                                                                                                     : kModelFailed;
}

EngineModelResult CZTModelClient::RemoveNodeControl(CEngineObject* object, uint32_t handle,
                                                    ModelNodeControllerCallback callback, void* user) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || handle == kModelNoHandle) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelFailed;
  instance->RemoveNodeControllers(static_cast<uint32_t>(ref.node), callback, user);
  instance->Invalidate();
  return kModelOk;
}

EngineModelResult CZTModelClient::InvalidateNodes(CEngineObject* object) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  instance->Invalidate();
  return kModelOk;
}

EngineModelResult CZTModelClient::InvalidateNode(CEngineObject* object, uint32_t handle) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  if (SkeletonOf(*instance) == nullptr) return kModelNoData;
  const NodeRef ref = ResolveNode(*instance, handle);
  if (!ref.IsBone()) return kModelInvalid;
  instance->InvalidateSubtree(static_cast<uint32_t>(ref.node));
  return kModelOk;
}

}  // namespace qv
