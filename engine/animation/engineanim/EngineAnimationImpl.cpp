/*
 * Answers requests by finding a data set's entry in table_ and letting TrackEvaluatorRegistry do
 * the plan work on that entry's view. A built plan holds a reference on its entry until
 * ReleasePlan; it carries the data set id and generation, and evaluation and clip-range queries
 * hand both to table_.WithData to reach the data. Playbacks in playbacks_ point at plans without
 * owning them, so a plan has to outlive its playbacks. AdvancePlaybacks moves their times, and
 * EvaluatePlayback then evaluates the interval between the previous and current time.
 */
#include "engine/animation/engineanim/EngineAnimationImpl.h"

#include <new>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engineanim/TrackEvaluators.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

namespace {

// A reference on a resource handle, handed to the game module.
class CEngineAnimationResourceRef final : public IEngineAnimationObject {
 public:
  explicit CEngineAnimationResourceRef(ResourceHandleRef handle) : handle_(std::move(handle)) {}
  bool IsLoaded() const override { return handle_ && handle_->IsLoaded(); }

 private:
  ResourceHandleRef handle_;
};

}  // namespace

// Each playback leaves the list before it is deleted, so First() moves on to the next one. Their
// plans are not released here.
CEngineAnimationImpl::~CEngineAnimationImpl() {
  while (EngineAnimationPlayback* playback = playbacks_.First()) {
    playbacks_.Remove(*playback);
    delete playback;
  }
}

void CEngineAnimationImpl::RegisterJobEngines() { jobEngines_.Register(GetAnimationEngine()); }

// Filters out entries that exist without data, such as those made by IsDataMissing or
// AddDataListener for an id whose file has not arrived.
const CAnimationData* CEngineAnimationImpl::Loaded(uint32_t dataSetId) const {
  const CAnimationData* entry = table_.Find(dataSetId);
  return entry != nullptr && entry->HasData() ? entry : nullptr;
}

int32_t CEngineAnimationImpl::IsDataMissing(uint32_t dataSetId) {
  const CAnimationData* entry = table_.FindOrCreate(dataSetId);
  return entry == nullptr || !entry->HasData() ? 1 : 0;
}

// Creating the entry up front lets a caller listen for a data set before its file is loaded.
int32_t CEngineAnimationImpl::AddDataListener(uint32_t dataSetId, IAnimationDataListener* listener) {
  CAnimationData* entry = table_.FindOrCreate(dataSetId);
  if (entry == nullptr) return 1;
  table_.AddListener(*entry, listener);
  return 0;
}

int32_t CEngineAnimationImpl::RemoveDataListener(uint32_t dataSetId, IAnimationDataListener* listener) {
  CAnimationData* entry = table_.Find(dataSetId);
  if (entry == nullptr) return 1;
  table_.RemoveListener(entry, listener);
  return 0;
}

int32_t CEngineAnimationImpl::GetClipCount(uint32_t dataSetId, uint32_t* count) {
  const CAnimationData* entry = Loaded(dataSetId);
  if (entry == nullptr) return 1;
  if (count != nullptr) *count = entry->View().ClipCount();
  return 0;
}

int32_t CEngineAnimationImpl::GetClipName(uint32_t dataSetId, uint32_t index, const char** name) {
  const CAnimationData* entry = Loaded(dataSetId);
  if (entry == nullptr || index >= entry->View().ClipCount()) return 1;
  if (name != nullptr) *name = entry->View().ClipName(index);
  return 0;
}

// Sizes a plan for a single property at output offset 0. Nothing is built and no reference is
// taken.
int32_t CEngineAnimationImpl::HasClip(uint32_t dataSetId, uint32_t clipId, uint32_t trackHash,
                                      uint32_t propertyHash, uint8_t type) {
  const TrackRequest track{trackHash, 1};
  const PropertyRequest property{propertyHash, type, 0};
  return GetPlanSize(dataSetId, clipId, 1, &track, &property) != 0 ? 0 : 1;
}

