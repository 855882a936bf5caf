// World client data: the render side of a loaded world (resource type "wldclnt", files "WDSC"
// version 3). The content half holds what sections draw (items of world meshes, placed prefab
// instances, sub-view polygons; WorldClientContent.h); the section half divides the world into
// sections joined by portals, with occluder boxes and a tree of axis-aligned splits over the
// sections (SectionRecords.h). Each half is one arena sized from its header; records refer to one
// another by checked 32-bit indices.
//
// Lifecycle (CreateWorldClientResourceType):
// - Load (resource loader thread): reads and validates the whole file; a file that is damaged,
//   truncated, inconsistent (an index out of range, a short list reserve, a cycle in the tree or
//   in the parent chains, a portal of more than kMaxPortalPoints points, an aggregation key on a
//   section that has a parent) is refused with nothing leaked.
// - Finalise (render thread, with the resource's name): world id = ComputeNameHash(name, 0);
//   resolves meshes, materials and prefabs by name; CRenderWorld::SetWorldData(id, this).
// - Free (render thread): CRenderWorld::ClearWorldData(id, this), then every scene-object link
//   into its sections is unlinked (CRenderWorld::UnlinkDataObjects), the held resources are
//   released and both arenas freed.
//
// Queries (render thread): walk the tree without recursion and without allocating; the pending
// nodes sit in the free end of the section arena, bounded by the node count (each node is reached
// once, checked at load).
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

class CResourceType;

inline constexpr uint32_t kMaxPortalPoints = 64;

class CWorldClientData;
// Called for each section a query finds (its index in `data`).
using SectionQueryCallback = void (*)(CWorldClientData& data, uint32_t section, void* user);

class CWorldClientData {
 public:
  // ---- Section half.
  uint32_t GetSectionCount() const;
  SectionRecord& GetSection(uint32_t index);
  const SectionRecord& GetSection(uint32_t index) const;
  // The section's planeCount planes.
  const SectionPlane* GetSectionPlanes(const SectionRecord& section) const;
  // The section's portalCount portal indices and occluderCount occluder indices.
  const uint32_t* GetSectionPortals(const SectionRecord& section) const;
  const uint32_t* GetSectionOccluders(const SectionRecord& section) const;
  uint32_t GetPortalCount() const;
  const SectionPortal& GetPortal(uint32_t index) const;
  uint32_t GetOccluderCount() const;
  const SectionOccluder& GetOccluder(uint32_t index) const;
  uint32_t GetTreeNodeCount() const;
  const SectionTreeNode& GetTreeNode(uint32_t index) const;
  const uint32_t* GetTreeNodeSections(const SectionTreeNode& node) const;

  // Union of all section bounds (min 3.4028235e38 and max -3.4028235e38 when there are none).
  Aabb GetBounds() const;
  // Every section the shape overlaps (SectionOverlap.h), each once, in tree order.
  void QueryBox(const Aabb& box, SectionQueryCallback callback, void* user);
  void QuerySphere(const Sphere& sphere, SectionQueryCallback callback, void* user);
  // The first section on the descent from the root that contains the point, or kNoIndex.
  uint32_t FindSectionAt(const Vec3& point) const;

  // ComputeNameHash of the resource name, set at finalise (0 before).
  uint32_t GetWorldId() const;

  // Prefab instances and items of the content half, for reports and the gathering walks.
  uint32_t GetInstanceCount() const;
  uint32_t GetContentCount() const;

 protected:
  CWorldClientData() = default;
  ~CWorldClientData() = default;
};

// The "wldclnt" handler (count 1), registered by the renderer's start-up.
CResourceType* CreateWorldClientResourceType();

}  // namespace qv
