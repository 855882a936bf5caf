// Frustum slices and the spheres cascades are fitted to: the planes bound the corners, the sphere
// holds every corner, is as small as a brute-force search finds, and keeps its radius while the
// camera turns; the field-of-view floor is the sphere of a 65 degree slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/math/Quaternion.h"
#include "engine/render/shadows/FrustumSlice.h"

namespace qv {
namespace {

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

SliceView ViewAt(const Vec3& eye, float a, float b, float c, float sizeX, float sizeY,
                 bool orthographic = false) {
  Quaternion q;
  q.FromEuler(a, b, c);
  SliceView view;
  view.eye = eye;
  view.right = q.GetAxisX();
  view.up = q.GetAxisY();
  view.forward = q.GetForward();
  view.sizeX = sizeX;
  view.sizeY = sizeY;
  view.orthographic = orthographic;
  return view;
}

// The smallest sphere around the corners of a symmetric slice has its centre on the view axis:
// a ternary search over the distance along it (the largest corner distance is convex in it).
float BruteForceRadius(const FrustumSliceShape& slice, const SliceView& view) {
  const auto radiusAt = [&](double t) {
    double worst = 0.0;
    for (const Vec3& corner : slice.corners) {
      const double dx = corner.x - (view.eye.x + t * view.forward.x);
      const double dy = corner.y - (view.eye.y + t * view.forward.y);
      const double dz = corner.z - (view.eye.z + t * view.forward.z);
      worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return worst;
  };
  double lo = -1e6;
  double hi = 1e6;
  for (int i = 0; i < 400; ++i) {
    const double m1 = lo + (hi - lo) / 3.0;
    const double m2 = hi - (hi - lo) / 3.0;
    if (radiusAt(m1) < radiusAt(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return static_cast<float>(radiusAt(0.5 * (lo + hi)));
}

struct SliceCase {
  const char* what;
  SliceView view;
  float d0, d1;
};

const SliceCase kSlices[] = {
    {"a thin near slice of a wide view", ViewAt({1, 2, 3}, 0.3f, 1.1f, 0.2f, 1.6f, 1.0f), 0.1f, 5.0f},
    {"a deep slice of a narrow view", ViewAt({-40, 7, 12}, -0.5f, 2.5f, 0.0f, 0.2f, 0.15f), 10.0f, 400.0f},
    {"a slice from the eye itself", ViewAt({0, 0, 0}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f), 0.0f, 20.0f},
    {"a long far slice (the far pair decides)", ViewAt({5, 5, 5}, 1.0f, -0.7f, 0.4f, 0.7f, 0.4f), 900.0f,
     1000.0f},
    {"an orthographic slice", ViewAt({3, 1, -2}, 0.2f, 0.9f, 0.0f, 8.0f, 6.0f, true), 1.0f, 50.0f},
};

TEST(FrustumSlice, PlanesBoundTheCorners) {
  for (const SliceCase& c : kSlices) {
    const FrustumSliceShape slice = FrustumSlice(c.view, c.d0, c.d1);
    // Face k's corners lie on its plane; all corners are on the inner side of every plane.
    const int faceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {2, 3, 6, 7},
                                   {0, 3, 4, 7}, {0, 1, 4, 5}, {1, 2, 5, 6}};
    for (int face = 0; face < 6; ++face) {
      const Vec4& p = slice.planes[face];
      EXPECT_NEAR(Length({p.x, p.y, p.z}), 1.0f, 1e-5f) << c.what;
      const float tolerance = 1e-4f * std::max(1.0f, c.d1);
      for (int k = 0; k < 8; ++k) {
        const Vec3& q = slice.corners[k];
        const float side = p.x * q.x + p.y * q.y + p.z * q.z - p.w;
        const bool onFace = std::find(faceCorners[face], faceCorners[face] + 4, k) != faceCorners[face] + 4;
        if (onFace) {
          EXPECT_NEAR(side, 0.0f, tolerance) << c.what << ": corner " << k << " on face " << face;
        } else {
          EXPECT_GT(side, -tolerance) << c.what << ": corner " << k << " inside face " << face;
        }
      }
    }
    // The corners are the rectangles at d0 and d1 along the axis.
    const Vec3 mid = 0.5f * (slice.corners[0] + slice.corners[2]);
    EXPECT_NEAR(Length(mid - (c.view.eye + c.d0 * c.view.forward)), 0.0f, 1e-3f) << c.what;
  }
}

TEST(SliceBoundingSphere, HoldsEveryCornerAndIsMinimal) {
  for (const SliceCase& c : kSlices) {
    const FrustumSliceShape slice = FrustumSlice(c.view, c.d0, c.d1);
    const Sphere sphere = SliceBoundingSphere(slice);
    for (const Vec3& corner : slice.corners) {
      EXPECT_LE(Length(corner - sphere.centre), sphere.radius * (1.0f + 1e-5f) + 1e-4f) << c.what;
    }
    EXPECT_NEAR(sphere.radius, BruteForceRadius(slice, c.view), 2e-4f * sphere.radius + 1e-4f) << c.what;
  }
}

TEST(SliceBoundingSphere, TurningTheCameraKeepsTheRadius) {
  const float reference =
      SliceBoundingSphere(FrustumSlice(ViewAt({0, 0, 0}, 0, 0, 0, 1.2f, 0.9f), 3.0f, 60.0f)).radius;
  for (float turn : {0.1f, 0.7f, 1.9f, 3.0f, -2.2f}) {
    const SliceView view = ViewAt({100, -3, 42}, 0.4f * turn, turn, -0.3f * turn, 1.2f, 0.9f);
    EXPECT_NEAR(SliceBoundingSphere(FrustumSlice(view, 3.0f, 60.0f)).radius, reference, 1e-4f * reference)
        << "turned by " << turn;
  }
}

TEST(SliceBoundingSphere, FloorIsTheSphereOfASixtyFiveDegreeSlice) {
  const float t = std::tan(32.5f * 3.14159265f / 180.0f);
  for (float aspect : {1.0f, 16.0f / 9.0f}) {
    const SliceView view = ViewAt({0, 0, 0}, 0, 0, 0, t * aspect, t);
    const FrustumSliceShape slice = FrustumSlice(view, 2.0f, 30.0f);
    EXPECT_NEAR(FloorSliceRadius(aspect, 2.0f, 30.0f), BruteForceRadius(slice, view), 1e-3f) << aspect;
  }
}

}  // namespace
}  // namespace qv
