// The world writer: the render side of a world as the engine's "wldclnt" reader takes it
// (engine/render/worldclient/WorldClientData.h), little-endian throughout:
//   "WDSC", u32 version 3;
//   content half: nine u32 counts c0..c8 (contents, items, instances, material references,
//     meshes, instance references, polygons, polygon points, string-table bytes); the string
//     table (c8 bytes of zero-terminated names, referred to by byte offset); c4 mesh records
//     {u32 material count m, u32 name, u32 tag, m u32 material names}; c2 instance records of 76
//     bytes {bounds min, bounds max, position (3 floats each), rotation (4 floats), scale, u32
//     drawn, u32 detail level, u32 named-instance value, f32 draw distance, u32 prefab name}; c0
//     content records {u32 items i, u32 polygons p, u32 instance references r, u32 mesh index}
//     followed by i items of 32 bytes (bounds min and max, u8 shadow level, 3 unused bytes, u16
//     part index, 2 unused bytes), p polygons (u8 point count, that many points of 3 floats) and
//     r u32 instance indices;
//   section half: twelve u32 counts s0..s11 (sections, reserve, portals, tree nodes, reserve,
//     portal points, section planes, reserve, occluders, reserve, two unused); s8 occluders of
//     196 bytes {range, 8 corners of 3 floats, 6 planes of 4 floats}; s2 portals {u32 point
//     count n, plane (4 floats), centre (3 floats), radius, n points of 3 floats}; s0 sections
//     {u32 group key, u32 aggregation key, bounds min, bounds max, u32 listed portals a, u32
//     attached portals b, u32 occluders o, u32 children k, u32 content index, u32 planes q; q
//     planes of 4 floats; a + b portal indices, o occluder indices, k child section indices};
//     s3 tree nodes {u32 section count n, u32 axis (3: leaf), f32 split, u32 lower child, u32
//     upper child (0xFFFFFFFF: none), n section indices}. Node 0 is the root.
//
// Conventions this writer keeps (the reader takes them as they are):
// - A plane is (normal x, y, z, distance); a point p is on its inner side when normal·p -
//   distance >= 0. Section planes face into their section.
// - The four reserves count 32-bit list entries: s1 the sections' listed portals, s4 their
//   occluders, s7 the tree nodes' section entries, s9 room for the tree queries' pending nodes
//   (one per tree node). Together they are exactly what the reader needs.
// - An occluder box's corners: 0 (min x, min y, min z), 1 (max x, min y, min z), 2 (max x, max y,
//   min z), 3 (min x, max y, min z), and corner k + 4 is corner k at max z; its faces 0 (min z),
//   1 (max z), 2 (max y), 3 (min x), 4 (min y), 5 (max x), each plane facing out of the box.
// - A content without items names no mesh (index 0xFFFFFFFF); a section without content has
//   content index 0xFFFFFFFF.
//
// Two levels, as the other writers of tools/:
// - WorldFileLayout holds every field as it goes into the file, checked or not, so tests and fuzz
//   seeds can write damaged files. Counts that the records carry (a portal's points, a section's
//   lists) are written from the records; the header counts are the layout's own fields
//   (FillWorldCounts computes them from the records).
// - WorldDescription is what a world means: sections as boxes with optional inward planes,
//   portals as polygons (plane, centre and radius computed), occluders as boxes (corners, planes
//   and range), contents with items, sub-view polygons and instance references, meshes with their
//   materials, prefab instances. LayoutWorld lays it out (names shared in one string table, items
//   with a shadow level first, a tree by median splits) and WriteWorld writes it. It refuses
//   (std::invalid_argument) what no sound file can hold: an index out of range, a section listed
//   as a child twice or under itself, more than 255 planes, portals or occluders in one section, a
//   polygon of more than 255 points, more than 65,535 items in a content.
//
// Threads: any; nothing is shared.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv::tools {

inline constexpr uint32_t kWorldFileVersion = 3;
inline constexpr uint32_t kWorldNone = 0xFFFFFFFFu;

// ---- The file, field by field.

using WorldPlane4 = std::array<float, 4>;  // normal x, y, z, distance

struct WorldMeshLayout {
  uint32_t nameOffset = 0;
  uint32_t tag = 0;
  std::vector<uint32_t> materialOffsets;  // their number is written as m
};

struct WorldInstanceLayout {
  Vec3 boundsMin;
  Vec3 boundsMax;
  Vec3 position;
  std::array<float, 4> rotation = {0, 0, 0, 1};
  float scale = 1.0f;
  uint32_t drawn = 1;
  uint32_t detailLevel = 0;
  uint32_t namedValue = 0;
  float drawDistance = 0.0f;
  uint32_t nameOffset = 0;
};

struct WorldItemLayout {
  Vec3 boundsMin;
  Vec3 boundsMax;
  uint8_t shadowLevel = 0;
  uint16_t partIndex = 0;
};

struct WorldContentLayout {
  uint32_t meshIndex = kWorldNone;
  std::vector<WorldItemLayout> items;
  std::vector<std::vector<Vec3>> polygons;  // each written as a u8 count (at most 255) and its points
  std::vector<uint32_t> instanceRefs;
};

struct WorldOccluderLayout {
  float range = 0.0f;
  std::array<Vec3, 8> corners;
  std::array<WorldPlane4, 6> planes{};
};

struct WorldPortalLayout {
  WorldPlane4 plane{};
  Vec3 centre;
  float radius = 0.0f;
  std::vector<Vec3> points;  // their number is written as n
};