int32_t CEngineAnimationImpl::GetHeaderBlock(uint32_t dataSetId, const void** block) {
  // Uses Find rather than Loaded because a missing entry and an entry without data give different
  // results: the first leaves *block untouched, the second sets it to null.
  const CAnimationData* entry = table_.Find(dataSetId);
  if (entry != nullptr && block != nullptr) {
    *block = entry->HasData() ? TrackEvaluatorRegistry::GetHeaderBlock(entry->View()) : nullptr;
  }
  return 0;
}

uint32_t CEngineAnimationImpl::GetPlanSize(uint32_t dataSetId, uint32_t clipId, uint32_t requestCount,
                                           const TrackRequest* requests, const PropertyRequest* properties) {
  const CAnimationData* entry = Loaded(dataSetId);
  // A null request array is accepted only with a count of 0.
  if (entry == nullptr || (requestCount > 0 && requests == nullptr)) return 0;
  return TrackEvaluatorRegistry::GetPlanSize(entry->View(), clipId, requestCount, requests, properties);
}

TrackEvaluationPlan* CEngineAnimationImpl::BuildPlan(uint32_t dataSetId, uint32_t clipId, uint32_t requestCount,
                                                     const TrackRequest* requests,
                                                     const PropertyRequest* properties,
                                                     PlanBlockAllocator* allocator) {
  CAnimationData* entry = table_.Find(dataSetId);
  if (entry == nullptr || !entry->HasData() || (requestCount > 0 && requests == nullptr)) return nullptr;
  TrackEvaluationPlan* plan = TrackEvaluatorRegistry::BuildPlan(entry->View(), entry->Generation(), clipId,
                                                                requestCount, requests, properties, allocator);
  // The reference is taken only for a plan that was really written, so a failed build needs no
  // ReleasePlan.
  if (plan != nullptr) table_.AddRef(*entry);
  return plan;
}

int32_t CEngineAnimationImpl::ReleasePlan(TrackEvaluationPlan* plan) {
  if (plan == nullptr) return 1;
  // Its owner frees the plan's bytes once it is released: no pose job may still be reading them.
  jobEngines_.WaitForJobs();
  // The lookup is by id alone, without the generation: the reference belongs to the entry, so a
  // plan whose data has since been replaced still gives it back.
  table_.Release(table_.Find(plan->dataSetId));
  return 0;
}

// A result of 0 says only that a plan was given. WithData's answer is dropped, so a caller is not
// told when the data was gone and outputBase was left unwritten.
int32_t CEngineAnimationImpl::EvaluateRange(const TrackEvaluationPlan* plan, uint32_t previousTime,
                                            uint32_t currentTime, const uint8_t* nodeMask, void* outputBase) {
  if (plan == nullptr) return 1;
  table_.WithData(plan->dataSetId, plan->generation, [&](const AnixDataView& data) {
    TrackEvaluatorRegistry::Execute(data, *plan, previousTime, currentTime, outputBase, nodeMask);
  });
  return 0;
}

int32_t CEngineAnimationImpl::EvaluatePlayback(EngineAnimationPlayback* playback, void* outputBase) {
  if (playback == nullptr || playback->plan == nullptr) return 1;
  return EvaluateRange(playback->plan, playback->previousTime, playback->currentTime, nullptr, outputBase);
}

// False means the data of the plan's generation could not be reached. Both times are zeroed first,
// so a caller that ignores the answer, as CreatePlayback does, reads 0 for each.
bool CEngineAnimationImpl::GetClipRange(const TrackEvaluationPlan& plan, uint32_t* start, uint32_t* end) const {
  *start = 0;
  *end = 0;
  return table_.WithData(plan.dataSetId, plan.generation, [&](const AnixDataView& data) {
    TrackEvaluatorRegistry::GetClipRange(data, plan, start, end);
  });
}

EngineAnimationPlayback* CEngineAnimationImpl::CreatePlayback(TrackEvaluationPlan* plan) {
  if (plan == nullptr) return nullptr;
  auto* playback = new (std::nothrow) EngineAnimationPlayback();
  if (playback == nullptr) return nullptr;
  uint32_t start = 0;
  uint32_t end = 0;
  GetClipRange(*plan, &start, &end);
  playback->previousTime = start;
  playback->currentTime = start;
  // Only the pointer is kept and no reference is taken; destroying the playback leaves the plan to
  // its owner.
  playback->plan = plan;
  playbacks_.PushFront(*playback);
  return playback;
}

