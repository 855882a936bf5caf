// Occluder plane sets: the regions the occluder boxes met during a walk hide from the eye, each
// a run of plane records (BuildOccluderPlanes) covering the points behind its box. At most 64 sets
// and 512 plane records; sets are selected by a 64-bit mask (bit i: set i). A full store simply
// takes no more occluders. One per frame list; render thread only; cleared with its frame list.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

class OccluderPlaneSets {
 public:
  static constexpr uint32_t kMaxSets = 64;
  static constexpr uint32_t kMaxPlanes = 512;
  static constexpr uint64_t kAllSets = ~uint64_t{0};

  void Clear();
  // Adds the set of `occluder` (the key) as seen from `eye`. False when the store is full (the
  // plane count + 14 would pass 512, or 64 sets exist) or the occluder gives 3 planes or fewer
  // (an eye inside it gives none); true at once when the occluder already has a set.
  bool Add(const Vec3& eye, const SectionOccluder& occluder);
  // Removes, in order, every set from `firstNew` on whose occluder box lies wholly inside one of
  // the sets after it, and closes the gaps in the plane array.
  void Compact(uint32_t firstNew);
  // True when the polygon lies wholly inside one selected set.
  bool ContainsPolygon(uint64_t mask, const Vec4* points, uint32_t count) const;
  // True when the box lies wholly inside one selected set.
  bool ContainsBox(uint64_t mask, const Vec3& min, const Vec3& max) const;
  // True when the sphere lies wholly inside one selected set.
  bool ContainsSphere(uint64_t mask, const Vec3& centre, float radius) const;
  // The selected sets that can still cover part of the box.
  uint64_t CullMaskForBox(uint64_t mask, const Vec3& min, const Vec3& max) const;

  uint32_t GetSetCount() const { return setCount_; }
  uint32_t GetPlaneCount() const { return planeCount_; }
  const SectionOccluder* GetKey(uint32_t set) const { return sets_[set].key; }
  uint32_t GetSetPlaneCount(uint32_t set) const { return sets_[set].planeCount; }
  const PlaneRecord* GetSetPlanes(uint32_t set) const { return planes_ + sets_[set].firstPlane; }

 private:
  struct Set {
    const SectionOccluder* key = nullptr;
    uint16_t firstPlane = 0;
    uint8_t planeCount = 0;
  };

  Set sets_[kMaxSets];
  PlaneRecord planes_[kMaxPlanes];
  uint32_t setCount_ = 0;
  uint32_t planeCount_ = 0;
};

}  // namespace qv
