// What the engine model interface's operations share: finding the model instance behind an engine
// object, resolving node handles, reaching the instance's animation set, and telling the owner.
// Private to this folder.
#pragma once

#include <cstdint>

#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/EngineModel.h"

namespace qv {

class AnimationSet;
class CModelFile;
class Skeleton;

namespace model_access {

// The instance behind the object, or null for a null object or one of another kind.
CModelInstance* AsInstance(CEngineObject* object);

// What a node operation accepts: any node, or bones only.
enum class NodeKind { kAnyNode, kBone };

// A node handle resolved against the instance's skeleton: its node index (bones first, then
// sockets), or -1 when it names no node.
struct NodeRef {
  int32_t node = -1;
  uint32_t boneCount = 0;
  bool IsNode() const { return node >= 0; }
  bool IsBone() const { return node >= 0 && static_cast<uint32_t>(node) < boneCount; }
  bool IsKind(NodeKind kind) const { return kind == NodeKind::kBone ? IsBone() : IsNode(); }
  uint32_t Socket() const { return static_cast<uint32_t>(node) - boneCount; }
};
NodeRef ResolveNode(const CModelInstance& instance, uint32_t handle);
// The handle of a node index: a bone's or a socket's name hash; kModelNoHandle beyond them.
uint32_t NodeHandle(const Skeleton& skeleton, uint32_t node);

// The instance's skeleton, or null without a model.
const Skeleton* SkeletonOf(const CModelInstance& instance);
// The instance's animation set, or null.
const AnimationSet* SetOf(const CModelInstance& instance);
const AnimationSet* FindSet(uint32_t handle);

// What an operation reached on its way to the part of the instance it works on. `refusal` is
// kModelOk when it got all the way, else the answer the operation gives.
struct ModelReach {
  CModelInstance* instance = nullptr;
  const CModelFile* file = nullptr;
  const Skeleton* skeleton = nullptr;  // by ReachSkeleton (and ReachNode)
  NodeRef node;                        // by CarryToNode (and ReachNode)
  EngineModelResult refusal = kModelOk;
  bool Refused() const { return refusal != kModelOk; }
  // The node's index (bones first, then sockets); only where a node was reached.
  uint32_t NodeIndex() const { return static_cast<uint32_t>(node.node); }
};
// The instance behind the object and its model file: kModelInvalid for a null or other-kind object
// or when `argumentsGiven` is false (an operation's missing output or name), kModelNoData for an
// instance without a model.
ModelReach ReachModel(CEngineObject* object, bool argumentsGiven = true);
// As ReachModel, then the model's skeleton (kModelNoData without one).
ModelReach ReachSkeleton(CEngineObject* object, bool argumentsGiven);
// A reach that got all the way carried on to the node the handle names: `missing` when it names
// none of the kind (a model without a skeleton has no nodes).
ModelReach CarryToNode(ModelReach reach, uint32_t handle, NodeKind kind, EngineModelResult missing);
// As ReachSkeleton, then CarryToNode.
ModelReach ReachNode(CEngineObject* object, bool argumentsGiven, uint32_t handle, NodeKind kind,
                     EngineModelResult missing);

// The owner's change notification (nothing without an owner).
void NotifyChange(CEngineObject& object, uint32_t changeMask);

// The tracker of the id, or null.
inline AnimationTracker* TrackerOf(CModelInstance& instance, uint8_t id) { return instance.FindTracker(id); }

}  // namespace model_access
}  // namespace qv
