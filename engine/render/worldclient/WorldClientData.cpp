// The accessors and the tree queries of world client data. The queries walk from the root node
// without recursion; a node whose both sides the shape reaches keeps its upper child pending in
// the arena's pending-node space (one entry per node, which the load's check that each node is
// reached once makes enough).
#include "engine/render/worldclient/WorldClientData.h"

#include <algorithm>

#include "engine/render/worldclient/SectionOverlap.h"

namespace qv {

namespace {

// Any value other than 0 or 1 reads z, so callers rule out leaves (axis 3 or more) before asking.
float Axis(const Vec3& v, uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// The accessors below index straight into the arenas without range checks; an index must be below
// the matching count, and a record passed in must belong to this data, since its offsets mean
// nothing in another.
uint32_t CWorldClientData::GetSectionCount() const { return sectionCount_; }
SectionRecord& CWorldClientData::GetSection(uint32_t index) { return sections_[index]; }
const SectionRecord& CWorldClientData::GetSection(uint32_t index) const { return sections_[index]; }
const SectionPlane* CWorldClientData::GetSectionPlanes(const SectionRecord& section) const {
  return planes_ + section.firstPlane;
}
// The offset counts 32-bit entries: a portalList of 120 with a portalCount of 3 covers entries
// 120, 121 and 122. The values found there are indices for GetPortal.
const uint32_t* CWorldClientData::GetSectionPortals(const SectionRecord& section) const {
  return lists_ + section.portalList;
}
const uint32_t* CWorldClientData::GetSectionOccluders(const SectionRecord& section) const {
  return lists_ + section.occluderList;
}
uint32_t CWorldClientData::GetPortalCount() const { return portalCount_; }
// Portal records differ in length because their points follow them, so they can't be indexed as an
// array; the table gives each one's byte offset in the arena.
const SectionPortal& CWorldClientData::GetPortal(uint32_t index) const {
  return *reinterpret_cast<const SectionPortal*>(sectionArena_ + portalOffsets_[index]);
}
uint32_t CWorldClientData::GetOccluderCount() const { return occluderCount_; }
const SectionOccluder& CWorldClientData::GetOccluder(uint32_t index) const { return occluders_[index]; }
uint32_t CWorldClientData::GetTreeNodeCount() const { return nodeCount_; }
const SectionTreeNode& CWorldClientData::GetTreeNode(uint32_t index) const { return nodes_[index]; }
const uint32_t* CWorldClientData::GetTreeNodeSections(const SectionTreeNode& node) const {
  return lists_ + node.sectionList;
}
uint32_t CWorldClientData::GetWorldId() const { return worldId_; }
uint32_t CWorldClientData::GetInstanceCount() const { return instanceCount_; }
uint32_t CWorldClientData::GetContentCount() const { return contentCount_; }

const ContentRecord& CWorldClientData::GetContent(uint32_t index) const { return contents_[index]; }
ContentItem* CWorldClientData::GetContentItems(const ContentRecord& content) {
  return items_ + content.firstItem;
}
const ContentItem* CWorldClientData::GetContentItems(const ContentRecord& content) const {
  return items_ + content.firstItem;
}
const uint32_t* CWorldClientData::GetContentInstanceRefs(const ContentRecord& content) const {
  return instanceRefs_ + content.firstInstanceRef;
}
const ContentPolygon* CWorldClientData::GetContentPolygons(const ContentRecord& content) const {
  return polygons_ + content.firstPolygon;
}
const Vec3* CWorldClientData::GetPolygonPoints(const ContentPolygon& polygon) const {
  return polygonPoints_ + polygon.firstPoint;
}
ContentInstance& CWorldClientData::GetInstance(uint32_t index) { return instances_[index]; }
const ContentInstance& CWorldClientData::GetInstance(uint32_t index) const { return instances_[index]; }
uint32_t CWorldClientData::GetItemCount() const { return itemCount_; }
uint32_t CWorldClientData::GetMeshViewCount() const { return meshCount_; }
const ContentMeshView& CWorldClientData::GetMeshView(uint32_t index) const { return meshViews_[index]; }
// The last step from an item to its mesh: the item's meshView picks a view through GetMeshView,
// and the view names the reference that holds the handle.
const ContentMeshReference& CWorldClientData::GetMeshReference(const ContentMeshView& view) const {
  return meshReferences_[view.meshReference];
}
ResourceHandle* const* CWorldClientData::GetMeshViewMaterials(const ContentMeshView& view) const {
  return materials_ + view.firstMaterial;
}

Aabb CWorldClientData::GetBounds() const {
  constexpr float kMax = 3.4028235e38f;
  // Starts inside out so that the first section replaces both corners whatever its coordinates;
  // starting from zero would wrongly pull the origin into the union.
  Aabb bounds{{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}};
  for (uint32_t i = 0; i < sectionCount_; ++i) {
    const SectionRecord& s = sections_[i];
    bounds.min = {std::min(bounds.min.x, s.boundsMin.x), std::min(bounds.min.y, s.boundsMin.y),
                  std::min(bounds.min.z, s.boundsMin.z)};
    bounds.max = {std::max(bounds.max.x, s.boundsMax.x), std::max(bounds.max.y, s.boundsMax.y),
                  std::max(bounds.max.z, s.boundsMax.z)};
  }
  return bounds;
}

namespace {

// The walk shared by the box and sphere queries: `Overlaps(section, planes)` tests one section;
// `reach` is the shape's bounding box, which decides the sides of each split; `enter(node)` false
// passes a node by with its whole subtree.
template <typename Overlaps, typename Enter>
void WalkTree(const SectionTreeNode* nodes, uint32_t nodeCount, const SectionRecord* sections,
              const uint32_t* lists, uint32_t* pending, const Aabb& reach, CWorldClientData& data,
              SectionQueryCallback callback, void* user, const Overlaps& overlaps, const Enter& enter) {
  // The walk starts at node 0, which does not exist in an empty tree.
  if (nodeCount == 0) return;
  uint32_t pendingCount = 0;
  uint32_t at = 0;
  for (;;) {
    // Stays kNoIndex for a leaf, a node passed by or a missing child; all three then continue with
    // a pending node below.
    uint32_t next = kNoIndex;
    if (enter(at)) {
      const SectionTreeNode& node = nodes[at];
      const uint32_t* list = lists + node.sectionList;
      // Sections can sit at inner nodes as well as leaves, so a node's own list is tested before
      // its split is considered. The callback runs in the middle of the walk, while the pending
      // entries are in use.
      for (uint32_t i = 0; i < node.sectionCount; ++i) {
        if (overlaps(sections[list[i]])) callback(data, list[i], user);
      }
      if (node.axis < 3) {
        const float split = node.split;
        // Both comparisons are strict, so a shape that just touches the split goes down both
        // sides. With a split at 10, a reach of 4 to 9 takes only lower, 11 to 15 only upper, and
        // 8 to 10 takes both.
        if (split > Axis(reach.max, node.axis)) {
          next = node.lower;
        } else if (split < Axis(reach.min, node.axis)) {
          next = node.upper;
        } else {
          // The lower side goes first, with upper kept for later. When lower is missing, next is
          // kNoIndex and the upper child just stored is taken at once.
          if (node.upper != kNoIndex) pending[pendingCount++] = node.upper;
          next = node.lower;
        }
      }
    }
    if (next == kNoIndex) {
      if (pendingCount == 0) return;
      // Taking the newest entry first finishes the deepest open subtree before going back up,
      // which gives the depth-first order in which sections are reported.
      next = pending[--pendingCount];
    }
    at = next;
  }
}

bool EnterEveryNode(uint32_t) { return true; }

}  // namespace

void CWorldClientData::QueryBox(const Aabb& box, SectionQueryCallback callback, void* user) {
  const SectionPlane* planes = planes_;
  // The pending nodes use the last nodeCount_ entries of the list space: with a capacity of 500
  // and 40 nodes, entries 460 to 499. The lists themselves must end before that, or the walk would
  // overwrite them.
  WalkTree(
      nodes_, nodeCount_, sections_, lists_, lists_ + listCapacity_ - nodeCount_, box, *this, callback, user,
      [&](const SectionRecord& section) {
        return SectionOverlapsBox(section, planes + section.firstPlane, box);
      },
      EnterEveryNode);
}

void CWorldClientData::QueryBox(const Aabb& box, BoxRejectCallback rejects, void* rejectUser,
                                SectionQueryCallback callback, void* user) {
  if (rejects == nullptr) {
    QueryBox(box, callback, user);
    return;
  }
  // Fetched before the walk starts, because the first call builds the boxes for the whole tree;
  // later calls return the kept ones.
  const Aabb* subtrees = GetSubtreeBounds();
  const SectionPlane* planes = planes_;
  WalkTree(
      nodes_, nodeCount_, sections_, lists_, lists_ + listCapacity_ - nodeCount_, box, *this, callback, user,
      [&](const SectionRecord& section) {
        return SectionOverlapsBox(section, planes + section.firstPlane, box);
      },
      [&](uint32_t node) {
        const Aabb& b = subtrees[node];
        // A subtree without sections has an inside-out box: nothing to pass by.
        if (!(b.min.x <= b.max.x)) return false;
        // The answer covers the node's own sections and its whole subtree. Sections of an entered
        // node are not offered to `rejects` one by one, only tested against the box.
        return !rejects(b.min, b.max, rejectUser);
      });
}

// A size equal to the node count marks the boxes as built. The build uses vectors of its own, so
// the first call allocates, and it leaves the pending-node space alone.
const Aabb* CWorldClientData::GetSubtreeBounds() {
  if (subtreeBounds_.size() == nodeCount_) return subtreeBounds_.data();
  constexpr float kMax = 3.4028235e38f;
  subtreeBounds_.assign(nodeCount_, Aabb{{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}});
  if (nodeCount_ == 0) return subtreeBounds_.data();
  // Nodes in the order a depth-first walk from the root reaches them; taken backwards, every
  // child comes before its parent. The load checked that no node is reached twice.
  std::vector<uint32_t> order;
  std::vector<uint32_t> stack{0u};
  // The size limit bounds the loop by the node count, whatever the child links say.
  while (!stack.empty() && order.size() < nodeCount_) {
    const uint32_t at = stack.back();
    stack.pop_back();
    order.push_back(at);
    const SectionTreeNode& node = nodes_[at];
    // A leaf's child fields are ignored here, as they are in the walk.
    if (node.axis >= 3) continue;
    // The range check also drops a missing child, since kNoIndex is never below the node count.
    if (node.lower < nodeCount_) stack.push_back(node.lower);
    if (node.upper < nodeCount_) stack.push_back(node.upper);
  }
  // Growing by an inside-out box changes nothing, so children without sections need no special
  // case.
  const auto grow = [](Aabb& box, const Vec3& min, const Vec3& max) {
    box.min = {std::min(box.min.x, min.x), std::min(box.min.y, min.y), std::min(box.min.z, min.z)};
    box.max = {std::max(box.max.x, max.x), std::max(box.max.y, max.y), std::max(box.max.z, max.z)};
  };
  // For a root 0 with children 1 and 2 the order is 0, 2, 1, so the boxes are filled as 1, 2, 0
  // and the root merges finished children. Taken forwards, it would merge boxes that are still
  // inside out.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const SectionTreeNode& node = nodes_[*it];
    Aabb& box = subtreeBounds_[*it];
    const uint32_t* list = lists_ + node.sectionList;
    for (uint32_t i = 0; i < node.sectionCount; ++i) {
      const SectionRecord& section = sections_[list[i]];
      grow(box, section.boundsMin, section.boundsMax);
    }
    if (node.axis >= 3) continue;
    if (node.lower < nodeCount_) grow(box, subtreeBounds_[node.lower].min, subtreeBounds_[node.lower].max);
    if (node.upper < nodeCount_) grow(box, subtreeBounds_[node.upper].min, subtreeBounds_[node.upper].max);
  }
  return subtreeBounds_.data();
}

void CWorldClientData::QuerySphere(const Sphere& sphere, SectionQueryCallback callback, void* user) {
  const SectionPlane* planes = planes_;
  const Vec3& c = sphere.centre;
  const float r = sphere.radius;
  // The box around the sphere only steers the descent and can reach sides the sphere itself
  // misses; the exact test on each section settles those.
  const Aabb reach{{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}};
  WalkTree(
      nodes_, nodeCount_, sections_, lists_, lists_ + listCapacity_ - nodeCount_, reach, *this, callback,
      user,
      [&](const SectionRecord& section) {
        return SectionOverlapsSphere(section, planes + section.firstPlane, sphere);
      },
      EnterEveryNode);
}

// Follows a single path and returns at the first hit, so it needs no pending nodes and leaves the
// arena untouched. Where sections overlap, one listed nearer the root wins, then the earlier in a
// node's list.
uint32_t CWorldClientData::FindSectionAt(const Vec3& point) const {
  uint32_t at = nodeCount_ == 0 ? kNoIndex : 0;
  while (at != kNoIndex) {
    const SectionTreeNode& node = nodes_[at];
    const uint32_t* list = lists_ + node.sectionList;
    for (uint32_t i = 0; i < node.sectionCount; ++i) {
      const SectionRecord& section = sections_[list[i]];
      if (SectionContainsPoint(section, planes_ + section.firstPlane, point)) return list[i];
    }
    if (node.axis >= 3) break;
    // A point exactly on the split goes to the upper side only, unlike a box query, which visits
    // both. A missing child is kNoIndex and ends the loop.
    at = node.split > Axis(point, node.axis) ? node.lower : node.upper;
  }
  return kNoIndex;
}

}  // namespace qv
