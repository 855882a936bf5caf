/*
 * Resolves database ids to published volume database contents through a fixed table of slots.
 * Registering a database answers a handle whose upper half selects the slot, and ids built on that
 * handle lead the lookups back to the same slot. Registration and clearing run under the table's
 * mutex, while lookups only load the slot's atomic pointer.
 */
#include <algorithm>

#include "engine/world/volume/VolumeTables.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {
// The shift drops the low 16 bits, so each id from 0x20000 to 0x2FFFF gives slot 1; run-time ids,
// which stay below 0x10000, are refused.
bool SlotOf(uint32_t id, uint32_t* slot) {
  if (id < kFirstDatabaseId) return false;
  *slot = (id - kFirstDatabaseId) >> 16;
  return *slot < kDatabaseSlotCount;
}
}  // namespace

const VolumeDatabaseContents* DatabaseSlotTable::FindDatabase(uint32_t id) const {
  uint32_t slot = 0;
  if (!SlotOf(id, &slot)) return nullptr;
  // Pairs with the release store in RegisterDatabaseSlot: a reader that sees the pointer also sees
  // the contents written before it was published.
  return slots_[slot].database.load(std::memory_order_acquire);
}

uint32_t DatabaseSlotTable::SlotsInUse() const {
  std::lock_guard<std::mutex> guard(lock_);
  return used_;
}

uint32_t RegisterDatabaseSlot(DatabaseSlotTable& table, uint32_t databaseId, const VolumeDatabaseContents* database) {
  std::lock_guard<std::mutex> guard(table.lock_);
  auto* begin = table.sorted_.data();
  auto* end = begin + table.used_;
  auto* at = std::lower_bound(begin, end, databaseId,
                              [](const std::pair<uint32_t, uint32_t>& pair, uint32_t id) { return pair.first < id; });
  uint32_t slot = 0;
  // A database registered again keeps its slot, so ids built on its earlier handle resolve to the
  // new contents.
  if (at != end && at->first == databaseId) {
    slot = at->second;
  } else {
    if (table.used_ >= kDatabaseSlotCount) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "Volume database %u not published: all %u database slots are taken\n",
                                   databaseId, kDatabaseSlotCount);
      return 0;
    }
    slot = table.used_++;
    std::move_backward(at, end, end + 1);
    *at = {databaseId, slot};
    table.slots_[slot].databaseId = databaseId;
  }
  table.slots_[slot].database.store(database, std::memory_order_release);
  // Slot 0 answers 0x10000 and slot 1 answers 0x20000, which leaves 0 free to mean that no slot
  // was left.
  return (slot + 1) * 65536u;
}

void ClearDatabaseSlot(DatabaseSlotTable& table, uint32_t handle) {
  uint32_t slot = 0;
  if (!SlotOf(handle, &slot)) return;
  std::lock_guard<std::mutex> guard(table.lock_);
  // Only the pointer goes. The sorted entry and used_ stay, so the slot remains reserved for the
  // same database id.
  table.slots_[slot].database.store(nullptr, std::memory_order_release);
}

VolumeDbSlots& VolumeDbSlots::Get() {
  static VolumeDbSlots slots;
  return slots;
}

const uint8_t* VolumeDbSlots::FindRecord(uint32_t id) const {
  const VolumeDatabaseContents* database = FindDatabase(id);
  const uint32_t index = id & 0xFFFF;
  if (database == nullptr || database->records == nullptr || index >= database->recordCount) return nullptr;
  return database->records + static_cast<size_t>(index) * kVolumeDbRecordSize;
}

}  // namespace qv
