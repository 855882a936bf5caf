// Checks shared by the plane-set tests, written from the sign conventions alone: an occluder set
// covers p when normal·p <= distance for every plane; a kept (view-style) set keeps p when
// normal·p - distance >= 0 for every plane.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "engine/render/culling/PlaneRecord.h"
#include "tests/render/culling/TestBoxes.h"

namespace qv::test {

inline double SignedDistance(const PlaneRecord& record, const Double3& p) {
  return double(record.plane.x) * p[0] + double(record.plane.y) * p[1] + double(record.plane.z) * p[2] -
         double(record.plane.w);
}

inline bool Covers(const PlaneRecord* planes, uint32_t count, const Double3& p) {
  if (count == 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (SignedDistance(planes[i], p) > 0.0) return false;
  }
  return true;
}

inline bool Keeps(const PlaneRecord* planes, uint32_t count, const Double3& p) {
  for (uint32_t i = 0; i < count; ++i) {
    if (SignedDistance(planes[i], p) < 0.0) return false;
  }
  return true;
}

// The record's own invariants: the sign mask and the repeated distance agree with the plane.
inline bool RecordIsConsistent(const PlaneRecord& record) {
  const float n[3] = {record.plane.x, record.plane.y, record.plane.z};
  for (int i = 0; i < 3; ++i) {
    if (record.signMask[i] != (n[i] >= 0.0f ? 0xFFFFFFFFu : 0u)) return false;
  }
  for (float d : record.distance) {
    if (d != record.plane.w) return false;
  }
  return true;
}

inline double NormalLength(const PlaneRecord& record) {
  return std::sqrt(double(record.plane.x) * record.plane.x + double(record.plane.y) * record.plane.y +
                   double(record.plane.z) * record.plane.z);
}

inline Double3 RandomUnit(std::mt19937& rng) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  Double3 d{{gauss(rng), gauss(rng), gauss(rng)}};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double& c : d.v) c /= length;
  return d;
}

// A point of the box grown by `grow` (a fraction of each half extent), uniformly.
inline Double3 RandomPointNearBox(std::mt19937& rng, const TestBox& box, double grow) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Double3 local;
  for (int i = 0; i < 3; ++i) local[i] = unit(rng) * box.half[i] * (1.0 + grow);
  return box.ToWorld(local);
}

}  // namespace qv::test
