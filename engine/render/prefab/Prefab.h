// Prefabs: reusable pieces of world geometry (resource type "inst", files "PRFB" version 4). A
// prefab is one geometry chunk (GeometryChunk.h) with its materials, level-of-detail groups of
// draw records addressed by named parts, and child prefabs placed by name with a transform, bounds
// and a draw distance. World client data and prefabs place prefabs by name; the gathering and
// shadow walks read a prefab's groups and children.
//
// Prefab files are outside input: every count and index is checked at load, a chain of finer
// groups must end (no cycle), and a prefab that places itself is refused; walks over child
// prefabs stop at kMaxPrefabNesting levels.
//
// Threads: load on the resource loader thread; finalise, queries and free on the render thread.
#pragma once

#include <cstdint>

#include "engine/render/mesh/GeometryChunk.h"

namespace qv {

class CResourceType;
class ResourceHandle;

inline constexpr uint32_t kMaxPrefabNesting = 16;

class CPrefabData {
 public:
  const CGeometryChunk& GetChunk() const;
  // Groups [0, n) are indexed by part id; the further groups follow.
  uint32_t GetGroupCount() const;
  uint32_t GetPartSlotCount() const;
  uint32_t GetMaterialCount() const;
  uint32_t GetInstanceCount() const;
};

// The loaded prefab of an "inst" handle (render thread), or null.
CPrefabData* GetLoadedPrefab(ResourceHandle* handle);

// The handler (count 1), registered by the renderer's start-up.
CResourceType* CreatePrefabResourceType();

}  // namespace qv
