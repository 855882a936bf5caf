/*
 * Stores, for one eye, the plane sets of occluder boxes and answers whether a polygon, box or
 * sphere is hidden behind one of them. Add appends a set to two parallel stores, sets_ and the
 * shared planes_ array, where each set owns a contiguous run. Compact then drops redundant sets,
 * and the queries go through the sets their mask selects. Compact renumbers sets from firstNew on,
 * so mask bits for those sets taken before it no longer match.
 */
#include "engine/render/visibility/OccluderPlaneSets.h"

#include "engine/render/culling/BoxPlaneSets.h"
#include "engine/render/visibility/PlaneTests.h"

namespace qv {
namespace {

Vec3 BoxMin(const SectionOccluder& occluder) {
  return {occluder.boundsMin.x, occluder.boundsMin.y, occluder.boundsMin.z};
}
Vec3 BoxMax(const SectionOccluder& occluder) {
  return {occluder.boundsMax.x, occluder.boundsMax.y, occluder.boundsMax.z};
}

}  // namespace

void OccluderPlaneSets::Clear() {
  setCount_ = 0;
  planeCount_ = 0;
}

bool OccluderPlaneSets::Add(const Vec3& eye, const SectionOccluder& occluder) {
  // Room is asked for the largest set before anything is built, because the planes are written
  // straight into planes_: with 14 as the most, 498 used planes still pass and 499 do not.
  if (planeCount_ + kMaxBoxPlanes > kMaxPlanes || setCount_ >= kMaxSets) return false;
  for (uint32_t i = 0; i < setCount_; ++i) {
    if (sets_[i].key == &occluder) return true;
  }
  PlaneRecord* out = planes_ + planeCount_;
  const uint32_t count = BuildOccluderPlanes(occluder.corners, occluder.planes, eye, out);
  // planeCount_ has not moved yet, so the records of a refused occluder are simply overwritten by
  // the next Add.
  if (count <= 3) return false;
  Set& set = sets_[setCount_++];
  set.key = &occluder;
  set.firstPlane = static_cast<uint16_t>(planeCount_);
  set.planeCount = static_cast<uint8_t>(count);
  planeCount_ += count;
  return true;
}

void OccluderPlaneSets::Compact(uint32_t firstNew) {
  if (firstNew >= setCount_) return;
  // Decide first, against the sets as they were: a set hidden by a later one goes even when that
  // later one goes too (it is then hidden by a set after it in turn, which stays).
  bool keep[kMaxSets];
  for (uint32_t i = 0; i < setCount_; ++i) keep[i] = true;
  for (uint32_t i = firstNew; i < setCount_; ++i) {
    const Vec3 min = BoxMin(*sets_[i].key);
    const Vec3 max = BoxMax(*sets_[i].key);
    for (uint32_t j = i + 1; j < setCount_; ++j) {
      if (BoxInsideAllPlanes(planes_ + sets_[j].firstPlane, sets_[j].planeCount, min, max)) {
        keep[i] = false;
        break;
      }
    }
  }
  uint32_t sets = firstNew;
  uint32_t planes = firstNew < setCount_ ? sets_[firstNew].firstPlane : planeCount_;
  for (uint32_t i = firstNew; i < setCount_; ++i) {
    if (!keep[i]) continue;
    const Set set = sets_[i];
    // Copying forward in place works because the target never lies past the source. With runs of
    // 6, 5 and 7 planes, firstNew 1 and set 1 dropped, set 2 moves from plane 11 to plane 6,
    // leaving 2 sets and 13 planes.
    for (uint32_t p = 0; p < set.planeCount; ++p) planes_[planes + p] = planes_[set.firstPlane + p];
    sets_[sets] = set;
    sets_[sets].firstPlane = static_cast<uint16_t>(planes);
    planes += set.planeCount;
    ++sets;
  }
  setCount_ = sets;
  planeCount_ = planes;
}

bool OccluderPlaneSets::ContainsPolygon(uint64_t mask, const Vec4* points, uint32_t count) const {
  for (uint32_t i = 0; i < setCount_; ++i) {
    if ((mask >> i & 1u) == 0) continue;
    // One set must hold every point; a polygon covered only by two sets together is not reported.
    if (PointsInsideAllPlanes(planes_ + sets_[i].firstPlane, sets_[i].planeCount, points, count)) return true;
  }
  return false;
}

bool OccluderPlaneSets::ContainsBox(uint64_t mask, const Vec3& min, const Vec3& max) const {
  for (uint32_t i = 0; i < setCount_; ++i) {
    if ((mask >> i & 1u) == 0) continue;
    if (BoxInsideAllPlanes(planes_ + sets_[i].firstPlane, sets_[i].planeCount, min, max)) return true;
  }
  return false;
}

bool OccluderPlaneSets::ContainsSphere(uint64_t mask, const Vec3& centre, float radius) const {
  for (uint32_t i = 0; i < setCount_; ++i) {
    if ((mask >> i & 1u) == 0) continue;
    if (SphereInsideAllPlanes(planes_ + sets_[i].firstPlane, sets_[i].planeCount, centre, radius)) return true;
  }
  return false;
}

// A set dropped for this box cannot cover anything within the box either, so the result can serve
// as the mask for its contents. Bits at or past setCount_ are cleared: with 3 sets, mask 1011 can
// give at most 0011.
uint64_t OccluderPlaneSets::CullMaskForBox(uint64_t mask, const Vec3& min, const Vec3& max) const {
  uint64_t kept = 0;
  for (uint32_t i = 0; i < setCount_; ++i) {
    if ((mask >> i & 1u) == 0) continue;
    if (!BoxOutsideAnyPlaneOfSet(planes_ + sets_[i].firstPlane, sets_[i].planeCount, min, max)) {
      kept |= uint64_t{1} << i;
    }
  }
  return kept;
}

}  // namespace qv
