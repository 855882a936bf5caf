// The render world's world table, active sets, group switches and aggregates. Placement and the
// section queries are in RenderWorldLinks.cpp.
#include "engine/render/world/RenderWorld.h"

#include <algorithm>

#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/worldclient/WorldClientData.h"

namespace qv {

namespace {

// ApplyGroupSettings lays these bits straight over section.flags, so they must stay equal to
// kSectionActive and kSectionPortalsOpen, which the two setters write.
constexpr uint8_t kGroupBit0 = 0x1;
constexpr uint8_t kGroupBit1 = 0x2;

}  // namespace

// The limits are squares of 1000 and 5000 units, so no square root is needed. A limit itself
// belongs to the farther class: 1.0e6 gives 1. NaN fails both comparisons and falls through to 2.
uint32_t SectionDistanceClass(float largestSquaredDistance) {
  if (largestSquaredDistance < 1.0e6f) return 0;
  if (largestSquaredDistance < 2.5e7f) return 1;
  return 2;  // also unlimited and NaN
}

// Index 0 is a valid entry, so empty buckets need kNoIndex; a zero head would send the first
// lookup into an empty table.
CRenderWorld::CRenderWorld() {
  std::fill(std::begin(worldBuckets_), std::end(worldBuckets_), kNoIndex);
  std::fill(std::begin(aggregateBuckets_), std::end(aggregateBuckets_), kNoIndex);
}

CRenderWorld::~CRenderWorld() {
  // Data still held outlives this render world (its resource is freed later, maybe into another
  // context): it must not keep aggregate parents or list heads that name this world's records
  // and nodes. The nodes go with the pool: objects are gone by now (each unlinked itself), or
  // they let go of their links when the context's ring goes next.
  for (const WorldEntry& entry : worlds_) {
    if (!entry.used || entry.data == nullptr) continue;
    CWorldClientData& data = *entry.data;
    // SetWorldData refuses data that another render world holds, so without this the data could
    // not be taken up elsewhere.
    data.SetHolder(nullptr);
    const uint32_t count = data.GetSectionCount();
    for (uint32_t i = 0; i < count; ++i) {
      SectionRecord& section = data.GetSection(i);
      // The aggregate table still exists here, since members are destroyed only after this body
      // has run.
      if (section.aggregationKey != 0) LeaveAggregate(data, i);
      for (uint32_t& list : section.objectLists) list = kNoIndex;
    }
  }
}

CRenderWorld& GetRenderWorld() { return GetSceneContext().GetRenderWorld(); }

// ---- World table.

uint32_t CRenderWorld::FindWorld(uint32_t worldId) const {
  // Masking the id works as a modulo only while kWorldBuckets is a power of two. Freed entries
  // were taken out of their chain by FreeWorld, so no check of the used flag is needed.
  for (uint32_t i = worldBuckets_[worldId & (kWorldBuckets - 1)]; i != kNoIndex; i = worlds_[i].nextInBucket) {
    if (worlds_[i].worldId == worldId) return i;
  }
  return kNoIndex;
}

// May grow worlds_, which invalidates references to its entries. Callers should keep the index and
// take the reference after this call.
uint32_t CRenderWorld::FindOrAddWorld(uint32_t worldId) {
  uint32_t index = FindWorld(worldId);
  if (index != kNoIndex) return index;
  if (freeWorlds_ != kNoIndex) {
    index = freeWorlds_;
    // nextInBucket doubles as the link of the free list, so it must be read before the entry is
    // overwritten below.
    freeWorlds_ = worlds_[index].nextInBucket;
  } else {
    index = static_cast<uint32_t>(worlds_.size());
    worlds_.emplace_back();
  }
  WorldEntry& entry = worlds_[index];
  entry = WorldEntry();
  entry.worldId = worldId;
  entry.used = true;
  uint32_t& head = worldBuckets_[worldId & (kWorldBuckets - 1)];
  entry.nextInBucket = head;
  head = index;
  return index;
}

// The entry must be in its bucket's chain, or the walk would run past the chain's end. It is
// unlinked before it is cleared, because its world id selects the bucket.
void CRenderWorld::FreeWorld(uint32_t index) {
  uint32_t* link = &worldBuckets_[worlds_[index].worldId & (kWorldBuckets - 1)];
  while (*link != index) link = &worlds_[*link].nextInBucket;
  *link = worlds_[index].nextInBucket;
  worlds_[index] = WorldEntry();
  worlds_[index].nextInBucket = freeWorlds_;
  freeWorlds_ = index;
}

void CRenderWorld::AddWorldRef(uint32_t worldId) {
  WorldEntry& entry = worlds_[FindOrAddWorld(worldId)];
  ++entry.references;
  // A world becomes active once it has both a reference and data, whichever comes first. This
  // handles data that was already there; SetWorldData handles a reference that was.
  if (entry.references == 1 && entry.data != nullptr) Activate(*entry.data);
}

void CRenderWorld::ReleaseWorldRef(uint32_t worldId) {
  const uint32_t index = FindWorld(worldId);
  // A release without a reference would wrap the count: it is ignored.
  if (index == kNoIndex || worlds_[index].references == 0) return;
  WorldEntry& entry = worlds_[index];
  if (--entry.references != 0) return;
  if (entry.data != nullptr) {
    Deactivate(*entry.data);
  } else {
    // An entry lives while it has a reference or data. With data it stays in the table, inactive,
    // and the next reference activates it again.
    FreeWorld(index);
  }
}

void CRenderWorld::SetWorldData(uint32_t worldId, CWorldClientData* data) {
  if (data == nullptr) {
    const uint32_t index = FindWorld(worldId);
    if (index != kNoIndex && worlds_[index].data != nullptr) ClearWorldData(worldId, worlds_[index].data);
    return;
  }
  // Data another render world holds has that world's link nodes in its sections' lists: it cannot
  // be active here as well.
  if (data->GetHolder() != nullptr && data->GetHolder() != this) return;
  const uint32_t index = FindOrAddWorld(worldId);
  CWorldClientData* old = worlds_[index].data;
  const bool referenced = worlds_[index].references != 0;
  // The old data leaves the active sets before the new data enters. Setting the same data again
  // while referenced therefore takes it out and puts it back, which computes its bounds afresh.
  if (old != nullptr && referenced) Deactivate(*old);
  worlds_[index].data = data;
  data->SetHolder(this);
  // Comes after the entry was overwritten, since ReleaseHolder scans the table and would otherwise
  // still find the old data under this id.
  if (old != nullptr && old != data) ReleaseHolder(*old);
  if (referenced) Activate(*data);
}

void CRenderWorld::ClearWorldData(uint32_t worldId, CWorldClientData* data) {
  const uint32_t index = FindWorld(worldId);
  // Data that has already been replaced under this id does not match, so a late clear cannot
  // remove its successor.
  if (index == kNoIndex || data == nullptr || worlds_[index].data != data) return;
  if (worlds_[index].references != 0) {
    Deactivate(*data);
    // The entry stays because its references still count; the next SetWorldData for this id
    // activates its data at once.
    worlds_[index].data = nullptr;
  } else {
    FreeWorld(index);
  }
  ReleaseHolder(*data);
}

void CRenderWorld::ReleaseHolder(CWorldClientData& data) {
  if (data.GetHolder() != this) return;
  for (const WorldEntry& entry : worlds_) {
    if (entry.used && entry.data == &data) return;  // still held under another id
  }
  data.SetHolder(nullptr);
}

uint32_t CRenderWorld::GetWorldCount() const {
  uint32_t count = 0;
  // Freed entries stay in worlds_ for reuse, so its size would count too many.
  for (const WorldEntry& entry : worlds_) count += entry.used ? 1 : 0;
  return count;
}

// ---- Active sets.

uint32_t CRenderWorld::FindActiveSet(const CWorldClientData* data) const {
  for (uint32_t i = 0; i < activeSets_.size(); ++i) {
    if (activeSets_[i].data == data) return i;
  }
  return kNoIndex;
}

void CRenderWorld::Activate(CWorldClientData& data) {
  // One data under two world ids is entered once.
  if (FindActiveSet(&data) != kNoIndex) return;
  // Capacity grows in fours: a full vector of 4 reserves 8.
  if (activeSets_.size() == activeSets_.capacity()) activeSets_.reserve((activeSets_.size() + 4) / 4 * 4);
  // Starts inside out so that the first section replaces both corners. Data without sections keeps
  // this inverted box.
  Aabb bounds{{kSceneUnlimited, kSceneUnlimited, kSceneUnlimited},
              {-kSceneUnlimited, -kSceneUnlimited, -kSceneUnlimited}};
  const uint32_t count = data.GetSectionCount();
  for (uint32_t i = 0; i < count; ++i) {
    const SectionRecord& section = data.GetSection(i);
    bounds.min.x = std::min(bounds.min.x, section.boundsMin.x);
    bounds.min.y = std::min(bounds.min.y, section.boundsMin.y);
    bounds.min.z = std::min(bounds.min.z, section.boundsMin.z);
    bounds.max.x = std::max(bounds.max.x, section.boundsMax.x);
    bounds.max.y = std::max(bounds.max.y, section.boundsMax.y);
    bounds.max.z = std::max(bounds.max.z, section.boundsMax.z);
  }
  activeSets_.push_back(ActiveSet{bounds, &data});
  // Group switches may have been set while this data was inactive, and are caught up here. They
  // come before the relink because the portal flag affects which sections a light is placed into.
  for (uint32_t i = 0; i < count; ++i) ApplyGroupSettings(data.GetSection(i));
  for (uint32_t i = 0; i < count; ++i) {
    if (data.GetSection(i).aggregationKey != 0) JoinAggregate(data, i);
  }
  // Needs the set already in activeSets_, so that placement can find the new sections.
  RelinkAllSceneObjects();
}

// Undoes Activate in an order that matters: the set leaves activeSets_ before its objects are
// unlinked, so placing them again cannot lead back into it.
void CRenderWorld::Deactivate(CWorldClientData& data) {
  const uint32_t set = FindActiveSet(&data);
  if (set == kNoIndex) return;
  const uint32_t count = data.GetSectionCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (data.GetSection(i).aggregationKey != 0) LeaveAggregate(data, i);
  }
  // The last set fills the gap, so the order of the sets changes and an index given to
  // GetActiveSetData does not stay valid across this call.
  activeSets_[set] = activeSets_.back();
  activeSets_.pop_back();
  // Objects keep no link into sections no query can reach; placing them again finds the sections
  // of the sets still active.
  UnlinkAllInto(data);
}

