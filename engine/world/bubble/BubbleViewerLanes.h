// The viewer centres of one update laid out by coordinate, so that the nearest-viewer distance
// of an object is worked out for every viewer at once.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/math/Shapes.h"
#include "engine/world/bubble/BubbleMgr.h"

namespace qv {

class BubbleViewerLanes {
 public:
  constexpr BubbleViewerLanes() = default;

  // Keeps the first min(count, kMaxBubbleViewers) centres.
  void Set(const Sphere* viewers, uint32_t count) {
    for (uint32_t i = 0; i < kMaxBubbleViewers; ++i) {
      const bool used = i < count;
      x_[i] = used ? viewers[i].centre.x : kUnused;
      y_[i] = used ? viewers[i].centre.y : kUnused;
      z_[i] = used ? viewers[i].centre.z : kUnused;
    }
  }

  // The same value as NearestViewerSquaredDistance over the viewers given to Set, to the bit:
  // each lane is computed the same way and the lanes are taken in the same order with the same
  // comparison (which passes over not-a-number). An unused lane sits at infinity: its square is
  // infinite or not a number, and neither ever replaces the largest float it starts from.
  float NearestSquaredDistance(const Vec3& point) const {
    float d[kMaxBubbleViewers];
    for (uint32_t i = 0; i < kMaxBubbleViewers; ++i) {
      const float dx = point.x - x_[i];
      const float dy = point.y - y_[i];
      const float dz = point.z - z_[i];
      d[i] = dx * dx + dy * dy + dz * dz;
    }
    float best = std::numeric_limits<float>::max();
    for (uint32_t i = 0; i < kMaxBubbleViewers; ++i) best = d[i] < best ? d[i] : best;
    return best;
  }

 private:
  static constexpr float kUnused = std::numeric_limits<float>::infinity();

  alignas(16) float x_[kMaxBubbleViewers] = {kUnused, kUnused, kUnused, kUnused};
  alignas(16) float y_[kMaxBubbleViewers] = {kUnused, kUnused, kUnused, kUnused};
  alignas(16) float z_[kMaxBubbleViewers] = {kUnused, kUnused, kUnused, kUnused};
};

}  // namespace qv
