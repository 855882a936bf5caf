// Helpers shared by the volume brush tests.
#pragma once

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv::test {

inline Placement At(const Vec3& position, float scale = 1.0f, const Quaternion& rotation = Quaternion{}) {
  Placement placement;
  placement.position = position;
  placement.scale = scale;
  placement.rotation = rotation;
  return placement;
}

// A rotation of `angle` radians about a unit axis.
inline Quaternion AxisAngle(const Vec3& axis, float angle) {
  const float s = std::sin(0.5f * angle);
  return Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

inline Quaternion RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  Quaternion q{n(rng), n(rng), n(rng), n(rng)};
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

inline VolumeBrush* MakeBox(CZTVolumeBrushMgr& mgr, uint32_t typeId, const Vec3& size, const Placement& placement,
                            bool centred = true, uintptr_t value = 0) {
  VolumeBrush* brush = nullptr;
  mgr.CreateBoxBrush(&brush, value, size, placement, typeId, centred);
  return brush;
}

// The brushes a query reports, as a set.
inline std::set<VolumeBrush*> Reported(const VolumeQuery& query) {
  std::set<VolumeBrush*> found;
  for (uint32_t i = 0; i < query.GetResultCount(); ++i) found.insert(query.GetResult(i)->GetBrush());
  return found;
}

inline std::set<VolumeBrush*> QueryOnce(CZTVolumeBrushMgr& mgr, uint32_t typeId, const VolumeQueryShape& shape) {
  VolumeQuery* query = nullptr;
  mgr.CreateQuery(&query, typeId, shape, 0);
  std::set<VolumeBrush*> found = Reported(*query);
  query->Release();
  return found;
}

// A manager that is cleared when the test ends (the shape and volume tables are process-wide).
struct ScopedMgr {
  CZTVolumeBrushMgr mgr;
  ~ScopedMgr() { mgr.Clear(); }
};

}  // namespace qv::test
