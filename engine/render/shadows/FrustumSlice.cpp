/*
 * Builds the corners and inward planes of a piece of the view frustum and derives from them the
 * sizes needed to fit a shadow cascade. FrustumSlice comes first, and the bounding sphere,
 * farthest-corner distance and swept box are computed from the shape it returns. FloorSliceRadius
 * runs the same two steps, slice and then sphere, on a view of its own making. The functions share
 * no state.
 */
#include "engine/render/shadows/FrustumSlice.h"

#include <algorithm>
#include <cmath>

#include "engine/render/culling/VectorOps.h"
#include "engine/render/shadows/ShadowConstants.h"

namespace qv {

namespace {

// The fourth component is the plane's distance along the normal, so Dot(normal, q) minus it is 0
// at the given point and positive on the side the normal faces. The normal is stored as passed in,
// so it must have unit length for that value to be a true distance.
Vec4 PlaneThrough(const Vec3& normal, const Vec3& point) {
  return {normal.x, normal.y, normal.z, Dot(normal, point)};
}

Vec3 UnitOr(const Vec3& v, const Vec3& fallback) {
  Vec3 out;
  return NormalizeTo(v, out) ? out : fallback;
}

struct Circle {
  Vec3 centre;
  float radius = 0.0f;
};

// The circumcircle of a, b, c (false for a degenerate triangle).
bool Circumcircle(const Vec3& a, const Vec3& b, const Vec3& c, Circle& out) {
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 n = Cross(ab, ac);
  const float nn = Dot(n, n);
  // n is twice the triangle's area in length, so points on one line or coinciding points give 0
  // and would divide by zero below. The negated test turns away values that are not numbers as
  // well.
  if (!(nn > 0.0f) || !std::isfinite(nn)) return false;
  // centre = a + ((|ac|² (n × ab)) + (|ab|² (ac × n))) / (2 |n|²)
  const Vec3 t1 = Dot(ac, ac) * Cross(n, ab);
  const Vec3 t2 = Dot(ab, ab) * Cross(ac, n);
  // For a = (0, 0, 0), b = (2, 0, 0) and c = (0, 2, 0), n is (0, 0, 4) and nn is 16. The two terms
  // are (0, 32, 0) and (32, 0, 0), and their sum over 32 gives the centre (1, 1, 0) with radius
  // √2.
  const Vec3 offset = (1.0f / (2.0f * nn)) * (t1 + t2);
  out.centre = a + offset;
  out.radius = std::sqrt(Dot(offset, offset));
  return true;
}

bool Holds(const Circle& circle, const Vec3* points, uint32_t count) {
  // A relative tolerance: the points that define the circle lie on it up to rounding.
  const float limit = circle.radius * (1.0f + 1e-5f) + 1e-5f;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 d = points[i] - circle.centre;
    if (std::sqrt(Dot(d, d)) > limit) return false;
  }
  return true;
}

}  // namespace

