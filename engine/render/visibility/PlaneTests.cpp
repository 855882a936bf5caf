/*
 * Decides on which side of a set of planes a box, sphere or point list lies. Each public test
 * loads its shape once, then asks FarSide, NearSide or PointSide for a dot product per plane and
 * compares it with the record's first distance, leaving at the first plane that settles the
 * answer. The helpers exist in an SSE2 and a scalar form with the same names, so the tests below
 * them are written once.
 */
#include "engine/render/visibility/PlaneTests.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {
namespace {

#if defined(__SSE2__)
// _mm_set_ps takes the highest lane first, so x lands in lane 0.
inline __m128 Load3(const Vec3& v) { return _mm_set_ps(0.0f, v.z, v.y, v.x); }

// normal·p in every lane (p's fourth lane is 0, so the distance lane adds nothing).
inline float Dot3(const __m128 plane, const __m128 p) {
  const __m128 product = _mm_mul_ps(plane, p);
  const __m128 high = _mm_movehl_ps(product, product);          // z, w
  const __m128 pair = _mm_add_ps(product, high);                 // x + z, y + w
  const __m128 y = _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 1, 1, 1));
  // Adds y to x + z in lane 0: (1, 2, 3)·(4, 5, 6) gives (4 + 18) + 10 = 32.
  return _mm_cvtss_f32(_mm_add_ss(pair, y));
}

inline __m128 PlaneVector(const PlaneRecord& record) {
  // The distance lane is zeroed: the corner's w is 0, but a NaN distance must not leak in.
  return _mm_set_ps(0.0f, record.plane.z, record.plane.y, record.plane.x);
}

inline __m128 SignMask(const PlaneRecord& record) {
  // Loads four mask words; the fourth has no effect, since both corners have 0 in that lane.
  return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record.signMask)));
}

// The box corner with the largest normal·p (mask set: max) and the one with the smallest.
inline float FarSide(const PlaneRecord& record, const __m128 min, const __m128 max) {
  const __m128 mask = SignMask(record);
  const __m128 corner = _mm_or_ps(_mm_and_ps(mask, max), _mm_andnot_ps(mask, min));
  return Dot3(PlaneVector(record), corner);
}
// The opposite corner to FarSide's. For normal (1, 0, -1) with only the x mask set and a box from
// (0, 0, 0) to (2, 3, 4), FarSide gives 2 and NearSide -4, so a plane at distance 0 cuts the box.
inline float NearSide(const PlaneRecord& record, const __m128 min, const __m128 max) {
  const __m128 mask = SignMask(record);
  const __m128 corner = _mm_or_ps(_mm_and_ps(mask, min), _mm_andnot_ps(mask, max));
  return Dot3(PlaneVector(record), corner);
}
inline float PointSide(const PlaneRecord& record, const __m128 p) { return Dot3(PlaneVector(record), p); }
#else
struct Scalar3 {
  float x, y, z;
};
inline Scalar3 Load3(const Vec3& v) { return {v.x, v.y, v.z}; }
inline float FarSide(const PlaneRecord& r, const Scalar3& min, const Scalar3& max) {
  const float x = r.signMask[0] ? max.x : min.x;
  const float y = r.signMask[1] ? max.y : min.y;
  const float z = r.signMask[2] ? max.z : min.z;
  return r.plane.x * x + r.plane.y * y + r.plane.z * z;
}
inline float NearSide(const PlaneRecord& r, const Scalar3& min, const Scalar3& max) {
  const float x = r.signMask[0] ? min.x : max.x;
  const float y = r.signMask[1] ? min.y : max.y;
  const float z = r.signMask[2] ? min.z : max.z;
  return r.plane.x * x + r.plane.y * y + r.plane.z * z;
}
inline float PointSide(const PlaneRecord& r, const Scalar3& p) {
  return r.plane.x * p.x + r.plane.y * p.y + r.plane.z * p.z;
}
#endif

}  // namespace

// False does not prove the box visible: near an edge of the volume it can be outside without lying
// wholly behind a single plane.
bool BoxOutsideSomePlane(const PlaneRecord* planes, uint32_t count, const Vec3& min, const Vec3& max) {
  const auto lo = Load3(min);
  const auto hi = Load3(max);
  for (uint32_t i = 0; i < count; ++i) {
    if (FarSide(planes[i], lo, hi) <= planes[i].distance[0]) return true;
  }
  return false;
}

bool BoxInsideAllPlanes(const PlaneRecord* planes, uint32_t count, const Vec3& min, const Vec3& max) {
  if (count == 0) return false;
  const auto lo = Load3(min);
  const auto hi = Load3(max);
  for (uint32_t i = 0; i < count; ++i) {
    if (!(FarSide(planes[i], lo, hi) <= planes[i].distance[0])) return false;
  }
  return true;
}

// One plane is enough for true: the set covers only points behind all its planes, so a box wholly
// in front of one of them cannot be covered anywhere.
bool BoxOutsideAnyPlaneOfSet(const PlaneRecord* planes, uint32_t count, const Vec3& min, const Vec3& max) {
  if (count == 0) return true;
  const auto lo = Load3(min);
  const auto hi = Load3(max);
  for (uint32_t i = 0; i < count; ++i) {
    if (NearSide(planes[i], lo, hi) > planes[i].distance[0]) return true;
  }
  return false;
}

bool SphereOutsideSomePlane(const PlaneRecord* planes, uint32_t count, const Vec3& centre, float radius) {
  const auto c = Load3(centre);
  for (uint32_t i = 0; i < count; ++i) {
    // The radius is used unscaled, which assumes unit normals. At distance 10 and radius 2, a
    // centre at 8 is outside and one at 9 is not.
    if (PointSide(planes[i], c) <= planes[i].distance[0] - radius) return true;
  }
  return false;
}

bool SphereInsideAllPlanes(const PlaneRecord* planes, uint32_t count, const Vec3& centre, float radius) {
  if (count == 0) return false;
  const auto c = Load3(centre);
  for (uint32_t i = 0; i < count; ++i) {
    if (!(PointSide(planes[i], c) <= planes[i].distance[0] - radius)) return false;
  }
  return true;
}

// Testing the corners settles a whole convex polygon, because the region behind all planes is
// convex.
bool PointsInsideAllPlanes(const PlaneRecord* planes, uint32_t count, const Vec4* points, uint32_t pointCount) {
  if (count == 0 || pointCount == 0) return false;
  for (uint32_t p = 0; p < pointCount; ++p) {
    const auto point = Load3(Vec3{points[p].x, points[p].y, points[p].z});
    for (uint32_t i = 0; i < count; ++i) {
      if (!(PointSide(planes[i], point) <= planes[i].distance[0])) return false;
    }
  }
  return true;
}

}  // namespace qv
