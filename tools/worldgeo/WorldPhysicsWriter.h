// World collision data writer: builds the "ObjRes.WorldPhysics" sub-resource of a world's object
// resource from a plain description of its world models.
//
// The description is a list of world models, each with
// - a name (world models bind to their element by its name hash; an empty name enters no hash),
// - element flags (bit 0: static geometry that never moves),
// - convex polygons in model space (BoxPolygons, RampPolygons and WallPolygon make the usual ones),
//   from which the element and its BSP are built (ElementWriter.h),
// - the collision shape of its rigid body as shape-stream bytes (BoxShape, or any shape the
//   tools/physics ShapeStreamWriter writes) and the shape's placement in model space.
//
// The file is little-endian: eight u32 (name count C, a value the engine does not use, normal
// count M, element count E, then the totals of nodes N, polygons P, polygon vertex indices I and
// vertices V over all elements), C name hashes sorted ascending, C u16 element indices in the
// same order, M normals, E element streams, then the shape set (u32 count, and per element its
// placement followed by its shape). Element i is world model i of the description; polygon
// normals of every element share one table.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "tools/worldgeo/ElementWriter.h"

namespace qv::tools {

struct WorldModelDesc {
  std::string name;
  uint32_t flags = 0;
  std::vector<ElementPolygonDesc> polygons;
  std::vector<uint8_t> shape;  // one shape in the shape-stream format
  RigidTransform shapeTransform;
  // How the element's BSP picks its split planes.
  BspSplitChoice split = BspSplitChoice::kFirst;
  // Applied to the built element before it is written (tests break fields with it).
  std::function<void(ElementRecord&)> editElement;
};

struct WorldPhysicsDesc {
  std::vector<WorldModelDesc> models;
  uint32_t unusedValue = 0;
};

// Where each section of a written file starts, so tests can cut or patch it.
struct WorldPhysicsLayout {
  size_t names = 0;
  size_t elementIndices = 0;
  size_t normals = 0;
  std::vector<size_t> elements;  // one start per element
  size_t shapeSet = 0;
  size_t end = 0;
};

inline constexpr const char* kWorldPhysicsTypeName = "ObjRes.WorldPhysics";

// The sub-resource bytes; `layout`, when given, receives the section offsets.
std::vector<uint8_t> WriteWorldPhysics(const WorldPhysicsDesc& desc, WorldPhysicsLayout* layout = nullptr);

// An object resource (the world archive's form) carrying the sub-resource as its only record.
std::vector<uint8_t> WriteWorldPhysicsObjRes(const WorldPhysicsDesc& desc);

// A box shape of the given half extents (no convex radius); world geometry has no mass.
std::vector<uint8_t> BoxShape(const Vec3& halfExtents, float mass = 0.0f);

// A closed wedge inside [lo, hi]: its floor at lo.y, rising along +x from lo.y at x = lo.x to
// hi.y at x = hi.x, with a vertical back at x = hi.x and triangular sides. The sloped face is
// the first polygon (id firstId); five polygons in all.
std::vector<ElementPolygonDesc> RampPolygons(const Vec3& lo, const Vec3& hi, uint16_t firstId = 0);

// One vertical quad standing on the segment from `from` to `to`, `height` tall along +y; it faces
// (to - from) x (0, 1, 0).
ElementPolygonDesc WallPolygon(const Vec3& from, const Vec3& to, float height, uint16_t id = 0);

}  // namespace qv::tools
