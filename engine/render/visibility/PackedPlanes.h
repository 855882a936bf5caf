// A fixed set of plane records packed four to a group, for the walks that test many boxes against
// the same planes (the box-query walks: a shadow caster volume, a light's sections). One box is
// tested against four planes per step instead of one, with the record's own corner choice and
// arithmetic, so every answer equals BoxOutsideSomePlane's (PlaneTests.h) on the same records.
//
// Threads: any; a set belongs to its user (the walker loads it once per walk and keeps its
// storage between walks, so loading allocates only when a walk brings more planes than before).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"

namespace qv {

class CPackedPlaneSet {
 public:
  void Load(const PlaneRecord* planes, uint32_t count);
  uint32_t GetCount() const { return count_; }
  // True when some plane has the box's farthest corner at normal·p <= distance.
  bool BoxOutsideSomePlane(const Vec3& min, const Vec3& max) const;
  // True when every plane has the box's nearest corner at normal·p > distance. For a box the right
  // way out (min <= max) it then lies wholly on the kept side, and so does every box whose corners
  // lie within it (BoxOutsideSomePlane is false for each of them, to the last rounding); an
  // inside-out box's answer says nothing.
  bool BoxInsideEveryPlane(const Vec3& min, const Vec3& max) const;

 private:
  // Four planes: normals by component, distances, and the per-axis corner masks (all bits set:
  // the max side). Lanes past the last plane have a zero normal and distance -infinity, so they
  // never reject.
  struct alignas(16) Group {
    float nx[4], ny[4], nz[4], d[4];
    uint32_t mx[4], my[4], mz[4];
  };
  std::vector<Group> groups_;
  const PlaneRecord* records_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace qv