uint32_t CRenderWorld::GetActiveSetCount() const { return static_cast<uint32_t>(activeSets_.size()); }

CWorldClientData* CRenderWorld::GetActiveSetData(uint32_t index) const {
  return index < activeSets_.size() ? activeSets_[index].data : nullptr;
}

// ---- Group switches.

void CRenderWorld::RecordGroupSetting(uint32_t groupKey, uint8_t bit, bool on) {
  const uint8_t bits = on ? bit : 0;
  for (GroupSetting& setting : groupSettings_) {
    if (setting.groupKey != groupKey) continue;
    // mask collects the bits that were ever set for the group, value their latest state. With mask
    // and value 0x2, switching bit 0 off gives mask 0x3 and value 0x2.
    setting.value = static_cast<uint8_t>((bits & bit) | (setting.value & ~bit));
    setting.mask |= bit;
    return;
  }
  groupSettings_.push_back(GroupSetting{groupKey, bit, bits});
}

void CRenderWorld::ApplyGroupSettings(SectionRecord& section) const {
  for (const GroupSetting& setting : groupSettings_) {
    if (setting.groupKey != section.groupKey) continue;
    const uint8_t mask = setting.mask & (kGroupBit0 | kGroupBit1);
    // Only recorded bits are replaced: flags 0x3 with mask 0x1 and value 0 become 0x2, and a bit
    // never switched keeps the section's own state.
    section.flags = static_cast<uint8_t>((section.flags & ~mask) | (setting.value & mask));
  }
}