int32_t CEngineAnimationImpl::DestroyPlayback(EngineAnimationPlayback* playback) {
  if (playback == nullptr) return 1;
  playbacks_.Remove(*playback);
  delete playback;
  return 0;
}

int32_t CEngineAnimationImpl::SetPlaybackMode(EngineAnimationPlayback* playback, uint32_t mode) {
  if (playback == nullptr) return 1;
  playback->mode = mode;
  return 0;
}

int32_t CEngineAnimationImpl::GetPlaybackMode(EngineAnimationPlayback* playback, uint32_t* mode) {
  if (playback == nullptr) return 1;
  if (mode != nullptr) *mode = playback->mode;
  return 0;
}

// Both times are set, so the next evaluation covers an empty interval at ms and not the stretch
// jumped over.
int32_t CEngineAnimationImpl::SetPlaybackTime(EngineAnimationPlayback* playback, uint32_t ms) {
  if (playback == nullptr) return 1;
  playback->previousTime = ms;
  playback->currentTime = ms;
  return 0;
}

int32_t CEngineAnimationImpl::GetPlaybackTime(EngineAnimationPlayback* playback, uint32_t* ms) {
  if (playback == nullptr) return 1;
  if (ms != nullptr) *ms = playback->currentTime;
  return 0;
}

void CEngineAnimationImpl::AdvancePlaybacks(uint32_t elapsedMs) {
  for (EngineAnimationPlayback& playback : playbacks_) {
    if (playback.mode != kPlaybackOnce && playback.mode != kPlaybackLoop) continue;
    uint32_t start = 0;
    uint32_t end = 0;
    // Without its data the clip range is unknown: the playback waits as it is.
    if (playback.plan == nullptr || !GetClipRange(*playback.plan, &start, &end)) continue;
    // The sum is made in 64 bits because two 32-bit millisecond values could wrap and land before
    // the clip end.
    const uint64_t advanced = uint64_t{playback.currentTime} + elapsedMs;
    if (playback.mode == kPlaybackOnce) {
      // The old time is kept even on the last step: at 90 with 50 ms elapsed and an end of 100,
      // the interval becomes 90 to 100 and the mode turns to finished, so later calls skip the
      // playback.
      playback.previousTime = playback.currentTime;
      playback.currentTime = static_cast<uint32_t>(advanced < end ? advanced : end);
      if (playback.currentTime >= end) playback.mode = kPlaybackFinished;
      continue;
    }
    // A loop over an empty range could never wrap: it stays as it is.
    if (end <= start) continue;
    // After a wrap the previous time can be greater than the current one; the evaluators receive
    // the pair in that order.
    playback.previousTime = playback.currentTime;
    uint64_t current = advanced;
    if (current > end) {
      // As many whole lengths as bring it back to the end or below, in one step.
      const uint64_t length = end - start;
      // The division rounds up. With a range of 0 to 100 and a time of 340, (240 + 99) / 100 gives
      // 3 lengths, so the time becomes 40. The result lies above start and at most at end; a time
      // exactly at end is not wrapped until the next advance.
      current -= (current - end + length - 1) / length * length;
    }
    playback.currentTime = static_cast<uint32_t>(current);
  }
}

// The returned object holds the handle reference, and its IsLoaded asks the handle each time, so a
// caller can poll it while the load is under way. DestroyObject deletes the object and drops that
// reference.
IEngineAnimationObject* CEngineAnimationImpl::LoadAnimationResource(const char* name) {
  if (name == nullptr) return nullptr;
  ResourceHandleRef handle;
  if (!GetResourceHandle(name, handle) || !handle) return nullptr;
  // One acquire and release queues the load without keeping a use.
  if (handle->AcquireData() != nullptr) handle->ReleaseData();
  return new (std::nothrow) CEngineAnimationResourceRef(std::move(handle));
}

void CEngineAnimationImpl::DestroyObject(IEngineAnimationObject* object) { delete object; }

}  // namespace qv
