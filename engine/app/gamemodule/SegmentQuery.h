// The segment query the game module hands to IntersectSegment / IntersectSegmentWithObject
// (engine interface slots 57 and 58), and the hit the engine fills. Plain data shared across the
// module boundary; the engine's implementation is engine/world/segment.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CEngineObject;

// Query flags.
inline constexpr uint32_t kSegmentAllObjects = 0x1;    // not only static objects (state 0x8)
inline constexpr uint32_t kSegmentTreeOnly = 0x2;      // only objects in the tree (engine flags 0x10/0x20)
inline constexpr uint32_t kSegmentPolygonMode = 0x4;   // world-model hits name their polygon
inline constexpr uint32_t kSegmentStartInside = 0x8;   // a start inside an object's box is a hit

// Info word of a hit.
inline constexpr uint32_t kSegmentNoPolygon = 0xFFFF;
inline constexpr uint32_t kSegmentPolygonHit = 0x10000;

struct SegmentPolygonInfo {
  uint16_t polygonId = 0;
  uint8_t one = 1;
};

using SegmentObjectFilter = bool (*)(CEngineObject* object, uint32_t userDataA);
using SegmentHitFilter = bool (*)(CEngineObject* object, uint32_t userDataB);
using SegmentPolygonFilter = bool (*)(const SegmentPolygonInfo& polygon, uint32_t userDataA, const Vec3& hitPoint);

struct SegmentQuery {
  Vec3 start;
  Vec3 end;
  uint32_t flags = 0;
  SegmentObjectFilter objectFilter = nullptr;
  SegmentHitFilter hitFilter = nullptr;
  SegmentPolygonFilter polygonFilter = nullptr;
  uint32_t userDataA = 0;
  uint32_t userDataB = 0;
};

struct SegmentHit {
  Vec3 point;
  Plane plane;
  CEngineObject* object = nullptr;
  uint32_t info = 0;
  uint32_t polygonId = 0;
};

}  // namespace qv
