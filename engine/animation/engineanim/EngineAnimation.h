// IEngineAnimation: the engine's own property-track animation data ("anix" data sets) as the game
// module, the animation library and the engine's pose jobs use it. Registered as
// "IEngineAnimation.Default" (CEngineAnimationImpl, EngineAnimationImpl.h); reached through
// GetEngineAnimation().
//
// What it serves
// - Data sets by id (the id stored in each "anix" file): presence, listeners told when data arrives
//   and before it goes away, clip counts and names, the header block the animation library imports.
// - Evaluation plans: a caller names properties (per track a name hash and a property count, then
//   per property a name hash, a type byte and an output offset) of one clip; GetPlanSize tells the
//   plan's bytes, BuildPlan writes it into the caller's block and takes a reference on the data set
//   that ReleasePlan drops. Evaluating a plan writes each found property's value at output base +
//   its offset. A plan built on data that was since replaced or released evaluates nothing.
// - Playbacks: a process-wide list of (mode, previous time, current time, plan) that
//   AdvancePlaybacks moves on with elapsed time.
//
// Threads: the main thread, except EvaluateRange and EvaluatePlayback, which the engine's pose
// jobs may call from the job threads while the main thread goes on (they never see a data block
// freed under them: replacing or releasing data waits for evaluations that are running).
//
// Results: 0 success, 1 failure or absent, unless an operation says otherwise. The operations'
// order is the interface's: the game module calls them by position.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

inline constexpr char kEngineAnimationInterfaceName[] = "IEngineAnimation.Default";

// Told about one data set's data (main thread).
class IAnimationDataListener {
 public:
  virtual void OnDataArrived(uint32_t dataSetId) = 0;
  // Before the data is replaced or freed: plans of it stop evaluating afterwards.
  virtual void OnDataGoingAway(uint32_t dataSetId) = 0;

 protected:
  ~IAnimationDataListener() = default;
};

// A plan request: per requested track one TrackRequest, and after all of them, per property of
// each track in the same order, one PropertyRequest.
struct TrackRequest {
  uint32_t trackHash = 0;     // ComputeNameHash of the track's name
  uint8_t propertyCount = 0;  // the PropertyRequest entries of this track
};

struct PropertyRequest {
  uint32_t propertyHash = 0;  // ComputeNameHash of the property's name
  uint8_t type = 0;           // the caller's own mark (the plan does not read it)
  uint32_t outputOffset = 0;  // where the value goes, from the output base
};

// Where BuildPlan writes: the plan goes at base + used (rounded up to 4) and used grows by its size.
struct PlanBlockAllocator {
  uint8_t* base = nullptr;
  uint32_t size = 0;
  uint32_t used = 0;
};

// A plan as written by BuildPlan: this header, then its groups (the layout is the evaluator
// registry's, TrackPlan.h). The header holds offsets and counts only, so a plan is plain bytes.
struct TrackEvaluationPlan {
  uint32_t dataSetId;
  uint32_t generation;    // of the data the plan was built on
  uint32_t clipStream;    // offset of the clip's stream block in the data
  uint32_t secondStream;  // the bind clip's stream block, or the clip's own
  uint32_t planSize;      // bytes of the whole plan
  uint32_t requestCount;  // tracks requested (node-mask bytes)
  uint32_t groupCount[2];  // groups of the clip stream, then of the second stream
};

// What a key-string ("STRI") property receives.
struct KeyStringResult {
  const char* strings = nullptr;  // the track's strings, NUL-terminated one after another
  uint32_t stringCount = 0;
  uint32_t firstString = 0;  // fire from here, wrapping at stringCount
  uint32_t fireCount = 0;    // how many to fire
};

// Playback modes.
inline constexpr uint32_t kPlaybackStopped = 0;
inline constexpr uint32_t kPlaybackOnce = 1;
inline constexpr uint32_t kPlaybackLoop = 2;
inline constexpr uint32_t kPlaybackFinished = 3;

struct EngineAnimationPlayback;

// Objects this interface hands out (LoadAnimationResource); deleted through DestroyObject.
class IEngineAnimationObject {
 public:
  virtual ~IEngineAnimationObject() = default;
  virtual bool IsLoaded() const = 0;
};

class IEngineAnimation : public IBaseInterface {
 public:
  // (0 destructor, 1 GetClassName: "CEngineAnimationImpl".)

