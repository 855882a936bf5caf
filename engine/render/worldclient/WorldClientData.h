// World client data: the render side of a loaded world (resource type "wldclnt", files "WDSC"
// version 3). The content half holds what sections draw (items of world meshes, placed prefab
// instances, sub-view polygons; WorldClientContent.h); the section half divides the world into
// sections joined by portals, with occluder boxes and a tree of axis-aligned splits over the
// sections (SectionRecords.h). Each half is one arena sized from its header; records refer to one
// another by checked 32-bit indices.
//
// Lifecycle (CreateWorldClientResourceType):
// - Load (resource loader thread): reads and validates the whole file (WorldClientStore.h); a
//   file that is damaged, truncated or inconsistent is refused with nothing leaked (the reason
//   printed on the console as a warning): counts beyond
//   what the stream still holds, an index out of range, a name outside the string table or
//   without its terminator, list reserves that do not cover the lists and one pending-node entry
//   per tree node, a tree node reached twice from the root (a cycle or a shared child), a section
//   listed twice by the tree, a section listed as a child twice, a cycle in the parent chains, a
//   portal of more than kMaxPortalPoints points, more than 255 planes, listed portals or
//   occluders in a section, an aggregation key on a section that has a parent, a shadow-only
//   item after a drawn one, a float that is not finite. The list space is our own count; the
//   reserves only have to cover it.
// - Finalise (render thread, with the resource's name): world id = ComputeNameHash(name, 0);
//   resolves meshes, materials and prefabs by name; CRenderWorld::SetWorldData(id, this).
// - Free (render thread): ClearWorldData(id, this) on the render world that holds the data (which
//   may be another scene context's than the current one), then every scene-object link into its
//   sections is unlinked there (CRenderWorld::UnlinkDataObjects), the held resources are released
//   and both arenas freed.
//
// Queries (render thread): walk the tree from node 0 without recursion and without allocating;
// the pending nodes sit in the free end of the section arena, bounded by the node count (each
// node is reached once, checked at load). One query at a time per data: a callback must not start
// another query on the same data. A section an ill-formed tree places on the wrong side of a
// split may be missed, never reported twice or out of range.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Shapes.h"
#include "engine/render/worldclient/SectionRecords.h"
#include "engine/render/worldclient/WorldClientContent.h"

namespace qv {

class CRenderWorld;
class CResourceType;
class ResourceHandle;
class WorldClientReader;
class WorldClientStore;

inline constexpr char kWorldClientTypeName[] = "wldclnt";
inline constexpr uint32_t kMaxPortalPoints = 64;

class CWorldClientData;
// Called for each section a query finds (its index in `data`).
using SectionQueryCallback = void (*)(CWorldClientData& data, uint32_t section, void* user);
// True when a box (min, max) is refused, and with it every box inside it (as a plane test refuses).
using BoxRejectCallback = bool (*)(const Vec3& min, const Vec3& max, void* user);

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
  // QueryBox without the sections whose bounds `rejects` refuses: whole subtrees are passed by when
  // the box around all their sections is refused (so far fewer sections are tried). Sections whose
  // own bounds are refused may still be reported; the rest are exactly QueryBox's, in its order.
  // Null `rejects`: QueryBox.
  void QueryBox(const Aabb& box, BoxRejectCallback rejects, void* rejectUser, SectionQueryCallback callback,
                void* user);
  // The first section on the descent from the root that contains the point, or kNoIndex.
  uint32_t FindSectionAt(const Vec3& point) const;

  // ComputeNameHash of the resource name, set at finalise (0 before).
  uint32_t GetWorldId() const;
  // The render world that holds the data (its SetWorldData took it), or null. Each scene context
  // has its own render world, and the free may run while another context is installed: it takes
  // the data out of this one, whose link nodes the sections' lists name. Kept by CRenderWorld.
  CRenderWorld* GetHolder() const { return holder_; }
  void SetHolder(CRenderWorld* world) { holder_ = world; }

  // Prefab instances and items of the content half, for reports and the gathering walks.
  uint32_t GetInstanceCount() const;
  uint32_t GetContentCount() const;

