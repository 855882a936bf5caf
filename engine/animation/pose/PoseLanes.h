// The 4-float lane kernels of pose evaluation: interpolation, quaternion products, rotating a vector
// and composing a child placement into its parent's. A position lane is x, y, z and a fourth float
// that nothing reads (kept 0); a rotation lane is a quaternion x, y, z, w.
//
// Two forms of every kernel with the same operation order:
// - LaneSimd: SSE2 (the x86-64 baseline), what evaluation runs;
// - LaneScalar: plain floats, the reference the tests hold the SIMD form against.
// Both compute each component with the same sequence of float operations, and floating-point
// contraction is off, so the two agree to the last bit or within a few units of the last place.
//
// Lanes are 16-byte aligned (PoseContext keeps them so); any float[4] works with LaneScalar.
//
// Threads: pure functions.
#pragma once

#include <emmintrin.h>

namespace qv {

struct LaneScalar {
  // out = a + (b - a) × t, all four lanes.
  static void Lerp(const float* a, const float* b, float t, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
  }
  // out = a + b, all four lanes.
  static void Add(const float* a, const float* b, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + b[i];
  }
  // The Hamilton product a × b (b applied first).
  static void Multiply(const float* a, const float* b, float* out) {
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
    const float z = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
  }
  // q v q* for a unit quaternion q: v + w t + q.xyz × t with t = 2 (q.xyz × v). Lane 3 of out is 0.
  static void Rotate(const float* q, const float* v, float* out) {
    const float tx = 2.0f * (q[1] * v[2] - q[2] * v[1]);
    const float ty = 2.0f * (q[2] * v[0] - q[0] * v[2]);
    const float tz = 2.0f * (q[0] * v[1] - q[1] * v[0]);
    out[0] = v[0] + q[3] * tx + (q[1] * tz - q[2] * ty);
    out[1] = v[1] + q[3] * ty + (q[2] * tx - q[0] * tz);
    out[2] = v[2] + q[3] * tz + (q[0] * ty - q[1] * tx);
    out[3] = 0.0f;
  }
  // The child placed inside its parent: position parent.p + rotate(parent.q, local.p), rotation
  // parent.q × local.q.
  static void Compose(const float* parentPosition, const float* parentRotation, const float* localPosition,
                      const float* localRotation, float* outPosition, float* outRotation) {
    float rotated[4];
    Rotate(parentRotation, localPosition, rotated);
    Add(parentPosition, rotated, outPosition);
    outPosition[3] = 0.0f;
    Multiply(parentRotation, localRotation, outRotation);
  }
};

struct LaneSimd {
  static void Lerp(const float* a, const float* b, float t, float* out) {
    const __m128 va = _mm_load_ps(a);
    _mm_store_ps(out, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(b), va), _mm_set1_ps(t))));
  }
  static void Add(const float* a, const float* b, float* out) {
    _mm_store_ps(out, _mm_add_ps(_mm_load_ps(a), _mm_load_ps(b)));
  }
  static void Multiply(const float* a, const float* b, float* out) {
    _mm_store_ps(out, MultiplyLanes(_mm_load_ps(a), _mm_load_ps(b)));
  }
  static void Rotate(const float* q, const float* v, float* out) {
    _mm_store_ps(out, RotateLanes(_mm_load_ps(q), _mm_load_ps(v)));
  }
  static void Compose(const float* parentPosition, const float* parentRotation, const float* localPosition,
                      const float* localRotation, float* outPosition, float* outRotation) {
    const __m128 q = _mm_load_ps(parentRotation);
    const __m128 p = _mm_add_ps(_mm_load_ps(parentPosition), RotateLanes(q, _mm_load_ps(localPosition)));
    _mm_store_ps(outPosition, _mm_and_ps(p, XyzMask()));
    _mm_store_ps(outRotation, MultiplyLanes(q, _mm_load_ps(localRotation)));
  }

 private:
  // Lanes (i0, i1, i2, i3) of v.
  template <int i0, int i1, int i2, int i3>
  static __m128 Swizzle(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i3, i2, i1, i0));
  }
  static __m128 XyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
  // a.xyz × b.xyz in lanes 0-2; lane 3 is a.w b.w - a.w b.w = 0 for finite input.
  static __m128 Cross(__m128 a, __m128 b) {
    return _mm_sub_ps(_mm_mul_ps(Swizzle<1, 2, 0, 3>(a), Swizzle<2, 0, 1, 3>(b)),
                      _mm_mul_ps(Swizzle<2, 0, 1, 3>(a), Swizzle<1, 2, 0, 3>(b)));
  }
  // Same operation order per component as LaneScalar::Multiply: w a + ... with sign flips on the
  // terms that are subtracted.
  static __m128 MultiplyLanes(__m128 a, __m128 b) {
    const __m128 signXyzNegW = _mm_castsi128_ps(_mm_set_epi32(static_cast<int>(0x80000000u), 0, 0, 0));
    const __m128 aw = Swizzle<3, 3, 3, 3>(a);
    // x: aw bx + ax bw + ay bz - az by; y: aw by + ay bw + az bx - ax bz; z: aw bz + az bw + ax by - ay bx
    // w: aw bw - ax bx - ay by - az bz  (as aw bw + (-ax) bx ... evaluated in the same order)
    const __m128 t0 = _mm_mul_ps(aw, b);
    const __m128 t1 = _mm_xor_ps(_mm_mul_ps(Swizzle<0, 1, 2, 0>(a), Swizzle<3, 3, 3, 0>(b)), signXyzNegW);
    const __m128 t2 = _mm_xor_ps(_mm_mul_ps(Swizzle<1, 2, 0, 1>(a), Swizzle<2, 0, 1, 1>(b)), signXyzNegW);
    const __m128 t3 = _mm_mul_ps(Swizzle<2, 0, 1, 2>(a), Swizzle<1, 2, 0, 2>(b));
    return _mm_sub_ps(_mm_add_ps(_mm_add_ps(t0, t1), t2), t3);
  }
  static __m128 RotateLanes(__m128 q, __m128 v) {
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 t = _mm_and_ps(_mm_mul_ps(two, Cross(q, v)), XyzMask());
    const __m128 wt = _mm_mul_ps(Swizzle<3, 3, 3, 3>(q), t);
    const __m128 r = _mm_add_ps(_mm_add_ps(v, wt), Cross(q, t));
    return _mm_and_ps(r, XyzMask());
  }
};

}  // namespace qv
