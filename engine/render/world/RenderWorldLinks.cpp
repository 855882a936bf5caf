// The render world's placement of scene objects (link nodes between objects and the sections
// they overlap) and its section queries over the active sets.
#include <algorithm>
#include <cmath>

#include "engine/render/scene/SceneObject.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"

namespace qv {

namespace {

bool BoxesOverlap(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

float AxisGap(float v, float lo, float hi) {
  if (v < lo) return lo - v;
  if (v > hi) return v - hi;
  return 0.0f;
}

bool SphereOverlapsBox(const Sphere& sphere, const Aabb& box) {
  const float dx = AxisGap(sphere.centre.x, box.min.x, box.max.x);
  const float dy = AxisGap(sphere.centre.y, box.min.y, box.max.y);
  const float dz = AxisGap(sphere.centre.z, box.min.z, box.max.z);
  return dx * dx + dy * dy + dz * dz <= sphere.radius * sphere.radius;
}

// Every comparison with NaN is false, so the overlap tests, which reject only on a comparison,
// would pass a shape with a NaN through every box and plane: such a shape overlaps nothing.
bool AnyNan(const Vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// One placement in progress: the object, its old chain (nodes to reuse) and the tail of its new
// chain, which keeps the order the queries found the sections in.
struct Placement {
  CSectionLinkPool* pool;
  CSceneObject* object;
  uint32_t spare;
  uint32_t tail;
  uint32_t list;
};

}  // namespace

void CRenderWorld::DetachNode(uint32_t id) {
  SectionLinkNode& node = links_[id];
  SectionRecord& section = node.data->GetSection(node.section);
  if (node.prevInSection == kNoIndex) {
    section.objectLists[node.list] = node.nextInSection;
  } else {
    links_[node.prevInSection].nextInSection = node.nextInSection;
  }
  if (node.nextInSection != kNoIndex) links_[node.nextInSection].prevInSection = node.prevInSection;
}

uint32_t CRenderWorld::DetachObject(CSceneObject& object) {
  const uint32_t chain = object.sectionLinks;
  for (uint32_t id = chain; id != kNoIndex; id = links_[id].nextOfObject) DetachNode(id);
  object.sectionLinks = kNoIndex;
  return chain;
}

void CRenderWorld::FreeChain(uint32_t chain) {
  while (chain != kNoIndex) {
    const uint32_t next = links_[chain].nextOfObject;
    links_.Free(chain);
    chain = next;
  }
}

void CRenderWorld::LinkQueried(CWorldClientData& data, uint32_t section, void* user) {
  Placement& placement = *static_cast<Placement*>(user);
  CSectionLinkPool& pool = *placement.pool;
  uint32_t id = placement.spare;
  if (id != kNoIndex) {
    placement.spare = pool[id].nextOfObject;
  } else {
    id = pool.Allocate();
    // Out of memory: the object misses this section until it is placed again.
    if (id == kNoIndex) return;
  }
  SectionRecord& record = data.GetSection(section);
  SectionLinkNode& node = pool[id];
  node.object = placement.object;
  node.data = &data;
  node.section = section;
  node.nextOfObject = kNoIndex;
  node.list = placement.list;
  node.prevInSection = kNoIndex;
  node.nextInSection = record.objectLists[placement.list];
  if (node.nextInSection != kNoIndex) pool[node.nextInSection].prevInSection = id;
  record.objectLists[placement.list] = id;
  if (placement.tail == kNoIndex) {
    placement.object->sectionLinks = id;
  } else {
    pool[placement.tail].nextOfObject = id;
  }
  placement.tail = id;
}

void CRenderWorld::InsertObjectBox(CSceneObject& object, const Aabb& box) {
  Placement placement{&links_, &object, DetachObject(object), kNoIndex,
                      SectionDistanceClass(object.GetDistanceRange()[0])};
  const bool valid = !AnyNan(box.min) && !AnyNan(box.max);
  for (const ActiveSet& set : activeSets_) {
    if (valid && BoxesOverlap(set.bounds, box)) {
      set.data->QueryBox(box, &CRenderWorld::LinkQueried, &placement);
    }
  }
  FreeChain(placement.spare);
}

void CRenderWorld::InsertObjectSphere(CSceneObject& object, const Sphere& sphere) {
  Placement placement{&links_, &object, DetachObject(object), kNoIndex,
                      SectionDistanceClass(object.GetDistanceRange()[0])};
  const bool valid = !AnyNan(sphere.centre) && !std::isnan(sphere.radius);
  for (const ActiveSet& set : activeSets_) {
    if (valid && SphereOverlapsBox(sphere, set.bounds)) {
      set.data->QuerySphere(sphere, &CRenderWorld::LinkQueried, &placement);
    }
  }
  FreeChain(placement.spare);
}

void CRenderWorld::UnlinkObject(CSceneObject& object) { FreeChain(DetachObject(object)); }

void CRenderWorld::UnlinkAllInto(CWorldClientData& data) {
  const uint32_t count = data.GetSectionCount();
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t list = 0; list < kSectionObjectLists; ++list) {
      // Each pass takes every node of the head's object that points into this data, the head
      // among them.
      while (data.GetSection(i).objectLists[list] != kNoIndex) {
        CSceneObject& object = *links_[data.GetSection(i).objectLists[list]].object;
        uint32_t* link = &object.sectionLinks;
        while (*link != kNoIndex) {
          const uint32_t id = *link;
          if (links_[id].data == &data) {
            DetachNode(id);
            *link = links_[id].nextOfObject;
            links_.Free(id);
          } else {
            link = &links_[id].nextOfObject;
          }
        }
      }
    }
  }
}

void CRenderWorld::UnlinkDataObjects(CWorldClientData& data) { UnlinkAllInto(data); }

// ---- Queries.

SectionRef CRenderWorld::FindSection(const Vec3& point) {
  for (const ActiveSet& set : activeSets_) {
    if (!set.bounds.Contains(point)) continue;
    const uint32_t section = set.data->FindSectionAt(point);
    if (section != kNoIndex) return SectionRef{set.data, section};
  }
  return SectionRef{};
}

void CRenderWorld::VisitSections(const Aabb& box, SectionVisitCallback callback, void* user) {
  VisitSections(box, nullptr, nullptr, callback, user);
}

void CRenderWorld::VisitSections(const Aabb& box, BoxRejectCallback rejects, void* rejectUser,
                                 SectionVisitCallback callback, void* user) {
  struct Visit {
    SectionVisitCallback callback;
    void* user;
  } visit{callback, user};
  for (const ActiveSet& set : activeSets_) {
    if (!BoxesOverlap(set.bounds, box)) continue;
    set.data->QueryBox(
        box, rejects, rejectUser,
        [](CWorldClientData& data, uint32_t section, void* context) {
          const Visit& v = *static_cast<const Visit*>(context);
          v.callback(SectionRef{&data, section}, v.user);
        },
        &visit);
  }
}

SectionRecord* CRenderWorld::ResolveSection(const SectionRef& section) {
  if (!section.IsValid()) return nullptr;
  if (section.data != nullptr) {
    return section.index < section.data->GetSectionCount() ? &section.data->GetSection(section.index)
                                                           : nullptr;
  }
  if (section.index >= aggregates_.size() || !aggregates_[section.index].used) return nullptr;
  return &aggregates_[section.index].record;
}

uint32_t CRenderWorld::GetObjectSections(const CSceneObject& object, SectionRef* out,
                                         uint32_t capacity) const {
  uint32_t count = 0;
  for (uint32_t id = object.sectionLinks; id != kNoIndex; id = links_[id].nextOfObject) {
    if (count < capacity) out[count] = SectionRef{links_[id].data, links_[id].section};
    ++count;
  }
  return count;
}

void CRenderWorld::VisitSectionObjects(const SectionRef& section, uint32_t list, ObjectVisitCallback visit,
                                       void* user) {
  const SectionRecord* record = ResolveSection(section);
  if (record == nullptr || list >= kSectionObjectLists) return;
  // The next node is taken before the visit, which may relink the visited object (its node then
  // goes back to the front of the list, behind the walk).
  uint32_t id = record->objectLists[list];
  while (id != kNoIndex) {
    const uint32_t next = links_[id].nextInSection;
    visit(*links_[id].object, user);
    id = next;
  }
}

uint32_t CRenderWorld::GetLinkNodesInUse() const { return links_.GetInUse(); }
uint32_t CRenderWorld::GetLinkNodesAllocated() const { return links_.GetAllocated(); }

}  // namespace qv
