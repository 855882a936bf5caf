// Per-bone controllers: objects that adjust a bone's model-space output during pose composition,
// after the bone is composed and before its children are. Each bone has a ring of controllers,
// called in ring order. A controller may depend on another bone, which the evaluation order then
// composes first (Skeleton::ComputeOrder).
//
// Who calls it, on which thread: the owner of a model instance builds and changes its table on
// the game thread while no pose job of the instance runs; pose evaluation reads it and calls the
// controllers on the thread that runs the job. The table does not own its controllers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/math/Transform.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

struct BoneControllerCall {
  uint32_t bone;
  uint32_t boneHash;
  const RigidTransform& localBind;
  RigidTransform& output;  // the bone's model-space output; the controller may change it
  const RigidTransform& parentOutput;  // identity for the root
  void* context;  // the evaluation context
  void* user;     // the caller's value
};

class BoneController : public ListNode<> {
 public:
  explicit BoneController(int dependencyBone = -1) : dependencyBone_(dependencyBone) {}
  virtual ~BoneController() = default;

  virtual void Call(const BoneControllerCall& call) = 0;
  // Called by BoneControllerTable::Clear when asked to release the controllers.
  virtual void Release() {}

  // The bone that must be composed before this controller runs; -1 for none.
  int DependencyBone() const { return dependencyBone_; }

 private:
  int dependencyBone_;
};

class BoneControllerTable {
 public:
  // Empty rings for boneCount bones; false when no memory is had.
  bool Create(uint32_t boneCount);
  // Unlinks every controller of every bone, calling each one's Release when `release`; with
  // `forget` the table itself goes too (bone count 0).
  void Clear(bool release, bool forget);

  // Links the controller at the end of the bone's ring (leaving any ring it was in). False for a
  // bone outside the table.
  bool Add(uint32_t bone, BoneController& controller);

  uint32_t BoneCount() const { return boneCount_; }
  bool HasControllers(uint32_t bone) const { return bone < boneCount_ && !rings_[bone].IsEmpty(); }
  // The bone's ring (null for a bone outside the table).
  const IntrusiveList<BoneController>* Controllers(uint32_t bone) const {
    return bone < boneCount_ ? &rings_[bone] : nullptr;
  }

  // Calls the controllers of call.bone in ring order.
  void CallControllers(const BoneControllerCall& call) const;

  ~BoneControllerTable() { Clear(false, true); }

 private:
  std::unique_ptr<IntrusiveList<BoneController>[]> rings_;
  uint32_t boneCount_ = 0;
};

}  // namespace qv
