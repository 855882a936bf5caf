// What the visibility tests share: view planes built plainly from an eye, a direction and an
// opening angle, the walk of one view into fresh frame lists, and a brute-force box test that
// tries every corner (no sign masks, nothing shared with the walker).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/math/Vec.h"
#include "engine/render/visibility/VisibilityWalker.h"

namespace qv::test {

inline float Dot3(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross3(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Unit(const Vec3& v) {
  const float l = std::sqrt(Dot3(v, v));
  return {v.x / l, v.y / l, v.z / l};
}

// A symmetric view pyramid from `eye` along `dir` (y up) with the half angle in degrees: four
// side planes, the near plane through the eye and the far plane; each keeps n·p - d > 0.
inline std::vector<Vec4> ViewPlanes(const Vec3& eye, const Vec3& dir, float halfAngleDegrees, float farDistance) {
  const Vec3 f = Unit(dir);
  const Vec3 up0 = std::fabs(f.y) > 0.99f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 r = Unit(Cross3(f, up0));
  const Vec3 u = Cross3(r, f);
  const float a = halfAngleDegrees * 3.14159265f / 180.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  std::vector<Vec4> planes;
  auto add = [&](const Vec3& n) {
    const Vec3 m = Unit(n);
    planes.push_back({m.x, m.y, m.z, Dot3(m, eye)});
  };
  // A side plane's normal leans from the side axis towards the view direction.
  add({f.x * s + r.x * c, f.y * s + r.y * c, f.z * s + r.z * c});
  add({f.x * s - r.x * c, f.y * s - r.y * c, f.z * s - r.z * c});
  add({f.x * s + u.x * c, f.y * s + u.y * c, f.z * s + u.z * c});
  add({f.x * s - u.x * c, f.y * s - u.y * c, f.z * s - u.z * c});
  add(f);
  planes.push_back({-f.x, -f.y, -f.z, -(Dot3(f, eye) + farDistance)});
  return planes;
}

// The box is kept unless some plane has all eight corners at n·p - d <= 0.
inline bool BoxPassesPlanes(const std::vector<Vec4>& planes, const Vec3& lo, const Vec3& hi) {
  for (const Vec4& p : planes) {
    bool anyInside = false;
    for (int k = 0; k < 8; ++k) {
      const Vec3 corner{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
      if (p.x * corner.x + p.y * corner.y + p.z * corner.z - p.w > 0.0f) anyInside = true;
    }
    if (!anyInside) return false;
  }
  return true;
}

inline float BoxDistanceSquared(const Vec3& p, const Vec3& lo, const Vec3& hi) {
  const float dx = std::max(std::max(lo.x - p.x, 0.0f), p.x - hi.x);
  const float dy = std::max(std::max(lo.y - p.y, 0.0f), p.y - hi.y);
  const float dz = std::max(std::max(lo.z - p.z, 0.0f), p.z - hi.z);
  return dx * dx + dy * dy + dz * dz;
}

struct ViewWalk {
  VisibilityFrameLists lists;
  EyeWalkResult result;
};

inline void WalkView(CVisibilityWalker& walker, const Vec3& eye, const Vec3& dir, float halfAngle, float farDistance,
                     ViewWalk& out, bool occluders = true) {
  const std::vector<Vec4> planes = ViewPlanes(eye, dir, halfAngle, farDistance);
  out.lists.Clear();
  out.result = walker.FindEyeSection(ViewVolume::InitView(eye, dir, farDistance), static_cast<uint32_t>(planes.size()),
                                     planes.data(), out.lists.Targets(), occluders ? &out.lists.occluders : nullptr,
                                     WalkMode::kNormal);
}

}  // namespace qv::test
