// Model node cache: the bone transforms (model space) of a model instance's last pose evaluation,
// which bones the next evaluation covers, and the per-bone node controllers that adjust bones
// while a pose is composed.
//
// Who calls it
// - CModelInstance (engine/model/instance) embeds one and binds it to its model file; model
//   physics (engine/model/physics) asks it for synchronous evaluations of the bones it needs.
// - Threads: main thread only. A pose job of the instance reads the transforms, the requested
//   bytes and the controller table while it runs; the instance keeps at most one job and waits for
//   (or cancels) it before it changes or frees any of them.
//
// Evaluation
// - Requested bytes (one per bone, 1 = part of the next evaluation) are the include mask of the
//   pose job; a bone's ancestors are requested with it. Evaluate runs one immediate job into the
//   transforms and answers true only when it ends with status 5 (the cache is then fresh).
//
// Node controllers
// - A controller is a callback with user data and an optional dependency bone (a bone that must be
//   composed before the controlled one). It is linked into its bone's ring of the table handed to
//   pose jobs; an install that leaves the skeleton unable to order every dependency (a cycle, or a
//   dependency on a bone that is never walked) is undone and refused.
// - When the evaluation reaches the bone, the callback gets a record holding the bone's current
//   transform as a ScaledTransform (scale 1) and the values of the composition step, and may change
//   the transform; the children are composed from the changed one.
// - A callback may remove controllers (its own included): the composition goes on walking the
//   bone's ring once the callback returns, so controllers removed during a call stay linked but
//   are called no more, and are freed at the next change or evaluation outside any call.
//
// Memory: transforms and requested bytes live in the instance's one block (GetBlockSize, Bind);
// the controller rings are the BoneControllerTable's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/core/math/Transform.h"

namespace qv {

class CModelFile;
class Skeleton;
struct AnimationTrackerList;

// What a node controller's callback is handed: the bone's transform to adjust, then the values of
// the composition step (bone, its name hash, its bind relative to its parent, the parent's
// composed transform) and the step's evaluation context.
struct ModelNodeControllerRecord {
  ScaledTransform* transform;
  uint32_t bone;
  uint32_t boneHash;
  const RigidTransform* localBind;
  const RigidTransform* parentTransform;
  void* context;
};

using ModelNodeControllerCallback = void (*)(ModelNodeControllerRecord& record, void* user);

class CModelNodeCache {
 public:
  CModelNodeCache() = default;
  ~CModelNodeCache();
  CModelNodeCache(const CModelNodeCache&) = delete;
  CModelNodeCache& operator=(const CModelNodeCache&) = delete;

  // Bytes of the instance block the cache takes for this file (transforms, then the requested
  // bytes rounded up to 4); 0 without a file or skeleton.
  static size_t GetBlockSize(const CModelFile* file);
  // Unbinds, then takes its arrays from `block`: every bone requested, transforms identity, stale.
  // False when the file has no skeleton or the controller table cannot be made.
  bool Bind(const CModelFile* file, uint8_t* block);
  // Removes every controller and forgets the arrays and the file.
  void Unbind();

  const CModelFile* File() const { return file_; }
  const Skeleton* GetSkeleton() const { return skeleton_; }
  uint32_t BoneCount() const { return boneCount_; }

  bool IsStale() const { return stale_ != 0; }
  void Invalidate() { stale_ = 1; }
  void MarkFresh() { stale_ = 0; }

  bool IsRequested(uint32_t bone) const { return bone < boneCount_ && requested_[bone] != 0; }
  void RequestAll();
  // Requests the bone and every ancestor; false for a bone out of range.
  bool RequestWithAncestors(uint32_t bone);
  const uint8_t* RequestedBytes() const { return requested_; }

  RigidTransform* Transforms() { return transforms_; }
  const RigidTransform* Transforms() const { return transforms_; }
  const BoneControllerTable* Controllers() const { return controllers_.BoneCount() != 0 ? &controllers_ : nullptr; }
  bool HasAnyController() const;

  // One immediate evaluation of the requested bones into the transforms (status 5 required);
  // fresh on success. False when unbound or when the job fails.
  bool Evaluate(const AnimationTrackerList& trackers);

  // Installs a controller of `bone` (dependency -1 for none); false for a bad bone or dependency,
  // no memory, or when the skeleton cannot order the evaluation with it.
  bool AddController(uint32_t bone, ModelNodeControllerCallback callback, void* user, int32_t dependencyBone);
  // Removes every controller of the bone with that callback and, unless user is null, that user
  // data; answers how many went.
  uint32_t RemoveControllers(uint32_t bone, ModelNodeControllerCallback callback, void* user);
  // Whether a controller callback of this cache is running (the composition that called it goes on
  // over the rings and the transforms after it returns).
  bool InControllerCall() const { return calling_.load(std::memory_order_acquire) != 0; }

 private:
  class Controller;
  // Frees the controllers removed during calls, unless a call is running.
  void FreeRemovedControllers();

  const CModelFile* file_ = nullptr;
  const Skeleton* skeleton_ = nullptr;
  uint32_t boneCount_ = 0;
  RigidTransform* transforms_ = nullptr;
  uint8_t* requested_ = nullptr;
  uint8_t stale_ = 1;
  BoneControllerTable controllers_;
  // Controller callbacks running now (pose jobs may run them on a job thread).
  std::atomic<uint32_t> calling_{0};
};

}  // namespace qv
