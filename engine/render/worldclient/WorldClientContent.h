// The content half of a world's render data as it sits in memory: what each section draws. A
// section names one content record; a content holds a run of items (pieces of one world mesh,
// drawn or cast into shadows), sub-view polygons and references to placed prefab instances. The
// world-client reader (WorldClientData.h) carves these from one arena; the gathering walks read
// them.
//
// Records refer to each other by 32-bit indices into their own data's arrays, checked at load.
// The resources they use (world meshes, materials, prefabs) are held as counted resource handles,
// looked up by name at finalise and released at free; before finalise they are null.
//
// Threads: read on the loader thread into a fresh arena; afterwards render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

class ResourceHandle;

// Instance flag bits: the detail level (0..3) in bits 0-1, bit 2 drawn.
inline constexpr uint8_t kInstanceDetailMask = 0x03;
inline constexpr uint8_t kInstanceDrawn = 0x04;
// A root node index that names no node (before finalise, or when the table was full).
inline constexpr uint16_t kNoRootNode = 0xFFFF;
// A largest squared distance without limit.
inline constexpr float kUnlimitedSquaredDistance = 3.4028235e38f;

// A world mesh the contents draw from, with the tag the file gives it.
struct ContentMeshReference {
  ResourceHandle* mesh = nullptr;  // a reference held from finalise to free
  uint16_t tag = 0;
  uint32_t nameOffset = 0;  // into the temporary string table (load to finalise)
};

// A mesh as a content uses it: the mesh reference and its materials (one per material slot).
struct ContentMeshView {
  uint32_t meshReference = 0;
  uint32_t materialCount = 0;
  uint32_t firstMaterial = 0;  // index into the material handles
};

// A prefab placed in the world.
struct ContentInstance {
  Vec4 boundsMin;  // w 0
  Vec4 boundsMax;
  ResourceHandle* prefab = nullptr;  // the "inst" resource, a reference held from finalise to free
  uint8_t flags = 0;                 // kInstanceDetailMask, kInstanceDrawn
  uint8_t marks = 0;                 // the walks' own (0 at load)
  uint16_t rootNode = kNoRootNode;   // the named-instance table's index for (name hash, value)
  float largestSquaredDistance = kUnlimitedSquaredDistance;
  ScaledTransform transform;
  uint32_t namedValue = 0;  // the file's value for the named-instance table
  uint32_t nameOffset = 0;  // into the temporary string table (load to finalise)
};

// One piece of a section: a draw record of the content's mesh.
struct ContentItem {
  Vec4 boundsMin;  // w 0
  Vec4 boundsMax;
  uint32_t meshView = 0;
  uint16_t partIndex = 0;   // a draw record of the mesh (checked against the mesh where it is drawn)
  uint8_t marks = 0;        // the walks' own (0 at load)
  uint8_t shadowLevel = 0;  // 0: drawn in views; k > 0: cast into shadows only
};

// The outline of a sub-view surface.
struct ContentPolygon {
  uint32_t firstPoint = 0;  // index into the polygon points
  uint32_t pointCount = 0;  // at most 255
};

// What a section holds. The first shadowPartCount items are the shadow-only ones.
struct ContentRecord {
  uint16_t instanceRefCount = 0;
  uint16_t polygonCount = 0;
  uint16_t shadowPartCount = 0;
  uint16_t itemCount = 0;
  uint32_t firstInstanceRef = 0;  // index into the instance references (each an instance index)
  uint32_t firstPolygon = 0;
  uint32_t firstItem = 0;
  uint32_t meshView = 0xFFFFFFFFu;  // none for a content without items
};

}  // namespace qv
