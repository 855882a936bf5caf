// The debug line batch: closed polygon outlines that debug drawing (volume brushes, for one) adds
// during a frame. Until the device renderer takes the batch over, the lines are only recorded in a
// process-wide list that tools and tests read and clear.
//
// Threads: main thread only (the game side draws its debug shapes there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"

namespace qv {

// One closed outline: the last point is joined to the first.
struct DebugPolygon {
  std::vector<Vec3> points;
  uint32_t colour = 0;
};

class CDebugLineBatch {
 public:
  // Adds the outline of `count` points; nothing for a null list or fewer than two points.
  static void AddPolygon(const Vec3* points, uint32_t count, uint32_t colour);

  // What was added since the last Clear, oldest first.
  static const std::vector<DebugPolygon>& GetPolygons();
  static void Clear();
};

}  // namespace qv
