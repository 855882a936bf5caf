// AnimationEngineImpl: the animation engine (AnimationEngine.h gives the operations). One static
// object registered as "IAnimationEngine.Default" (AnimationEngineRegistration.cpp); tests may
// build their own.
//
// Tables: sets by handle and qualified animations by id, both sorted arrays searched by binary
// search. Job engines: 8 rings by name hash & 7; the engine builds the job engine "Default" on its
// first construction, registers it and selects it.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/SortedTable.h"
#include "engine/animation/pose/PoseLayer.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class AnimationEngineImpl final : public IAnimationEngine {
 public:
  AnimationEngineImpl();
  ~AnimationEngineImpl() override;
  AnimationEngineImpl(const AnimationEngineImpl&) = delete;
  AnimationEngineImpl& operator=(const AnimationEngineImpl&) = delete;

  const char* GetClassName() const override { return "IAnimationEngine"; }
  uint8_t WaitForJobs(const AnimationJobHandle& handle) override;
  void SubmitJob(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
                 const BoneControllerTable* controllers, void* user, const uint8_t* includeMask, int32_t jobType,
                 IPoseJobCallback* callback) override;
  void CancelJob(const AnimationJobHandle& handle) override;
  uint32_t EndFrame() override;
  bool UnregisterAnimationSet(uint32_t handle) override;
  bool AttachAnimationSet(uint32_t parent, uint32_t child) override;
  const BoneMaskRecord* FindBoneMask(uint32_t set, uint32_t maskHash) override;
  const BoneMaskRecord* FindBoneMaskByName(uint32_t set, const char* maskName) override;
  const Skeleton* GetSkeleton(uint32_t set) override;
  uint32_t HashName(const char* name) override;
  uint32_t GetSetInfo(uint32_t set) override;
  uint32_t GetSetCount() override;
  AnimationSet* CreateAnimationSet(const char* name) override;
  uint32_t CreateAnimationSetFromData(IStreamIn& stream, const AnimationSetBlockCounts& counts,
                                      const AnimationStrings& strings, const char* name) override;
  bool DeleteAnimationSet(uint32_t handle) override;
  bool HasNoLoader() override;
  void SetLoader(IAnimationLoader* loader) override;
  IAnimationLoader* GetLoader() override;
  float GetSetScalar(uint32_t set) override;
  AnimationSet* GetAnimationSet(uint32_t handle) override;
  QualifiedAnimation* GetWorldPhysicsAnimation(uint32_t set) override;
  bool ReservedOp23() override;
  void RegisterJobEngine(const char* name, AnimationJobEngine* jobEngine) override;
  bool SelectJobEngine(const char* name) override;

  QualifiedAnimation* FindQualifiedAnimation(uint32_t id) override;
  PoseLayer* AllocateFrameLayers(uint32_t count) override;
  PoseLayer* FixedLayers() override { return fixedLayers_; }
  AnimationJobEngine* SelectedJobEngine() override { return selectedJobEngine_; }

  // ---- For the sets ----

  // The qualified animation of the id for (using set, info): the engine's record when there is
  // one, else a new record inserted in the table. Null when no memory is had.
  QualifiedAnimation* AcquireQualifiedAnimation(uint32_t id, AnimationSet& usingSet, const AnimationInfo& info);
  // Removes the id's record from the table (keeping the order) and destroys it, when its using set
  // is `usingSet`.
  void DestroyQualifiedAnimation(uint32_t id, const AnimationSet& usingSet);
  // Whether `target` is `from` or is reached from it through attached sets (children).
  bool IsReachable(uint32_t from, uint32_t target) const;

  // Read access for tests: the per-frame array index and its used count, the tables.
  uint32_t FrameLayerIndex() const { return frameIndex_; }
  uint32_t FrameLayerCount() const { return frameCount_; }
  const SortedPairTable<AnimationSet*>& Sets() const { return sets_; }
  const SortedPairTable<QualifiedAnimation*>& QualifiedAnimations() const { return qualified_; }

 private:
  AnimationJobEngine* FindJobEngine(const char* name) const;

  SortedPairTable<AnimationSet*> sets_;
  SortedPairTable<QualifiedAnimation*> qualified_;
  PoseLayer* frameLayers_[2] = {nullptr, nullptr};
  uint32_t frameIndex_ = 1;
  uint32_t frameCount_ = 0;
  uint32_t frameCapacity_ = kFrameLayerCapacity;
  bool endingFrame_ = false;  // EndFrame is running the batch
  PoseLayer fixedLayers_[kFixedPoseLayerCount];
  IAnimationLoader* loader_ = nullptr;
  IntrusiveList<AnimationJobEngine, AnimationJobEngineNameTag> jobEngines_[8];
  AnimationJobEngine* selectedJobEngine_ = nullptr;
  // Registered as "Default" and selected at construction; lives as long as the engine.
  AnimationJobEngine defaultJobEngine_;
};

}  // namespace qv