void CRenderWorld::SetSectionGroupBit0(uint32_t groupKey, bool on) {
  for (const ActiveSet& set : activeSets_) {
    const uint32_t count = set.data->GetSectionCount();
    for (uint32_t i = 0; i < count; ++i) {
      SectionRecord& section = set.data->GetSection(i);
      if (section.groupKey != groupKey) continue;
      section.flags = static_cast<uint8_t>(on ? section.flags | kSectionActive : section.flags & ~kSectionActive);
    }
  }
  // Recorded even when no active section matched, so data activated later picks the setting up.
  RecordGroupSetting(groupKey, kGroupBit0, on);
}

void CRenderWorld::SetSectionGroupBit1(uint32_t groupKey, bool on) {
  // A relink can place a light into further sections, but never adds or removes an active set.
  for (uint32_t s = 0; s < activeSets_.size(); ++s) {
    CWorldClientData& data = *activeSets_[s].data;
    const uint32_t count = data.GetSectionCount();
    for (uint32_t i = 0; i < count; ++i) {
      SectionRecord& section = data.GetSection(i);
      // Sections already in the wanted state are skipped, which spares their lights a needless
      // relink.
      if (section.groupKey != groupKey || ((section.flags & kSectionPortalsOpen) != 0) == on) continue;
      // Written before the objects are visited, so that a relinked light is placed by the new
      // portal state.
      section.flags =
          static_cast<uint8_t>(on ? section.flags | kSectionPortalsOpen : section.flags & ~kSectionPortalsOpen);
      for (uint32_t list = 0; list < kSectionObjectLists; ++list) {
        VisitSectionObjects(
            SectionRef{&data, i}, list,
            [](CSceneObject& object, void*) {
              if (object.GetKind() == kSceneObjectKindLight) object.Relink();
            },
            nullptr);
      }
    }
  }
  RecordGroupSetting(groupKey, kGroupBit1, on);
}