FrustumSliceShape FrustumSlice(const SliceView& view, float d0, float d1) {
  FrustumSliceShape slice;
  // A perspective rectangle grows with distance while an orthographic one keeps its extents. With
  // sizeX 0.5 and a slice from 2 to 10, the half widths are 1 and 5 in perspective and 0.5 at both
  // ends in orthographic.
  const float near = view.orthographic ? 1.0f : d0;
  const float far = view.orthographic ? 1.0f : d1;
  const float sx[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
  const float sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  const Vec3 nearCentre = view.eye + d0 * view.forward;
  const Vec3 farCentre = view.eye + d1 * view.forward;
  for (uint32_t k = 0; k < 4; ++k) {
    const Vec3 side = (sx[k] * view.sizeX) * view.right + (sy[k] * view.sizeY) * view.up;
    slice.corners[k] = nearCentre + near * side;
    slice.corners[k + 4] = farCentre + far * side;
  }
  const Vec3& f = view.forward;
  // The two end planes face each other. Looking along z from the origin with a slice from 2 to 10,
  // they are (0, 0, 1, 2) and (0, 0, -1, -10); a point at z = 5 gives 3 and 5, both positive and
  // therefore inside.
  slice.planes[0] = PlaneThrough(f, nearCentre);
  slice.planes[1] = PlaneThrough(-f, farCentre);
  if (view.orthographic) {
    // Faces 2-5: +y, -x, -y, +x.
    slice.planes[2] = PlaneThrough(-view.up, view.eye + view.sizeY * view.up);
    slice.planes[3] = PlaneThrough(view.right, view.eye - view.sizeX * view.right);
    slice.planes[4] = PlaneThrough(view.up, view.eye - view.sizeY * view.up);
    slice.planes[5] = PlaneThrough(-view.right, view.eye + view.sizeX * view.right);
  } else {
    // Through the eye: a point p = eye + x right + y up + z forward is inside when |x| <= sx z and
    // |y| <= sy z.
    slice.planes[2] = PlaneThrough(UnitOr(view.sizeY * f - view.up, -view.up), view.eye);
    // With unit axes at right angles, the vector before normalising is never shorter than 1, so
    // the fallback normal only matters for unusable input. For sizeX 1, a point at x = -1, z = 2
    // gives (2 - 1) / √2, which is inside, while x = -3 gives a negative value.
    slice.planes[3] = PlaneThrough(UnitOr(view.sizeX * f + view.right, view.right), view.eye);
    slice.planes[4] = PlaneThrough(UnitOr(view.sizeY * f + view.up, view.up), view.eye);
    slice.planes[5] = PlaneThrough(UnitOr(view.sizeX * f - view.right, -view.right), view.eye);
  }
  return slice;
}

Sphere SliceBoundingSphere(const FrustumSliceShape& slice) {
  // In a symmetric view these four corners lie in one plane that contains the view axis, which is
  // why circles are enough to find the sphere.
  const Vec3 points[4] = {slice.corners[0], slice.corners[2], slice.corners[4], slice.corners[6]};
  Circle best;
  bool found = false;
  const auto consider = [&](const Circle& circle) {
    // The cheap radius comparison comes before the containment test, and of two equal circles the
    // first one found stays.
    if (!std::isfinite(circle.radius) || (found && !(circle.radius < best.radius))) return;
    if (!Holds(circle, points, 4)) return;
    best = circle;
    found = true;
  };
  // Circles on two points win for short, wide slices. With both sizes 1 and a slice from 1 to 2,
  // the far diagonal gives radius 2.83 around z = 2, and the near corners are only 1.73 from that
  // centre.
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t j = i + 1; j < 4; ++j) {
      Circle circle;
      circle.centre = 0.5f * (points[i] + points[j]);
      const Vec3 half = points[j] - circle.centre;
      circle.radius = std::sqrt(Dot(half, half));
      consider(circle);
    }
  }
  // Long, narrow slices need a circle through three points. With both sizes 0.1 and a slice from 1
  // to 10, no pair's circle holds all four; the circumcircle is centred near z = 5.61 with radius
  // about 4.61.
  for (uint32_t skip = 0; skip < 4; ++skip) {
    Vec3 three[3];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      if (i != skip) three[n++] = points[i];
    }
    Circle circle;
    // A slice that starts at distance 0 has both near corners at the eye, so triangles using both
    // are degenerate and skipped, while the others still count.
    if (Circumcircle(three[0], three[1], three[2], circle)) consider(circle);
  }
  if (!found) {
    // Only non-finite corners get here: the centre of the points and the farthest of them.
    best.centre = 0.25f * (points[0] + points[1] + points[2] + points[3]);
    for (const Vec3& p : points) {
      const Vec3 d = p - best.centre;
      best.radius = std::max(best.radius, std::sqrt(Dot(d, d)));
    }
  }
  return {best.centre, best.radius};
}

float SliceFarthestCornerDistance(const FrustumSliceShape& slice, const Vec3& eye) {
  float farthest = 0.0f;
  for (const Vec3& corner : slice.corners) {
    const Vec3 d = corner - eye;
    // This is the straight distance to a corner, not the depth along the axis: with both sizes 1
    // and a far distance of 10, a far corner is 10√3, about 17.3, from the eye.
    farthest = std::max(farthest, std::sqrt(Dot(d, d)));
  }
  return farthest;
}

float FloorSliceRadius(float aspect, float d0, float d1) {
  const float halfAngle = kCascadeFloorFieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f;
  // Eye and axes keep their defaults, since the radius depends on the slice's shape and not on
  // where the camera stands or looks.
  SliceView view;
  view.sizeY = std::tan(halfAngle);
  view.sizeX = view.sizeY * aspect;
  return SliceBoundingSphere(FrustumSlice(view, d0, d1)).radius;
}

Aabb SweptSliceBox(const FrustumSliceShape& slice, const Vec3& offset) {
  // Starting from a real corner avoids made-up initial extremes.
  Aabb box{slice.corners[0], slice.corners[0]};
  for (const Vec3& corner : slice.corners) {
    // Taking both ends of each corner's path also covers everything between them, because a box is
    // convex. An offset of (0, -100, 0) lowers min.y by 100 and leaves the other five bounds
    // alone; a zero offset gives the plain box of the slice.
    for (const Vec3& p : {corner, corner + offset}) {
      box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
      box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
  }
  return box;
}

}  // namespace qv
