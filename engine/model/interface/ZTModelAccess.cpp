/*
 * Walks from an engine object to the part an operation needs, in stages: instance, model file,
 * skeleton, node. Each stage fills its field of a ModelReach or records a refusal, which later
 * stages return untouched, so the first failure decides the answer. The remaining helpers
 * translate between node handles and indices, look up animation sets through the global animation
 * engine, and pass change masks to an object's owner.
 */
#include "engine/model/interface/ZTModelAccess.h"

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/model/file/ModelFile.h"
#include "engine/world/side/SideServices.h"

namespace qv::model_access {

CModelInstance* AsInstance(CEngineObject* object) {
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance) return nullptr;
  return static_cast<CModelInstance*>(object);
}

const Skeleton* SkeletonOf(const CModelInstance& instance) {
  return instance.GetModelFile() != nullptr ? instance.NodeCache().GetSkeleton() : nullptr;
}

NodeRef ResolveNode(const CModelInstance& instance, uint32_t handle) {
  NodeRef ref;
  const Skeleton* skeleton = SkeletonOf(instance);
  // Without a skeleton the default reference goes back, with node -1, which IsKind rejects for
  // both kinds.
  if (skeleton == nullptr) return ref;
  ref.boneCount = skeleton->BoneCount();
  const int node = skeleton->FindBone(handle);
  // The lookup numbers sockets after the bones; a value beyond both names nothing.
  if (node >= 0 && static_cast<uint32_t>(node) < ref.boneCount + skeleton->SocketCount()) ref.node = node;
  return ref;
}

uint32_t NodeHandle(const Skeleton& skeleton, uint32_t node) {
  if (node < skeleton.BoneCount()) return skeleton.GetBoneHash(node);
  // Bones have already returned, so the subtraction cannot wrap. With 3 bones and 2 sockets, node
  // 4 is socket 1 and node 5 gives kModelNoHandle.
  const uint32_t socket = node - skeleton.BoneCount();
  return socket < skeleton.SocketCount() ? skeleton.Sockets()[socket].nameHash : kModelNoHandle;
}

ModelReach ReachModel(CEngineObject* object, bool argumentsGiven) {
  ModelReach reach;
  reach.instance = AsInstance(object);
  if (reach.instance == nullptr || !argumentsGiven) {
    reach.refusal = kModelInvalid;
    return reach;
  }
  reach.file = reach.instance->GetModelFile();
  if (reach.file == nullptr) reach.refusal = kModelNoData;
  return reach;
}

ModelReach ReachSkeleton(CEngineObject* object, bool argumentsGiven) {
  ModelReach reach = ReachModel(object, argumentsGiven);
  if (reach.Refused()) return reach;
  reach.skeleton = SkeletonOf(*reach.instance);
  if (reach.skeleton == nullptr) reach.refusal = kModelNoData;
  return reach;
}

ModelReach CarryToNode(ModelReach reach, uint32_t handle, NodeKind kind, EngineModelResult missing) {
  // An earlier refusal keeps its own code instead of becoming missing, and returning here also
  // keeps a null instance from being dereferenced below.
  if (reach.Refused()) return reach;
  reach.node = ResolveNode(*reach.instance, handle);
  if (!reach.node.IsKind(kind)) reach.refusal = missing;
  return reach;
}

ModelReach ReachNode(CEngineObject* object, bool argumentsGiven, uint32_t handle, NodeKind kind,
                     EngineModelResult missing) {
  return CarryToNode(ReachSkeleton(object, argumentsGiven), handle, kind, missing);
}

const AnimationSet* FindSet(uint32_t handle) {
  // Handle 0 is treated as no set, so the engine is not asked.
  if (handle == 0) return nullptr;
  IAnimationEngine* engine = GetAnimationEngine();
  return engine != nullptr ? engine->GetAnimationSet(handle) : nullptr;
}

const AnimationSet* SetOf(const CModelInstance& instance) { return FindSet(instance.GetAnimationSet()); }

void NotifyChange(CEngineObject& object, uint32_t changeMask) {
  if (ISideServices* owner = object.GetOwner()) owner->NotifyObjectChanged(&object, changeMask);
}

}  // namespace qv::model_access
