// Shared by the quadtree's source files: the cell geometry a walk carries, query pieces, the object
// tests of area queries and the periodic wrap. All geometry is done in double precision, where the
// wrap of a float coordinate and a float width are exact, so a cell choice and a query agree on
// which cells an overlap lies in.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/world/object/EngineObject.h"
#include "engine/world/quadtree/QuadTree.h"

namespace qv {

struct CQuadTree::Cell {
  int32_t level = 0;
  uint32_t node = 0;
  uint32_t firstOfLevel = 0;
  uint32_t nodesInLevel = 1;
  double halfSide = 0.0;
  double centreX = 0.0;
  double centreZ = 0.0;
};

// One part of a wrapped query area, within [0, period] on x and z.
struct CQuadTree::Piece {
  double minX = 0.0;
  double minZ = 0.0;
  double maxX = 0.0;
  double maxZ = 0.0;
};

// The final test of an area query, made in unwrapped world coordinates.
struct CQuadTree::ObjectTest {
  bool sphere = false;
  Vec3 min;  // box
  Vec3 max;
  Vec3 centre;  // sphere
  double radius = 0.0;
  QuadTreeCallback callback = nullptr;
  void* userData = nullptr;

  bool Matches(const CEngineObject& object) const {
    if (!sphere) {
      const Aabb& b = object.GetBounds();
      return b.max.x > min.x && b.min.x < max.x && b.max.y > min.y && b.min.y < max.y && b.max.z > min.z &&
             b.min.z < max.z;
    }
    const Vec3& p = object.GetPosition();
    const double dx = static_cast<double>(p.x) - centre.x;
    const double dy = static_cast<double>(p.y) - centre.y;
    const double dz = static_cast<double>(p.z) - centre.z;
    const double reach = radius + object.GetBoundingRadius();
    return dx * dx + dy * dy + dz * dz <= reach * reach;
  }
};

// wrap(v) into [0, period). A tiny negative v would round up to the period itself; it is kept just
// below. NaN stays NaN (callers treat it as "crosses everything").
inline double WrapPeriod(double v, double period) {
  double r = std::fmod(v, period);
  if (r < 0.0) r += period;
  if (r >= period) r = std::nextafter(period, 0.0);
  return r;
}

}  // namespace qv