  // 2: registers the engine's pose job engines with the animation engine, once.
  virtual void RegisterJobEngines() = 0;
  // 3: nothing.
  virtual void Reserved3() = 0;
  // 4: makes an empty entry for an unknown id; 1 when there is none to be had or it has no data.
  virtual int32_t IsDataMissing(uint32_t dataSetId) = 0;
  // 5: find-or-create, add the listener and one reference; 1 when no entry can be made.
  virtual int32_t AddDataListener(uint32_t dataSetId, IAnimationDataListener* listener) = 0;
  // 6: 1 without an entry; removes the first matching listener and drops one reference (an
  // absent listener changes nothing).
  virtual int32_t RemoveDataListener(uint32_t dataSetId, IAnimationDataListener* listener) = 0;
  // 7: 1 without an entry or without data.
  virtual int32_t GetClipCount(uint32_t dataSetId, uint32_t* count) = 0;
  // 8: 1 without an entry, without data, or for an index past the clips.
  virtual int32_t GetClipName(uint32_t dataSetId, uint32_t index, const char** name) = 0;
  // 9: 0 when a one-track, one-property request of the arguments has a plan size, else 1.
  virtual int32_t HasClip(uint32_t dataSetId, uint32_t clipId, uint32_t trackHash, uint32_t propertyHash,
                          uint8_t type) = 0;
  // 10: with an entry, *block = its data's header block (null without one or without data);
  // without an entry *block stays. Always 0.
  virtual int32_t GetHeaderBlock(uint32_t dataSetId, const void** block) = 0;
  // 11: the plan's bytes; 0 without an entry, its data or the clip, or when a property's slot,
  // type, track index or output offset does not fit the plan's fields.
  virtual uint32_t GetPlanSize(uint32_t dataSetId, uint32_t clipId, uint32_t requestCount,
                               const TrackRequest* requests, const PropertyRequest* properties) = 0;
  // 12: the plan written into the allocator's block, or null (as GetPlanSize, or no room).
  virtual TrackEvaluationPlan* BuildPlan(uint32_t dataSetId, uint32_t clipId, uint32_t requestCount,
                                         const TrackRequest* requests, const PropertyRequest* properties,
                                         PlanBlockAllocator* allocator) = 0;
  // 13: drops the plan's reference on its data set, once no pose job of the engine is in flight
  // (its owner frees the plan's bytes next); 1 for null.
  virtual int32_t ReleasePlan(TrackEvaluationPlan* plan) = 0;
  // 14: the playback's plan at its previous and current time, no node mask; 1 for a null playback
  // or one without a plan.
  virtual int32_t EvaluatePlayback(EngineAnimationPlayback* playback, void* outputBase) = 0;
  // 15: the plan at the two times; nodeMask (one byte per requested track, 0 skips it) may be
  // null. 1 for a null plan.
  virtual int32_t EvaluateRange(const TrackEvaluationPlan* plan, uint32_t previousTime, uint32_t currentTime,
                                const uint8_t* nodeMask, void* outputBase) = 0;
  // 16: a stopped playback at the plan's clip start, at the front of the list; null for null.
  virtual EngineAnimationPlayback* CreatePlayback(TrackEvaluationPlan* plan) = 0;
  // 17-21: 1 for a null playback.
  virtual int32_t DestroyPlayback(EngineAnimationPlayback* playback) = 0;
  virtual int32_t SetPlaybackMode(EngineAnimationPlayback* playback, uint32_t mode) = 0;
  virtual int32_t GetPlaybackMode(EngineAnimationPlayback* playback, uint32_t* mode) = 0;
  virtual int32_t SetPlaybackTime(EngineAnimationPlayback* playback, uint32_t ms) = 0;
  virtual int32_t GetPlaybackTime(EngineAnimationPlayback* playback, uint32_t* ms) = 0;
  // 22: every playback in list order: play-once runs to its clip end (then finished), loop wraps
  // into its clip range; an empty clip range, or a plan whose data is gone, leaves the playback
  // as it is.
  virtual void AdvancePlaybacks(uint32_t elapsedMs) = 0;
  // 23: a reference on the resource of the name whose load is queued; null when no handle can be
  // made.
  virtual IEngineAnimationObject* LoadAnimationResource(const char* name) = 0;
  // 24: deletes an object of this interface; null ignored.
  virtual void DestroyObject(IEngineAnimationObject* object) = 0;
};

// The engine animation interface as cached by the "IEngineAnimation.Default" holder.
IEngineAnimation* GetEngineAnimation();

}  // namespace qv
