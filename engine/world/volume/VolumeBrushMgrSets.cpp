// Brush sets and the set index: spawning the brushes a (key, database) entry lists, sets that
// follow an engine object, and the sorted union and difference with a database's entries.
#include <algorithm>
#include <iterator>

#include "engine/app/gamemodule/EngineCommon.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/VolumeTables.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The sides' engine interfaces, through which object-following sets read their objects.
TInterfaceHolder<IEngineCommon> g_engineClient("IEngineClient.Default");
TInterfaceHolder<IEngineCommon> g_engineServer("IEngineServer.Default");

bool EntryLess(const SetIndexEntry& a, const SetIndexEntry& b) {
  return a.key != b.key ? a.key < b.key : a.database < b.database;
}

std::vector<SetIndexEntry> SortedCopy(const SetIndexEntry* entries, uint32_t count) {
  std::vector<SetIndexEntry> sorted(entries, entries + count);
  std::stable_sort(sorted.begin(), sorted.end(), EntryLess);
  return sorted;
}

Placement PlacementOf(const ScaledTransform& transform) {
  Placement placement;
  placement.position = transform.position;
  placement.rotation = transform.rotation;
  placement.scale = transform.scale;
  return placement;
}

}  // namespace

const SetIndexEntry* CZTVolumeBrushMgr::FindSetIndexEntry(uint32_t database, uint32_t key) const {
  const SetIndexEntry wanted{key, database, 0, nullptr};
  auto at = std::lower_bound(setIndex_.begin(), setIndex_.end(), wanted, EntryLess);
  if (at == setIndex_.end() || at->key != key || at->database != database || at->firstVolume == nullptr)
    return nullptr;
  return &*at;
}

void CZTVolumeBrushMgr::SpawnBrushes(std::vector<VolumeBrush*>* brushes, uint32_t database, uintptr_t value,
                                     uint32_t key, const Placement& placement) {
  if (brushes == nullptr) return;
  brushes->clear();
  const SetIndexEntry* at = FindSetIndexEntry(database, key);
  if (at == nullptr) return;
  for (uint32_t i = 0; i < at->volumeCount; ++i) {
    VolumeBrush* brush = CreateBrush(at->firstVolume[i].id, value, placement, false);
    if (brush != nullptr) brushes->push_back(brush);
  }
}

void CZTVolumeBrushMgr::CreateBrushSet(BrushSet** set, uint32_t database, uint32_t key) {
  if (set == nullptr) return;
  auto* created = new BrushSet(this, database, key);
  sets_.PushBack(*created);
  SpawnBrushes(&created->brushes_, database, 0, key, created->placement_);
  *set = created;
}

bool CZTVolumeBrushMgr::ReadObject(CEngineObject* object, uint32_t* key, Placement* placement) {
  *key = 0;
  *placement = Placement{};
  if (object == nullptr) return false;
  IEngineCommon* engine = clientSide_ != 0 ? g_engineClient.GetInterface() : g_engineServer.GetInterface();
  if (engine == nullptr) return false;
  // The class's name hash is the key its sets are listed under; an object without a class, or
  // whose placement cannot be read, uses identity.
  if (const GameObjectClass* objectClass = engine->GetObjectClass(object)) *key = objectClass->GetNameHash();
  ScaledTransform transform;
  if (engine->GetObjectTransform(object, &transform) != 0) return false;
  *placement = PlacementOf(transform);
  return true;
}

void CZTVolumeBrushMgr::CreateObjectBrushSet(BrushSet** set, uint32_t database, CEngineObject* object) {
  if (set == nullptr) return;
  uint32_t key = 0;
  Placement placement;
  ReadObject(object, &key, &placement);
  auto* created = new BrushSet(this, database, key);
  created->placement_ = placement;
  created->followed_ = object;
  if (object != nullptr) {
    object->AddLink(&created->follow_);
    created->follow_.SetTarget(object);
  }
  sets_.PushBack(*created);
  SpawnBrushes(&created->brushes_, database, reinterpret_cast<uintptr_t>(object), key, placement);
  *set = created;
}

