// The section half of a world's render data as it sits in memory: sections (convex regions, a box
// cut by inward planes), their planes, the portals that join them, the occluder boxes and the
// nodes of the tree that indexes the sections. The world-client reader (WorldClientData.h) carves
// these from one arena; the render world (RenderWorld.h) links scene objects into the sections'
// object lists; the visibility walks read them.
//
// Records refer to each other by 32-bit indices into their own data's arrays (kNoIndex: none),
// never by pointers, so a record's size does not depend on the machine and every reference is
// checked once, at load. Lists (a section's portals and occluders, a tree node's sections) are
// runs of 32-bit indices in the arena's list space.
//
// Threads: read on the loader thread into a fresh arena; afterwards render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
// A section's parent field with this bit set names an aggregate section of the render world
// (the low bits are its aggregate id) instead of a section of the same data.
inline constexpr uint32_t kAggregateParentBit = 0x80000000u;

// Section flag bits set at load; bit 2 and up belong to the visibility walks.
inline constexpr uint8_t kSectionActive = 0x01;
inline constexpr uint8_t kSectionPortalsOpen = 0x02;

// Distance classes of the three object lists (RenderWorld.h: SectionDistanceClass).
inline constexpr uint32_t kSectionObjectLists = 3;

// A plane facing into its section: points with normal·p - distance >= 0 are inside. farCorner is
// the box corner farthest along the normal (bit 0: normal x >= 0, bit 1: normal y < 0, bit 2:
// normal z >= 0; corner k of a box is (x, y, z) = 0 (min, max, min), 1 (max, max, min),
// 2 (min, min, min), 3 (max, min, min), 4 (min, max, max), 5 (max, max, max), 6 (min, min, max),
// 7 (max, min, max)).
struct SectionPlane {
  Vec3 normal;
  float distance = 0.0f;
  uint32_t farCorner = 0;
};
static_assert(sizeof(SectionPlane) == 20);

struct SectionRecord {
  Vec3 boundsMin;
  Vec3 boundsMax;
  // Heads of the render world's link lists, by distance class; kNoIndex when empty. Only the
  // render world writes them.
  uint32_t objectLists[kSectionObjectLists] = {kNoIndex, kNoIndex, kNoIndex};
  uint32_t content = kNoIndex;  // index of the section's content record
  uint32_t groupKey = 0;
  uint32_t aggregationKey = 0;  // 0: not aggregated (only top-level sections may carry one)
  uint8_t planeCount = 0;
  uint8_t portalCount = 0;  // the portals the file lists in the section
  uint8_t flags = 0;
  uint8_t occluderCount = 0;
  uint32_t firstPlane = 0;     // index of its first plane in the planes array
  uint32_t portalList = 0;     // offset (in 32-bit entries) of its portal indices in the list space
  uint32_t occluderList = 0;   // offset of its occluder indices in the list space
  uint32_t firstChild = kNoIndex;
  uint32_t nextSibling = kNoIndex;
  uint32_t parent = kNoIndex;  // a section index, kNoIndex, or kAggregateParentBit | aggregate id
};
static_assert(sizeof(SectionRecord) == 76);

// A portal record is followed in memory by its pointCount points (x, y, z, 0).
struct SectionPortal {
  Vec4 plane;   // normal x, y, z and distance
  Vec4 centre;  // x, y, z, 0
  // Reaches every point from the centre (widened at load when the file's does not).
  float radius = 0.0f;
  uint32_t sections[2] = {kNoIndex, kNoIndex};  // the first two sections that list or attach it
  uint32_t pointCount = 0;

  const Vec4* Points() const { return reinterpret_cast<const Vec4*>(this + 1); }
  Vec4* Points() { return reinterpret_cast<Vec4*>(this + 1); }
};
static_assert(sizeof(SectionPortal) == 48);

struct SectionOccluder {
  Vec4 boundsMin;  // of its corners; w 0
  Vec4 boundsMax;
  float rangeSquared[4] = {};  // the largest squared distance, four times (3.4028235e38: no limit)
  Vec4 corners[8];             // w 0
  Vec4 planes[6];              // normal x, y, z and distance
};
static_assert(sizeof(SectionOccluder) == 272);

struct SectionTreeNode {
  uint32_t sectionList = 0;  // offset (in 32-bit entries) of its section indices in the list space
  uint32_t sectionCount = 0;
  uint32_t lower = kNoIndex;
  uint32_t upper = kNoIndex;
  uint32_t axis = 3;  // 0, 1, 2; 3 or more: a leaf
  float split = 0.0f;
};
static_assert(sizeof(SectionTreeNode) == 24);

}  // namespace qv
