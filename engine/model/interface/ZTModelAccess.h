// What the engine model interface's operations share: finding the model instance behind an engine
// object, resolving node handles, reaching the instance's animation set, and telling the owner.
// Private to this folder.
#pragma once

#include <cstdint>

#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/EngineModel.h"

namespace qv {

class AnimationSet;
class Skeleton;

namespace model_access {

// The instance behind the object, or null for a null object or one of another kind.
CModelInstance* AsInstance(CEngineObject* object);

// A node handle resolved against the instance's skeleton: its node index (bones first, then
// sockets), or -1 when it names no node.
struct NodeRef {
  int32_t node = -1;
  uint32_t boneCount = 0;
  bool IsNode() const { return node >= 0; }
  bool IsBone() const { return node >= 0 && static_cast<uint32_t>(node) < boneCount; }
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

// The owner's change notification (nothing without an owner).
void NotifyChange(CEngineObject& object, uint32_t changeMask);

// The tracker of the id, or null.
inline AnimationTracker* TrackerOf(CModelInstance& instance, uint8_t id) { return instance.FindTracker(id); }

}  // namespace model_access
}  // namespace qv