void CZTVolumeBrushMgr::UpdateBrushSetFromObject(BrushSet* set) {
  if (set == nullptr || set->follow_.GetTarget() == nullptr) return;
  // A set spawns from, and reads its object through, the manager that made it.
  if (set->manager_ != this) return set->manager_->UpdateBrushSetFromObject(set);
  uint32_t key = 0;
  Placement placement;
  if (ReadObject(set->follow_.GetTarget(), &key, &placement)) SetBrushSetTransform(set, placement);
}

void CZTVolumeBrushMgr::SetBrushSetTransform(BrushSet* set, const Placement& placement) {
  if (set == nullptr) return;
  if (set->manager_ != this) return set->manager_->SetBrushSetTransform(set, placement);
  // The set keeps its brushes where they are.
  if (!IsUsableScale(placement.scale) || !IsUsableRotation(placement.rotation)) return;
  // Every volume placed now must take the placement before any brush is let go of: the world
  // scale is the placement's times the volume's, and a product out of the float range would leave
  // that volume's brush out of the respawned set. A volume the set could not place where it is
  // (one no placement can place, with no scale or no rotation) has no brush to lose, and does
  // not hold the set where it is.
  if (const SetIndexEntry* entry = FindSetIndexEntry(set->database_, set->key_)) {
    for (uint32_t i = 0; i < entry->volumeCount; ++i) {
      const Volume* volume = VolumeTable::Get().Find(entry->firstVolume[i].id);
      if (volume != nullptr && CanPlaceBrush(*volume, set->placement_) && !CanPlaceBrush(*volume, placement)) {
        GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                     "Brush set transform refused: scale %g times volume %u's scale %g is no "
                                     "usable world scale\n",
                                     static_cast<double>(placement.scale), entry->firstVolume[i].id,
                                     static_cast<double>(volume->placement.scale));
        return;
      }
    }
  }
  set->ReleaseBrushes();
  set->placement_ = placement;
  SpawnBrushes(&set->brushes_, set->database_, reinterpret_cast<uintptr_t>(set->followed_), set->key_, placement);
}

void CZTVolumeBrushMgr::SetBrushSetEnabled(BrushSet* set, bool enabled) {
  if (set == nullptr) return;
  for (VolumeBrush* brush : set->brushes_) {
    brush->AddRef();  // SetBrushEnabled consumes one
    SetBrushEnabled(brush, enabled);
  }
  set->Release();  // the caller's reference
}

void CZTVolumeBrushMgr::DestroyBrushSetBrushes(BrushSet* set) {
  if (set == nullptr) return;
  set->ReleaseBrushes();
  set->Release();
}

void CZTVolumeBrushMgr::AddSetIndexEntries(const SetIndexEntry* entries, uint32_t count) {
  if (entries == nullptr || count == 0) return;
  const std::vector<SetIndexEntry> added = SortedCopy(entries, count);
  std::vector<SetIndexEntry> merged;
  merged.reserve(setIndex_.size() + added.size());
  // The added entries come first so that they win over equal ones already listed: a database
  // reloaded under the same name is finalised while its previous version is still published, and
  // its sets must spawn from the new version.
  std::set_union(added.begin(), added.end(), setIndex_.begin(), setIndex_.end(), std::back_inserter(merged), EntryLess);
  setIndex_.swap(merged);
}

void CZTVolumeBrushMgr::RemoveSetIndexEntries(const SetIndexEntry* entries, uint32_t count) {
  if (entries == nullptr || count == 0) return;
  const std::vector<SetIndexEntry> removed = SortedCopy(entries, count);
  // Only the very entries given go: an equal entry of a newer version of the database stays.
  std::erase_if(setIndex_, [&removed](const SetIndexEntry& entry) {
    const auto [first, last] = std::equal_range(removed.begin(), removed.end(), entry, EntryLess);
    return std::any_of(first, last, [&entry](const SetIndexEntry& gone) {
      return gone.firstVolume == entry.firstVolume && gone.volumeCount == entry.volumeCount;
    });
  });
}

}  // namespace qv
