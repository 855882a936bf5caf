// Boxes for the plane-set tests, described the way an oracle wants them (a centre, three half
// extents and an orthonormal frame, all in double) and handed to the code under test as eight
// corners and six face planes numbered as the box topology says.
#pragma once

#include <array>
#include <cmath>
#include <random>

#include "engine/core/math/Vec.h"

namespace qv::test {

struct Double3 {
  double v[3] = {0.0, 0.0, 0.0};
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
};

inline Double3 ToDouble(const Vec3& p) { return {{p.x, p.y, p.z}}; }
inline Vec3 ToFloat(const Double3& p) {
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

struct TestBox {
  Double3 centre;
  Double3 half;
  double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // axes[i]: the box's local axis i in world space
  // Corners numbered with the opposite handedness (local x mirrored).
  bool mirrored = false;

  Vec4 corners[8];
  Vec4 outwardPlanes[6];  // occluder form: the box has normal·p <= distance
  Vec4 inwardPlanes[6];   // shadow-volume form: the box has normal·p >= distance

  // Local coordinates of a world point.
  Double3 ToLocal(const Double3& p) const {
    Double3 out;
    for (int i = 0; i < 3; ++i) {
      out[i] = 0.0;
      for (int k = 0; k < 3; ++k) out[i] += axes[i][k] * (p[k] - centre[k]);
    }
    return out;
  }

  Double3 ToWorld(const Double3& local) const {
    Double3 out = centre;
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) out[k] += axes[i][k] * local[i];
    }
    return out;
  }

  // Fills corners and planes from centre, half and axes.
  void Build() {
    // Corner k of the topology: 0-3 round the near face (local z = -half), 4-7 the far face.
    static constexpr int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int k = 0; k < 8; ++k) {
      Double3 local;
      for (int i = 0; i < 3; ++i) local[i] = kSigns[k][i] * half[i];
      if (mirrored) local[0] = -local[0];
      const Double3 world = ToWorld(local);
      corners[k] = {static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2]), 0.0f};
    }
    // Each face's plane: its normal the box axis it faces along (out of the box), through the
    // face's centre. Mirroring swaps which face looks along -x and which along +x.
    static constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {2, 3, 6, 7},
                                               {0, 3, 4, 7}, {0, 1, 4, 5}, {1, 2, 5, 6}};
    static constexpr int kFaceAxis[6] = {2, 2, 1, 0, 1, 0};
    static constexpr double kFaceSign[6] = {-1, 1, 1, -1, -1, 1};
    for (int f = 0; f < 6; ++f) {
      Double3 faceCentre;
      for (int c : kFaceCorners[f]) {
        faceCentre[0] += corners[c].x / 4.0;
        faceCentre[1] += corners[c].y / 4.0;
        faceCentre[2] += corners[c].z / 4.0;
      }
      const int axis = kFaceAxis[f];
      const double sign = (mirrored && axis == 0) ? -kFaceSign[f] : kFaceSign[f];
      const Double3 n{{sign * axes[axis][0], sign * axes[axis][1], sign * axes[axis][2]}};
      const double d = n[0] * faceCentre[0] + n[1] * faceCentre[1] + n[2] * faceCentre[2];
      outwardPlanes[f] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                          static_cast<float>(d)};
      inwardPlanes[f] = {-outwardPlanes[f].x, -outwardPlanes[f].y, -outwardPlanes[f].z, -outwardPlanes[f].w};
    }
  }

  // Whether some point a + t (b - a), t in [t0, t1], lies in the box grown by `margin` on every side
  // (shrunk when negative). Slab test in local coordinates, in double.
  bool SegmentMeets(const Double3& a, const Double3& b, double t0, double t1, double margin) const {
    const Double3 la = ToLocal(a);
    const Double3 lb = ToLocal(b);
    for (int i = 0; i < 3; ++i) {
      const double h = half[i] + margin;
      if (h < 0.0) return false;
      const double d = lb[i] - la[i];
      if (std::fabs(d) < 1e-300) {
        if (std::fabs(la[i]) > h) return false;
        continue;
      }
      double enter = (-h - la[i]) / d;
      double leave = (h - la[i]) / d;
      if (enter > leave) std::swap(enter, leave);
      t0 = std::max(t0, enter);
      t1 = std::min(t1, leave);
      if (t0 > t1) return false;
    }
    return true;
  }
};

// An axis-aligned box from its min and max corners.
inline TestBox AxisAlignedBox(const Double3& min, const Double3& max, bool mirrored = false) {
  TestBox box;
  for (int i = 0; i < 3; ++i) {
    box.centre[i] = (min[i] + max[i]) / 2.0;
    box.half[i] = (max[i] - min[i]) / 2.0;
  }
  box.mirrored = mirrored;
  box.Build();
  return box;
}

// A box with random size, place and orientation (a random unit quaternion's frame).
inline TestBox RandomBox(std::mt19937& rng, double placeRange, bool mirrored) {
  std::uniform_real_distribution<double> size(0.3, 3.0);
  std::uniform_real_distribution<double> place(-placeRange, placeRange);
  std::normal_distribution<double> gauss(0.0, 1.0);
  TestBox box;
  for (int i = 0; i < 3; ++i) {
    box.centre[i] = place(rng);
    box.half[i] = size(rng);
  }
  double q[4];
  double length = 0.0;
  for (double& c : q) {
    c = gauss(rng);
    length += c * c;
  }
  length = std::sqrt(length);
  for (double& c : q) c /= length;
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // The rotation matrix's columns are the rotated axes.
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) box.axes[i][k] = r[k][i];
  }
  box.mirrored = mirrored;
  box.Build();
  return box;
}

}  // namespace qv::test
