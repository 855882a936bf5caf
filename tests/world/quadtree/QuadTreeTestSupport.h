// Objects placed by hand and an independent model of the tree's geometry for the quadtree tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/world/object/EngineObject.h"
#include "engine/world/quadtree/QuadTree.h"

namespace qv::quadtree_test {

inline constexpr float kHalfSize = 50000.0f;
inline constexpr double kPeriod = 100000.0;
inline constexpr int32_t kLevels = 6;

// An engine object whose box, position and radius are set directly (no owner, no reports).
class TestObject : public CEngineObject {
 public:
  // A box centred on its position, with the radius an engine object would have.
  void PlaceBox(const Vec3& min, const Vec3& max) {
    bounds_.min = min;
    bounds_.max = max;
    placement_.position = Vec3{0.5f * (min.x + max.x), 0.5f * (min.y + max.y), 0.5f * (min.z + max.z)};
    const Vec3 half{0.5f * (max.x - min.x), 0.5f * (max.y - min.y), 0.5f * (max.z - min.z)};
    boundingRadius_ = std::sqrt(half.LengthSquared()) + 0.1f;
  }
  void PlaceCentred(const Vec3& centre, const Vec3& half) {
    PlaceBox(Vec3{centre.x - half.x, centre.y - half.y, centre.z - half.z},
             Vec3{centre.x + half.x, centre.y + half.y, centre.z + half.z});
  }
  void SetRadius(float radius) { boundingRadius_ = radius; }
};

// Collects reports, keeping how often each object came.
struct Reports {
  std::map<const CEngineObject*, int> counts;

  static void Add(CEngineObject* object, void* self) { ++static_cast<Reports*>(self)->counts[object]; }
  bool Has(const CEngineObject* object) const { return counts.count(object) != 0; }
  std::vector<const CEngineObject*> Set() const {
    std::vector<const CEngineObject*> out;
    for (const auto& [object, n] : counts) out.push_back(object);
    return out;
  }
  int MaxRepeats() const {
    int most = 0;
    for (const auto& [object, n] : counts) most = std::max(most, n);
    return most;
  }
};

inline Reports QueryBox(const CQuadTree& tree, const Vec3& min, const Vec3& max) {
  Reports r;
  tree.QueryBox(min, max, &Reports::Add, &r);
  return r;
}
inline Reports QuerySphere(const CQuadTree& tree, const Vec3& centre, float radius) {
  Reports r;
  tree.QuerySphere(centre, radius, &Reports::Add, &r);
  return r;
}
inline Reports WalkSegment(const CQuadTree& tree, const Vec3& start, const Vec3& end) {
  Reports r;
  tree.WalkSegment(start, end, &Reports::Add, &r);
  return r;
}

// The tree's layout computed from first principles: level L holds 4^L cells of side period / 2^L,
// stored after all shallower levels; a cell's base-4 digits (most significant first) pick the child
// at each level, x half in bit 1 and z half in bit 0.
inline uint32_t FirstOfLevel(int level) {
  uint32_t first = 0;
  for (int l = 0; l < level; ++l) first += 1u << (2 * l);
  return first;
}

inline int LevelOf(uint32_t node) {
  int level = 0;
  while (FirstOfLevel(level + 1) <= node) ++level;
  return level;
}

inline uint32_t NodeOfCell(int level, uint32_t ix, uint32_t iz) {
  uint32_t index = 0;
  for (int l = level - 1; l >= 0; --l) index = index * 4 + (((ix >> l) & 1u) << 1) + ((iz >> l) & 1u);
  return FirstOfLevel(level) + index;
}

struct CellBox {
  double minX, minZ, maxX, maxZ;
};

inline CellBox CellOfNode(uint32_t node, double period = kPeriod) {
  const int level = LevelOf(node);
  uint32_t index = node - FirstOfLevel(level);
  uint32_t ix = 0;
  uint32_t iz = 0;
  for (int l = 0; l < level; ++l) {
    const uint32_t digit = (index >> (2 * (level - 1 - l))) & 3u;
    ix = ix * 2 + (digit >> 1);
    iz = iz * 2 + (digit & 1u);
  }
  const double side = period / static_cast<double>(1u << level);
  return CellBox{ix * side, iz * side, (ix + 1) * side, (iz + 1) * side};
}

inline uint32_t ParentOf(uint32_t node) {
  const int level = LevelOf(node);
  return FirstOfLevel(level - 1) + (node - FirstOfLevel(level)) / 4;
}

inline double WrapExact(double v, double period = kPeriod) {
  double r = std::fmod(v, period);
  return r < 0.0 ? r + period : r;
}

// The deepest cell that wholly contains the object's wrapped box (the root when it crosses the
// period boundary).
inline uint32_t ExpectedNode(const Aabb& b, int levels = kLevels, double period = kPeriod) {
  const double minX = WrapExact(b.min.x, period);
  const double minZ = WrapExact(b.min.z, period);
  const double maxX = minX + (static_cast<double>(b.max.x) - b.min.x);
  const double maxZ = minZ + (static_cast<double>(b.max.z) - b.min.z);
  if (maxX >= period || maxZ >= period) return 0;
  for (int level = levels - 1; level > 0; --level) {
    const double side = period / static_cast<double>(1u << level);
    const double ix = std::floor(minX / side);
    const double iz = std::floor(minZ / side);
    if (ix == std::floor(maxX / side) && iz == std::floor(maxZ / side)) {
      return NodeOfCell(level, static_cast<uint32_t>(ix), static_cast<uint32_t>(iz));
    }
  }
  return 0;
}

// Brute-force predicates in world coordinates.
inline bool BoxOverlaps(const Aabb& b, const Vec3& min, const Vec3& max) {
  return b.max.x > min.x && b.min.x < max.x && b.max.y > min.y && b.min.y < max.y && b.max.z > min.z &&
         b.min.z < max.z;
}

inline bool SphereTouches(const CEngineObject& o, const Vec3& c, float radius) {
  const double dx = static_cast<double>(o.GetPosition().x) - c.x;
  const double dy = static_cast<double>(o.GetPosition().y) - c.y;
  const double dz = static_cast<double>(o.GetPosition().z) - c.z;
  const double reach = static_cast<double>(radius) + o.GetBoundingRadius();
  return dx * dx + dy * dy + dz * dz <= reach * reach;
}

// Whether the x-z segment meets the closed x-z box.
inline bool SegmentCrossesXZ(const Aabb& b, const Vec3& s, const Vec3& e) {
  double t0 = 0.0;
  double t1 = 1.0;
  const double a[2] = {s.x, s.z};
  const double d[2] = {static_cast<double>(e.x) - s.x, static_cast<double>(e.z) - s.z};
  const double lo[2] = {b.min.x, b.min.z};
  const double hi[2] = {b.max.x, b.max.z};
  for (int axis = 0; axis < 2; ++axis) {
    if (d[axis] == 0.0) {
      if (a[axis] < lo[axis] || a[axis] > hi[axis]) return false;
      continue;
    }
    double ta = (lo[axis] - a[axis]) / d[axis];
    double tb = (hi[axis] - a[axis]) / d[axis];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace qv::quadtree_test
