/*
 * Owns the run-time volumes and resolves volume ids, either among them or in a published database.
 * Add builds the volume first, then takes the lock to give it an id and file it with its key;
 * Remove and Clear drop volumes and keys together. Find takes no lock, and a run-time volume it
 * answers lives only until it is removed or the table is cleared.
 */
#include <algorithm>

#include "engine/world/volume/RunTimeIds.h"
#include "engine/world/volume/VolumeTables.h"

namespace qv {

VolumeTable& VolumeTable::Get() {
  static VolumeTable table;
  return table;
}

uint32_t VolumeTable::Add(const Placement& placement, uint32_t typeId, uint32_t shapeId, uint32_t key,
                          uint32_t databaseRecordId) {
  if (shapeId == 0 || !IsUsableScale(placement.scale) || !IsUsableRotation(placement.rotation)) return 0;
  auto volume = std::make_unique<Volume>();
  volume->placement = placement;
  volume->typeId = typeId;
  volume->shapeId = shapeId;
  volume->databaseRecordId = databaseRecordId;
  std::lock_guard<std::mutex> guard(lock_);
  volume->id = TakeRunTimeId(nextId_, volumes_);
  const uint32_t id = volume->id;
  if (id == 0) return 0;
  InsertRunTimeEntry(volumes_, std::move(volume));
  if (key != 0) keys_.emplace_back(key, id);
  return id;
}

bool VolumeTable::Remove(uint32_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto at = FindRunTimeEntry(volumes_, id);
  // The search may land on a neighbouring entry, so the id is compared before anything is erased.
  if (at == volumes_.end() || (*at)->id != id) return false;
  volumes_.erase(at);
  // A reused id must not inherit the removed volume's key.
  std::erase_if(keys_, [id](const std::pair<uint32_t, uint32_t>& pair) { return pair.second == id; });
  return true;
}

const Volume* VolumeTable::Find(uint32_t id) const {
  if (id == 0) return nullptr;
  if (id < kFirstDatabaseId) {
    auto at = FindRunTimeEntry(volumes_, id);
    return at != volumes_.end() && (*at)->id == id ? at->get() : nullptr;
  }
  const VolumeDatabaseContents* database = slots_.FindDatabase(id);
  // Id 0x20005 names volume 5 of the database in slot 1.
  const uint32_t index = id & 0xFFFF;
  if (database == nullptr || database->volumes == nullptr || index >= database->volumeCount) return nullptr;
  return &database->volumes[index];
}

// nextId_ and the database slots are left as they are, so database ids still resolve afterwards.
void VolumeTable::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  volumes_.clear();
  ++clears_;
  keys_.clear();
}

}  // namespace qv