// ---- Aggregates.

void CRenderWorld::JoinAggregate(CWorldClientData& data, uint32_t index) {
  SectionRecord& section = data.GetSection(index);
  // Only a top-level section may join: its sibling chain and parent belong to its own data
  // otherwise (the reader refuses such files; this keeps a bad record from being rewritten).
  if (section.parent != kNoIndex) return;
  const uint32_t key = section.aggregationKey;
  uint32_t id = FindAggregate(key).index;
  if (id == kNoIndex) {
    if (freeAggregates_ != kNoIndex) {
      id = freeAggregates_;
      freeAggregates_ = aggregates_[id].nextInBucket;
    } else {
      // Ids must leave the parent field's marker bit free.
      if (aggregates_.size() >= kAggregateParentBit - 1) return;
      id = static_cast<uint32_t>(aggregates_.size());
      aggregates_.emplace_back();
    }
    Aggregate& aggregate = aggregates_[id];
    // The id may be a reused one, so the record and the child list of its former aggregate are
    // cleared.
    aggregate.record = SectionRecord();
    aggregate.record.flags = kSectionActive | kSectionPortalsOpen;
    aggregate.key = key;
    aggregate.used = true;
    aggregate.children.clear();
    uint32_t& head = aggregateBuckets_[key & (kAggregateBuckets - 1)];
    aggregate.nextInBucket = head;
    head = id;
    ++aggregateCount_;
  }
  // The child list and the parent field must agree: LeaveAggregate finds the aggregate through the
  // parent and then removes the matching child.
  aggregates_[id].children.push_back(SectionRef{&data, index});
  section.parent = kAggregateParentBit | id;
}

void CRenderWorld::LeaveAggregate(CWorldClientData& data, uint32_t index) {
  SectionRecord& section = data.GetSection(index);
  // A parent without the marker bit belongs to the section's own data and is left alone. A section
  // that has already left returns here too, so leaving twice does no harm.
  if (section.parent == kNoIndex || (section.parent & kAggregateParentBit) == 0) return;
  const uint32_t id = section.parent & ~kAggregateParentBit;
  section.parent = kNoIndex;
  if (id >= aggregates_.size() || !aggregates_[id].used) return;
  Aggregate& aggregate = aggregates_[id];
  const auto child = std::find(aggregate.children.begin(), aggregate.children.end(), SectionRef{&data, index});
  if (child != aggregate.children.end()) aggregate.children.erase(child);
  // The aggregate lasts as long as it has a child; when the last one leaves, its id goes to the
  // free list and may later stand for another key.
  if (!aggregate.children.empty()) return;
  uint32_t* link = &aggregateBuckets_[aggregate.key & (kAggregateBuckets - 1)];
  while (*link != id) link = &aggregates_[*link].nextInBucket;
  *link = aggregate.nextInBucket;
  aggregate.used = false;
  // Assigning a new vector lets the storage go, where clear() would keep it for as long as the id
  // lies unused.
  aggregate.children = std::vector<SectionRef>();
  aggregate.nextInBucket = freeAggregates_;
  freeAggregates_ = id;
  --aggregateCount_;
}

uint32_t CRenderWorld::GetAggregateCount() const { return aggregateCount_; }

SectionRef CRenderWorld::FindAggregate(uint32_t aggregationKey) const {
  for (uint32_t i = aggregateBuckets_[aggregationKey & (kAggregateBuckets - 1)]; i != kNoIndex;
       i = aggregates_[i].nextInBucket) {
    // A null data pointer marks the reference as an aggregate, with index as its id in aggregates_
    // rather than a section number.
    if (aggregates_[i].key == aggregationKey) return SectionRef{nullptr, i};
  }
  return SectionRef{};
}

// Returns the full number of children even when fewer fit: with 5 children and capacity 2 it
// writes 2 and returns 5. A capacity of 0 writes nothing, so a caller can ask for the size first.
uint32_t CRenderWorld::GetAggregateChildren(uint32_t aggregateId, SectionRef* out, uint32_t capacity) const {
  if (aggregateId >= aggregates_.size() || !aggregates_[aggregateId].used) return 0;
  const std::vector<SectionRef>& children = aggregates_[aggregateId].children;
  for (uint32_t i = 0; i < children.size() && i < capacity; ++i) out[i] = children[i];
  return static_cast<uint32_t>(children.size());
}

}  // namespace qv
