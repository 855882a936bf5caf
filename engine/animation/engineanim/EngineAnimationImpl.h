// CEngineAnimationImpl: the engine animation interface (EngineAnimation.h). The process has one,
// statically constructed and registered as "IEngineAnimation.Default" (EngineAnimationRegistration
// .cpp); tests may build their own. It owns the data-set table (AnimationDataTable.h), the
// playback list and the pose job engines (EngineJobEngineSet.h).
//
// Plans carry the data set's id and the generation of the data they were built on: evaluating a
// plan whose data was replaced or released since does nothing, and its clip range reads 0 to 0.
//
// Threads: main thread, except EvaluateRange / EvaluatePlayback (AnimationDataTable.h).
#pragma once

#include <cstdint>

#include "engine/animation/engineanim/AnimationDataTable.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/engineanim/EngineJobEngineSet.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

struct EngineAnimationPlaybackTag;

struct EngineAnimationPlayback : ListNode<EngineAnimationPlaybackTag> {
  uint32_t mode = kPlaybackStopped;
  uint32_t previousTime = 0;
  uint32_t currentTime = 0;
  TrackEvaluationPlan* plan = nullptr;
};

class CEngineAnimationImpl final : public IEngineAnimation {
 public:
  CEngineAnimationImpl() : jobEngines_(this) {}
  // Frees the playbacks still listed; the table frees its entries.
  ~CEngineAnimationImpl() override;
  CEngineAnimationImpl(const CEngineAnimationImpl&) = delete;
  CEngineAnimationImpl& operator=(const CEngineAnimationImpl&) = delete;

  const char* GetClassName() const override { return "CEngineAnimationImpl"; }
  void RegisterJobEngines() override;
  void Reserved3() override {}
  int32_t IsDataMissing(uint32_t dataSetId) override;
  int32_t AddDataListener(uint32_t dataSetId, IAnimationDataListener* listener) override;
  int32_t RemoveDataListener(uint32_t dataSetId, IAnimationDataListener* listener) override;
  int32_t GetClipCount(uint32_t dataSetId, uint32_t* count) override;
  int32_t GetClipName(uint32_t dataSetId, uint32_t index, const char** name) override;
  int32_t HasClip(uint32_t dataSetId, uint32_t clipId, uint32_t trackHash, uint32_t propertyHash,
                  uint8_t type) override;
  int32_t GetHeaderBlock(uint32_t dataSetId, const void** block) override;
  uint32_t GetPlanSize(uint32_t dataSetId, uint32_t clipId, uint32_t requestCount, const TrackRequest* requests,
                       const PropertyRequest* properties) override;
  TrackEvaluationPlan* BuildPlan(uint32_t dataSetId, uint32_t clipId, uint32_t requestCount,
                                 const TrackRequest* requests, const PropertyRequest* properties,
                                 PlanBlockAllocator* allocator) override;
  int32_t ReleasePlan(TrackEvaluationPlan* plan) override;
  int32_t EvaluatePlayback(EngineAnimationPlayback* playback, void* outputBase) override;
  int32_t EvaluateRange(const TrackEvaluationPlan* plan, uint32_t previousTime, uint32_t currentTime,
                        const uint8_t* nodeMask, void* outputBase) override;
  EngineAnimationPlayback* CreatePlayback(TrackEvaluationPlan* plan) override;
  int32_t DestroyPlayback(EngineAnimationPlayback* playback) override;
  int32_t SetPlaybackMode(EngineAnimationPlayback* playback, uint32_t mode) override;
  int32_t GetPlaybackMode(EngineAnimationPlayback* playback, uint32_t* mode) override;
  int32_t SetPlaybackTime(EngineAnimationPlayback* playback, uint32_t ms) override;
  int32_t GetPlaybackTime(EngineAnimationPlayback* playback, uint32_t* ms) override;
  void AdvancePlaybacks(uint32_t elapsedMs) override;
  IEngineAnimationObject* LoadAnimationResource(const char* name) override;
  void DestroyObject(IEngineAnimationObject* object) override;

  // The plan's clip range; false (0, 0) when its data is gone or was replaced.
  bool GetClipRange(const TrackEvaluationPlan& plan, uint32_t* start, uint32_t* end) const;

  CAnimationDataTable& Table() { return table_; }
  EngineJobEngineSet& JobEngines() { return jobEngines_; }

 private:
  // The entry of the id when it holds data, else null.
  const CAnimationData* Loaded(uint32_t dataSetId) const;

  CAnimationDataTable table_;
  IntrusiveList<EngineAnimationPlayback, EngineAnimationPlaybackTag> playbacks_;
  // Last: destroyed first, once its jobs in flight have ended, while the table is still there.
  EngineJobEngineSet jobEngines_;
};

// The registered instance.
CEngineAnimationImpl& GetEngineAnimationImpl();

// Hands an "ANIX" block (MemAlloc'd; taken in every case) to the registered instance's table:
// the entry on success, null (block freed) when refused.
CAnimationData* AcceptAnixData(uint8_t* block, uint32_t size);

}  // namespace qv
