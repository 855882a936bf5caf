// CRenderWorld: the render thread's spatial index of the scene. It holds the world client data
// (WorldClientData.h) of every world that is both loaded and referenced (an "active set"), keeps
// per-group section switches that outlive world loads, joins sections that share an aggregation
// key under one aggregate section, and links every placed scene object (SceneObject.h) into each
// section it overlaps, so that the visibility walks find the objects and lights of a section.
//
// Who calls it, on which thread: render thread only (in single-thread mode the thread that kicks
// the ring); no locks. World references come from the renderer's section-reference command (the
// client binding a world), world data from the "wldclnt" handler's finalise and free, placement
// from CSceneObject::UpdateBounds and Relink.
//
// Contract
// - World ids are ComputeNameHash of the world-client resource's name (seed 0). References and
//   data may arrive in either order; data is active while the entry has both. A release at count
//   0, a release or clear of an unknown id, and a clear with other data do nothing.
// - Link nodes come from a pool of 1024 per chunk and are reused across relinks: an object that
//   moves allocates nothing once the pool holds enough nodes. When a chunk cannot be had, the
//   object misses the sections left over until it is placed again.
// - An object's links always equal the sections of the active sets whose overlap test
//   (SectionOverlap.h) passes for its bounds (bounds with a NaN overlap nothing): data that
//   stops being active (its last reference released, its data cleared or replaced) keeps no link,
//   and freeing a world's data leaves no link into it.
// - Data held here (from SetWorldData until its entry lets it go) names this render world as its
//   holder, so its free reaches this world whichever scene context is current then; data another
//   render world holds is refused by SetWorldData.
// - Activation applies the recorded group switches to the data's sections, joins its top-level
//   sections that carry an aggregation key to the aggregate of that key (their parent field then
//   holds kAggregateParentBit | the aggregate's id) and relinks every scene object; deactivation
//   takes them out again (parent kNoIndex; an aggregate left without children is freed).
// - Group switches set or clear section bit 0 (active) or bit 1 (portals open) of the active
//   sections of a group key and are recorded, so sections activated later take them too; a bit-1
//   switch that changes a section relinks the lights in its lists, one that changes nothing
//   relinks nothing.
// - The render world lives in the scene context (SceneContext.h); GetRenderWorld() is the current
//   context's. When it goes while world data stays loaded, that data keeps no aggregate parent or
//   list head of it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Shapes.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/world/SectionLinkPool.h"
#include "engine/render/worldclient/SectionRecords.h"
#include "engine/render/worldclient/WorldClientData.h"

namespace qv {

class CSceneObject;
class CWorldClientData;

// A section of an active set (data non-null), or an aggregate section of the render world (data
// null, index = aggregate id). {null, kNoIndex}: none.
struct SectionRef {
  CWorldClientData* data = nullptr;
  uint32_t index = kNoIndex;

  bool IsValid() const { return index != kNoIndex; }
  bool operator==(const SectionRef&) const = default;
};

// The object list (0, 1, 2) of a largest squared draw distance: 0 below 1e6, 1 below 2.5e7, else 2.
uint32_t SectionDistanceClass(float largestSquaredDistance);

using SectionVisitCallback = void (*)(const SectionRef& section, void* user);

class CRenderWorld {
 public:
  CRenderWorld();
  ~CRenderWorld();
  CRenderWorld(const CRenderWorld&) = delete;
  CRenderWorld& operator=(const CRenderWorld&) = delete;

  // ---- Worlds.
  void AddWorldRef(uint32_t worldId);
  void ReleaseWorldRef(uint32_t worldId);
  void SetWorldData(uint32_t worldId, CWorldClientData* data);
  void ClearWorldData(uint32_t worldId, CWorldClientData* data);
  void SetSectionGroupBit0(uint32_t groupKey, bool on);
  void SetSectionGroupBit1(uint32_t groupKey, bool on);

  // ---- Placement.
  void InsertObjectBox(CSceneObject& object, const Aabb& box);
  void InsertObjectSphere(CSceneObject& object, const Sphere& sphere);
  void UnlinkObject(CSceneObject& object);
  // Unlinks and frees every link node of any object that points into `data`'s sections (the
  // "wldclnt" free, before the arenas go).
  void UnlinkDataObjects(CWorldClientData& data);

  // ---- Queries.
  // Over the active sets whose bounds contain the point, the first section of that data's tree
  // walk that contains it; {null, kNoIndex} when none does.
  SectionRef FindSection(const Vec3& point);
  // Every section of the active sets that the box overlaps. The callback must not place objects
  // or visit sections itself: the tree walk keeps its pending nodes in the data's arena, one walk
  // at a time.
  void VisitSections(const Aabb& box, SectionVisitCallback callback, void* user);
  // The same without the sections whose bounds `rejects` refuses (CWorldClientData::QueryBox):
  // the tree's subtrees it refuses whole are passed by.
  void VisitSections(const Aabb& box, BoxRejectCallback rejects, void* rejectUser,
                     SectionVisitCallback callback, void* user);
  // The record of a section or of an aggregate; null for an invalid reference.
  SectionRecord* ResolveSection(const SectionRef& section);
  // The sections an object is linked to, in its chain order (at most `capacity` written); answers
  // the link count.
  uint32_t GetObjectSections(const CSceneObject& object, SectionRef* out, uint32_t capacity) const;
  // Calls `visit` for each object of the section's list (0, 1, 2). The visit may relink the
  // visited object (its node goes to the front of the list, behind the walk), never another.
  using ObjectVisitCallback = void (*)(CSceneObject& object, void* user);
  void VisitSectionObjects(const SectionRef& section, uint32_t list, ObjectVisitCallback visit, void* user);
  // The same walk of a resolved section's list, inline for the walks' inner loops: `visit(object,
  // sole)` where `sole` tells that this is the object's only link (no other section lists it). The
  // visit must not relink any object.
  template <typename Visit>
  void ForEachSectionObject(const SectionRecord& record, uint32_t list, Visit&& visit);