struct WorldSectionLayout {
  uint32_t groupKey = 0;
  uint32_t aggregationKey = 0;
  Vec3 boundsMin;
  Vec3 boundsMax;
  std::vector<uint32_t> listedPortals;
  std::vector<uint32_t> attachedPortals;
  std::vector<uint32_t> occluders;
  std::vector<uint32_t> children;
  uint32_t contentIndex = kWorldNone;
  std::vector<WorldPlane4> planes;
};

struct WorldTreeNodeLayout {
  uint32_t axis = 3;
  float split = 0.0f;
  uint32_t lower = kWorldNone;
  uint32_t upper = kWorldNone;
  std::vector<uint32_t> sections;
};

// Indices of the header counts.
enum WorldContentCount : uint32_t {
  kContentCount = 0,
  kItemTotal = 1,
  kInstanceCount = 2,
  kMaterialTotal = 3,
  kMeshCount = 4,
  kInstanceRefTotal = 5,
  kPolygonTotal = 6,
  kPolygonPointTotal = 7,
  kStringBytes = 8,
};
enum WorldSectionCount : uint32_t {
  kSectionCount = 0,
  kPortalListReserve = 1,
  kPortalCount = 2,
  kTreeNodeCount = 3,
  kOccluderListReserve = 4,
  kPortalPointTotal = 5,
  kSectionPlaneTotal = 6,
  kNodeListReserve = 7,
  kOccluderCount = 8,
  kQueryStackReserve = 9,
};

struct WorldFileLayout {
  char magic[4] = {'W', 'D', 'S', 'C'};
  uint32_t version = kWorldFileVersion;
  std::array<uint32_t, 9> contentCounts{};
  std::string strings;  // exactly these bytes are the table (c8 is contentCounts[kStringBytes])
  std::vector<WorldMeshLayout> meshes;
  std::vector<WorldInstanceLayout> instances;
  std::vector<WorldContentLayout> contents;
  std::array<uint32_t, 12> sectionCounts{};
  std::vector<WorldOccluderLayout> occluders;
  std::vector<WorldPortalLayout> portals;
  std::vector<WorldSectionLayout> sections;
  std::vector<WorldTreeNodeLayout> nodes;
};

// Every header count from the records, the reserves exact (see above).
void FillWorldCounts(WorldFileLayout& layout);
// The file's bytes, field by field.
std::vector<uint8_t> WriteWorldLayout(const WorldFileLayout& layout);

// ---- What a world means.

struct WorldPlane {
  Vec3 normal;  // unit length, into the section
  float distance = 0.0f;
};

struct WorldMesh {
  std::string name;  // the "wldmsh" resource
  uint32_t tag = 0;
  std::vector<std::string> materials;
};

struct WorldItem {
  Vec3 boundsMin;
  Vec3 boundsMax;
  uint16_t partIndex = 0;   // a draw record of the content's mesh
  uint8_t shadowLevel = 0;  // 0: drawn in views; k > 0: cast into shadows only
};

struct WorldContent {
  uint32_t mesh = kWorldNone;  // index into meshes (none for a content without items)
  std::vector<WorldItem> items;
  std::vector<std::vector<Vec3>> polygons;  // sub-view surfaces
  std::vector<uint32_t> instances;          // indices into instances
};

struct WorldInstance {
  std::string prefab;  // the "inst" resource it places
  Vec3 boundsMin;
  Vec3 boundsMax;
  Vec3 position;
  Quaternion rotation;
  float scale = 1.0f;
  bool drawn = true;
  uint8_t detailLevel = 0;  // 0..3
  uint32_t namedValue = 0;
  float drawDistance = 0.0f;  // 0: no limit
};

struct WorldSection {
  Vec3 boundsMin;
  Vec3 boundsMax;
  std::vector<WorldPlane> planes;  // cut the box further (inward)
  uint32_t groupKey = 0;
  uint32_t aggregationKey = 0;
  uint32_t content = kWorldNone;
  std::vector<uint32_t> portals;          // listed: walked from this section
  std::vector<uint32_t> attachedPortals;  // only make this section a side of the portal
  std::vector<uint32_t> occluders;
  std::vector<uint32_t> children;
};

struct WorldPortal {
  std::vector<Vec3> polygon;  // convex, at least 3 points; its winding gives the plane's normal
};

struct WorldOccluder {
  Vec3 boundsMin;
  Vec3 boundsMax;
  float range = 0.0f;  // 0: no limit
};

struct WorldDescription {
  std::vector<WorldMesh> meshes;
  std::vector<WorldInstance> instances;
  std::vector<WorldContent> contents;
  std::vector<WorldSection> sections;
  std::vector<WorldPortal> portals;
  std::vector<WorldOccluder> occluders;
  // The tree's leaves hold at most this many sections (where a median split still separates any).
  uint32_t leafSections = 4;
};

// The plane through the polygon (Newell's normal, through the points' mean), the mean and the
// largest distance from it.
void PortalGeometry(const std::vector<Vec3>& polygon, WorldPlane4& plane, Vec3& centre, float& radius);
// An occluder box's corners and outward face planes (in the order above).
WorldOccluderLayout OccluderFromBox(const Vec3& boundsMin, const Vec3& boundsMax, float range);
// The tree by median splits: a node holds the sections that straddle its split; those wholly at
// or below it go to the lower child, those wholly at or above it to the upper one. Preorder,
// root first.
std::vector<WorldTreeNodeLayout> BuildMedianTree(const std::vector<WorldSection>& sections,
                                                 uint32_t leafSections);

WorldFileLayout LayoutWorld(const WorldDescription& world);
std::vector<uint8_t> WriteWorld(const WorldDescription& world);

}  // namespace qv::tools
