// The evaluators of property tracks, one per type code, the process-wide registry that finds
// them, and evaluation plans (TrackPlan.cpp): which slots of a clip's stream and of its second
// stream serve a caller's requested properties, grouped by stream and type, and their execution.
//
// An evaluator samples `count` slots of one type of one stream at the current time (`time`; key
// strings also read the previous time `secondTime`) and writes one value of the type per slot at
// outputs[i]:
// - positions and vectors: Vec3 (12 bytes); rotations and quaternions: Quaternion (x, y, z, w);
// - 32-bit values and colours: uint32_t; f32: float; s32: int32_t; bools: one byte 0 or 1;
// - key strings: KeyStringResult (EngineAnimation.h).
// Keyed tracks find the key interval [t(i), t(i + 1)] holding the time (the last interval when none
// does) and interpolate by f = (time - t(i)) / (t(i + 1) - t(i)), kept within [0, 1]; an index
// past the last value reads the last value. The data was validated when it was accepted
// (AnixData.h), so every read stays inside it.
//
// Threads: pure functions over data nobody changes while they run (main or job threads).
#pragma once

#include <cstdint>

#include "engine/animation/engineanim/AnixData.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/core/math/Quaternion.h"

namespace qv {

using TrackEvaluator = void (*)(uint32_t time, uint32_t secondTime, uint32_t count, const uint16_t* slots,
                                const TrackSetView& view, void* const* outputs);

class TrackEvaluatorRegistry {
 public:
  static constexpr uint32_t kCapacity = 32;

  // The registry, filled with the 20 evaluators on first use.
  static const TrackEvaluatorRegistry& Get();

  // The evaluator of a type code, or null.
  TrackEvaluator Find(uint32_t typeCode) const;
  uint32_t Count() const { return count_; }

  // ---- Plans over validated data ----
  //
  // Layout: the TrackEvaluationPlan header, then per (stream, type index) with entries, stream 0
  // first and types ascending, a u32 header ((entries << 4 | type) x 2 | stream) and one u32 per
  // entry (output offset << 18 | slot << 8 | requesting track's index), in request order. Each
  // requested property goes to the first match: the clip's stream, then the second stream; in a
  // stream, the track whose local index has the track hash, then its slot whose property has the
  // property hash. Unmatched properties get no entry.
  //
  // The plan's bytes, or 0 without the clip or when a field does not fit its bits (type index 4,
  // slot 10, requesting track 8, output offset 14).
  static uint32_t GetPlanSize(const AnixDataView& data, uint32_t clipId, uint32_t requestCount,
                              const TrackRequest* requests, const PropertyRequest* properties);
  // Writes the plan at the allocator's next 4-aligned byte; null as GetPlanSize or without room.
  static TrackEvaluationPlan* BuildPlan(const AnixDataView& data, uint32_t generation, uint32_t clipId,
                                        uint32_t requestCount, const TrackRequest* requests,
                                        const PropertyRequest* properties, PlanBlockAllocator* allocator);
  // Runs every group at the chunk of `current` of its stream (entries whose track byte in nodeMask
  // is 0 are skipped); the plan must have been built on this data.
  static void Execute(const AnixDataView& data, const TrackEvaluationPlan& plan, uint32_t previous,
                      uint32_t current, void* outputBase, const uint8_t* nodeMask);
  // The clip stream's first chunk start and last chunk end (0, 0 without chunks).
  static void GetClipRange(const AnixDataView& data, const TrackEvaluationPlan& plan, uint32_t* start,
                           uint32_t* end);
  // The data-set header block, or null.
  static const uint8_t* GetHeaderBlock(const AnixDataView& data) { return data.HeaderBlock(); }

 private:
  TrackEvaluatorRegistry();
  void Add(uint32_t typeCode, TrackEvaluator evaluator);

  struct Entry {
    uint32_t typeCode;
    TrackEvaluator evaluator;
  };
  Entry entries_[kCapacity] = {};
  uint32_t count_ = 0;
};

// The packed 32-bit rotation: bits 0-1 the dropped component (0 w, 1 z, 2 y, 3 x), then three
// 10-bit values of the others in x, y, z, w order, each v / 1023 x sqrt(2) - 0.70710677; the
// dropped one is the square root of what the others leave of 1 (0 when they leave nothing).
Quaternion DecodePackedRotation32(uint32_t packed);

}  // namespace qv