  // ---- What is loaded (reports and tests).
  // Entries of the world table (worlds with a reference or data).
  uint32_t GetWorldCount() const;
  uint32_t GetActiveSetCount() const;
  CWorldClientData* GetActiveSetData(uint32_t index) const;
  uint32_t GetAggregateCount() const;
  // The aggregate of a key, as a section reference ({null, kNoIndex} when none).
  SectionRef FindAggregate(uint32_t aggregationKey) const;
  // The children of an aggregate in the order they joined (at most `capacity` written); answers
  // their count (0 for an id that names no aggregate). A child is a top-level section of an active
  // set whose parent field is kAggregateParentBit | the aggregate's id.
  uint32_t GetAggregateChildren(uint32_t aggregateId, SectionRef* out, uint32_t capacity) const;
  // Link nodes in use and made so far (the pool's size).
  uint32_t GetLinkNodesInUse() const;
  uint32_t GetLinkNodesAllocated() const;

 private:
  static constexpr uint32_t kWorldBuckets = 32;
  static constexpr uint32_t kAggregateBuckets = 16;

  struct WorldEntry {
    uint32_t worldId = 0;
    uint32_t references = 0;
    CWorldClientData* data = nullptr;
    uint32_t nextInBucket = kNoIndex;  // also the chain of free entries
    bool used = false;
  };
  struct GroupSetting {
    uint32_t groupKey = 0;
    uint8_t mask = 0;   // bit 0 / bit 1: a setting for section bit 0 / 1 is recorded
    uint8_t value = 0;  // the recorded bits
  };
  struct ActiveSet {
    Aabb bounds;
    CWorldClientData* data = nullptr;
  };
  struct Aggregate {
    SectionRecord record;
    uint32_t key = 0;
    uint32_t nextInBucket = kNoIndex;  // also the chain of free aggregates
    bool used = false;
    std::vector<SectionRef> children;  // in the order they joined
  };

  // World table.
  uint32_t FindWorld(uint32_t worldId) const;
  uint32_t FindOrAddWorld(uint32_t worldId);
  void FreeWorld(uint32_t entry);
  void Activate(CWorldClientData& data);
  void Deactivate(CWorldClientData& data);
  uint32_t FindActiveSet(const CWorldClientData* data) const;
  // Lets go of the data (CWorldClientData::GetHolder) when no entry holds it any more.
  void ReleaseHolder(CWorldClientData& data);

  // Group switches.
  void RecordGroupSetting(uint32_t groupKey, uint8_t bit, bool on);
  void ApplyGroupSettings(SectionRecord& section) const;

  // Aggregates.
  void JoinAggregate(CWorldClientData& data, uint32_t section);
  void LeaveAggregate(CWorldClientData& data, uint32_t section);

  // Links.
  // Takes every node of the object out of its section list; answers the chain (kept intact).
  uint32_t DetachObject(CSceneObject& object);
  void DetachNode(uint32_t id);
  void FreeChain(uint32_t chain);
  static void LinkQueried(CWorldClientData& data, uint32_t section, void* user);
  // Every node that points into `data`'s sections, and every section list of it, emptied.
  void UnlinkAllInto(CWorldClientData& data);

  std::vector<WorldEntry> worlds_;
  uint32_t worldBuckets_[kWorldBuckets];
  uint32_t freeWorlds_ = kNoIndex;
  std::vector<GroupSetting> groupSettings_;
  std::vector<ActiveSet> activeSets_;
  std::vector<Aggregate> aggregates_;
  uint32_t aggregateBuckets_[kAggregateBuckets];
  uint32_t freeAggregates_ = kNoIndex;
  uint32_t aggregateCount_ = 0;
  CSectionLinkPool links_;
};

template <typename Visit>
void CRenderWorld::ForEachSectionObject(const SectionRecord& record, uint32_t list, Visit&& visit) {
  if (list >= kSectionObjectLists) return;
  // The chain is read a stretch at a time and each object is fetched ahead, so that the objects'
  // cache misses overlap instead of waiting on one another behind the visits' branches.
  constexpr uint32_t kStretch = 32;
  CSceneObject* objects[kStretch];
  uint32_t ids[kStretch];
  bool lastOfObject[kStretch];
  uint32_t id = record.objectLists[list];
  while (id != kNoIndex) {
    uint32_t count = 0;
    for (; count < kStretch && id != kNoIndex; ++count) {
      const SectionLinkNode& node = links_[id];
      objects[count] = node.object;
      ids[count] = id;
      lastOfObject[count] = node.nextOfObject == kNoIndex;
      __builtin_prefetch(node.object);
      __builtin_prefetch(node.object->GetBounds());
      id = node.nextInSection;
    }
    for (uint32_t i = 0; i < count; ++i) {
      CSceneObject& object = *objects[i];
      visit(object, lastOfObject[i] && object.sectionLinks == ids[i]);
    }
  }
}

CRenderWorld& GetRenderWorld();

}  // namespace qv
