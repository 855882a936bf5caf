/*
 * Tests one box against a loaded set of planes, four planes per step where SSE2 is available and
 * one by one otherwise. Load transposes the records into groups holding one component per array,
 * and both box tests run over those groups, choosing a corner per plane through the stored masks.
 * The two tests differ in the corner they take and in how lanes combine: any lane may reject, but
 * all must accept.
 */
#include "engine/render/visibility/PackedPlanes.h"

#include <limits>

#include "engine/render/visibility/PlaneTests.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

void CPackedPlaneSet::Load(const PlaneRecord* planes, uint32_t count) {
  // The build without SSE2 reads the planes through this pointer at query time, so the caller's
  // array must stay alive and unchanged until the next Load.
  records_ = planes;
  count_ = planes != nullptr ? count : 0u;
  // Rounds up: 6 planes make (6 + 3) / 4 = 2 groups, the second with two padding lanes.
  const uint32_t groups = (count_ + 3) / 4;
  groups_.resize(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    Group& group = groups_[g];
    for (uint32_t lane = 0; lane < 4; ++lane) {
      const uint32_t i = g * 4 + lane;
      if (i < count_) {
        const PlaneRecord& r = planes[i];
        group.nx[lane] = r.plane.x;
        group.ny[lane] = r.plane.y;
        group.nz[lane] = r.plane.z;
        group.d[lane] = r.distance[0];
        group.mx[lane] = r.signMask[0];
        group.my[lane] = r.signMask[1];
        group.mz[lane] = r.signMask[2];
      } else {
        group.nx[lane] = group.ny[lane] = group.nz[lane] = 0.0f;
        // With a zero normal the side is 0 for finite boxes; 0 <= -infinity is false and 0 >
        // -infinity is true, so padding is neutral in both tests.
        group.d[lane] = -std::numeric_limits<float>::infinity();
        group.mx[lane] = group.my[lane] = group.mz[lane] = 0u;
      }
    }
  }
}

bool CPackedPlaneSet::BoxOutsideSomePlane(const Vec3& min, const Vec3& max) const {
#if defined(__SSE2__)
  const __m128 loX = _mm_set1_ps(min.x), loY = _mm_set1_ps(min.y), loZ = _mm_set1_ps(min.z);
  const __m128 hiX = _mm_set1_ps(max.x), hiY = _mm_set1_ps(max.y), hiZ = _mm_set1_ps(max.z);
  const auto pick = [](const uint32_t* mask, __m128 lo, __m128 hi) {
    const __m128 m = _mm_loadu_ps(reinterpret_cast<const float*>(mask));
    // Bitwise select per lane: hi where the mask is all ones, lo where it is zero.
    return _mm_or_ps(_mm_and_ps(m, hi), _mm_andnot_ps(m, lo));
  };
  __m128 outside = _mm_setzero_ps();
  for (const Group& g : groups_) {
    const __m128 x = pick(g.mx, loX, hiX);
    const __m128 y = pick(g.my, loY, hiY);
    const __m128 z = pick(g.mz, loZ, hiZ);
    // Summed in the order of the one-plane test: (x + z) + y.
    const __m128 side =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_loadu_ps(g.nx)), _mm_mul_ps(z, _mm_loadu_ps(g.nz))),
                   _mm_mul_ps(y, _mm_loadu_ps(g.ny)));
    outside = _mm_or_ps(outside, _mm_cmple_ps(side, _mm_loadu_ps(g.d)));
  }
  return _mm_movemask_ps(outside) != 0;
#else
  // The qualifier is needed, as the member of the same name hides the free function here.
  return qv::BoxOutsideSomePlane(records_, count_, min, max);
#endif
}

bool CPackedPlaneSet::BoxInsideEveryPlane(const Vec3& min, const Vec3& max) const {
#if defined(__SSE2__)
  const __m128 loX = _mm_set1_ps(min.x), loY = _mm_set1_ps(min.y), loZ = _mm_set1_ps(min.z);
  const __m128 hiX = _mm_set1_ps(max.x), hiY = _mm_set1_ps(max.y), hiZ = _mm_set1_ps(max.z);
  // The nearest corner: the other side of each axis from the farthest.
  const auto pick = [](const uint32_t* mask, __m128 lo, __m128 hi) {
    const __m128 m = _mm_loadu_ps(reinterpret_cast<const float*>(mask));
    return _mm_or_ps(_mm_and_ps(m, lo), _mm_andnot_ps(m, hi));
  };
  // Starts with all lanes true, so an empty set answers true, unlike the free BoxInsideAllPlanes.
  __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (const Group& g : groups_) {
    const __m128 x = pick(g.mx, loX, hiX);
    const __m128 y = pick(g.my, loY, hiY);
    const __m128 z = pick(g.mz, loZ, hiZ);
    const __m128 side =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_loadu_ps(g.nx)), _mm_mul_ps(z, _mm_loadu_ps(g.nz))),
                   _mm_mul_ps(y, _mm_loadu_ps(g.ny)));
    inside = _mm_and_ps(inside, _mm_cmpgt_ps(side, _mm_loadu_ps(g.d)));
  }
  return _mm_movemask_ps(inside) == 0xF;
#else
  for (uint32_t i = 0; i < count_; ++i) {
    const PlaneRecord& r = records_[i];
    const float x = r.signMask[0] != 0 ? min.x : max.x;
    const float y = r.signMask[1] != 0 ? min.y : max.y;
    const float z = r.signMask[2] != 0 ? min.z : max.z;
    // Written as a negated > so that a NaN side counts as not inside, as the vector comparison
    // does.
    if (!((x * r.plane.x + z * r.plane.z) + y * r.plane.y > r.distance[0])) return false;
  }
  return true;
#endif
}

}  // namespace qv