  // ---- Content half (WorldClientContent.h).
  const ContentRecord& GetContent(uint32_t index) const;
  // The content's itemCount items, instanceRefCount instance indices and polygonCount polygons.
  ContentItem* GetContentItems(const ContentRecord& content);
  const ContentItem* GetContentItems(const ContentRecord& content) const;
  const uint32_t* GetContentInstanceRefs(const ContentRecord& content) const;
  const ContentPolygon* GetContentPolygons(const ContentRecord& content) const;
  const Vec3* GetPolygonPoints(const ContentPolygon& polygon) const;
  ContentInstance& GetInstance(uint32_t index);
  const ContentInstance& GetInstance(uint32_t index) const;
  uint32_t GetItemCount() const;
  uint32_t GetMeshViewCount() const;
  const ContentMeshView& GetMeshView(uint32_t index) const;
  const ContentMeshReference& GetMeshReference(const ContentMeshView& view) const;
  // The view's materialCount material resources (null before finalise).
  ResourceHandle* const* GetMeshViewMaterials(const ContentMeshView& view) const;

  // Bytes of both arenas (what the resource's size reports, with the object itself).
  uint64_t GetArenaBytes() const { return sectionArenaBytes_ + contentArenaBytes_; }

 protected:
  CWorldClientData() = default;
  ~CWorldClientData() = default;

 private:
  friend class WorldClientStore;   // resolves and frees (WorldClientStore.h)
  friend class WorldClientReader;  // reads (WorldClientRead.cpp)

  // Section half: one arena holding the sections, planes, the portals' offsets and records, the
  // occluders, the tree nodes and the list space. The list space holds the sections' portal and
  // occluder lists and the nodes' section lists; its last nodeCount_ entries are the queries'
  // pending nodes.
  uint8_t* sectionArena_ = nullptr;
  uint64_t sectionArenaBytes_ = 0;
  SectionRecord* sections_ = nullptr;
  uint32_t sectionCount_ = 0;
  SectionPlane* planes_ = nullptr;
  uint32_t planeCount_ = 0;
  uint32_t* portalOffsets_ = nullptr;  // byte offset of each portal record in the arena
  uint32_t portalCount_ = 0;
  uint32_t portalPointCount_ = 0;
  SectionOccluder* occluders_ = nullptr;
  uint32_t occluderCount_ = 0;
  SectionTreeNode* nodes_ = nullptr;
  uint32_t nodeCount_ = 0;
  uint32_t* lists_ = nullptr;
  uint32_t listUsed_ = 0;
  uint32_t listCapacity_ = 0;

  // Content half: one arena, and the string table held from load to finalise.
  uint8_t* contentArena_ = nullptr;
  uint64_t contentArenaBytes_ = 0;
  ContentRecord* contents_ = nullptr;
  uint32_t contentCount_ = 0;
  ContentItem* items_ = nullptr;
  uint32_t itemCount_ = 0;
  ContentInstance* instances_ = nullptr;
  uint32_t instanceCount_ = 0;
  ResourceHandle** materials_ = nullptr;
  uint32_t* materialNames_ = nullptr;  // string offsets (load to finalise)
  uint32_t materialCount_ = 0;
  ContentMeshReference* meshReferences_ = nullptr;
  ContentMeshView* meshViews_ = nullptr;
  uint32_t meshCount_ = 0;
  uint32_t* instanceRefs_ = nullptr;
  uint32_t instanceRefCount_ = 0;
  ContentPolygon* polygons_ = nullptr;
  uint32_t polygonCount_ = 0;
  Vec3* polygonPoints_ = nullptr;
  uint32_t polygonPointCount_ = 0;
  char* strings_ = nullptr;
  uint32_t stringBytes_ = 0;

  uint32_t worldId_ = 0;
  CRenderWorld* holder_ = nullptr;

  // Per tree node, the box around the sections of its subtree; made on the first query that
  // wants it (render thread), the sections' bounds never change after load.
  const Aabb* GetSubtreeBounds();
  std::vector<Aabb> subtreeBounds_;
};

// The "wldclnt" handler (count 1), registered by the renderer's start-up.
CResourceType* CreateWorldClientResourceType();

}  // namespace qv
