// The process-wide tables behind every volume brush manager: convex shapes (ShapeTable), volumes
// (VolumeTable) and the 24-byte records of loaded volume databases (VolumeDbSlots).
//
// Each table answers two kinds of id (VolumeGeometry.h): run-time entries (ids 1 .. 0xFFFF, made
// by the managers) and entries of loaded volume databases, which publish themselves into one
// database slot per table:
//
//   VolumeDatabaseContents contents{shapes, shapeCount, volumes, volumeCount, records, recordCount};
//   uint32_t shapeHandle = RegisterDatabaseSlot(ShapeTable::Get().Slots(), databaseId, &contents);
//   uint32_t volumeHandle = RegisterDatabaseSlot(VolumeTable::Get().Slots(), databaseId, &contents);
//   uint32_t recordHandle = RegisterDatabaseSlot(VolumeDbSlots::Get(), databaseId, &contents);
//   // ids are then handle + index; on unload: ClearDatabaseSlot(table, handle) for each.
//
// A handle is (slot + 1) × 65536 and 0 when all 256 slots are taken by other database ids (a line
// is logged; nothing is published). A database id keeps its slot for the life of the process, so
// a reload gets the same handle. Counts above 65535 are never reached through an id.
//
// Clear (run by any manager's Clear) removes every run-time entry of a table, whichever manager
// made it: ids held elsewhere then simply stop resolving (Find answers null).
//
// Threads: slot registration, slot clearing and run-time additions and removals take the table's
// lock; Find reads the slot pointers atomically and the run-time entries without a lock, so
// run-time entries are changed and found on the main thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/world/volume/VolumeGeometry.h"

namespace qv {

inline constexpr uint32_t kDatabaseSlotCount = 256;
inline constexpr uint32_t kVolumeDbRecordSize = 24;
inline constexpr uint32_t kMaxRunTimeId = 0xFFFF;

// What a loaded volume database exposes to the tables. Shapes point into the database's storage
// (owned 0). The database keeps it alive while it is published.
struct VolumeDatabaseContents {
  const ConvexShape* shapes = nullptr;
  uint32_t shapeCount = 0;
  const Volume* volumes = nullptr;
  uint32_t volumeCount = 0;
  const uint8_t* records = nullptr;  // recordCount × kVolumeDbRecordSize bytes
  uint32_t recordCount = 0;
};

// 256 slots {database id, database}, a sorted array of {database id, slot}, the slots in use and
// a lock.
class DatabaseSlotTable {
 public:
  DatabaseSlotTable() = default;
  DatabaseSlotTable(const DatabaseSlotTable&) = delete;
  DatabaseSlotTable& operator=(const DatabaseSlotTable&) = delete;

  // The database of the slot an id ≥ 0x10000 names; null for smaller ids, slots ≥ 256 and empty
  // slots. The caller checks the index against the database's counts.
  const VolumeDatabaseContents* FindDatabase(uint32_t id) const;
  uint32_t SlotsInUse() const;

 private:
  friend uint32_t RegisterDatabaseSlot(DatabaseSlotTable&, uint32_t, const VolumeDatabaseContents*);
  friend void ClearDatabaseSlot(DatabaseSlotTable&, uint32_t);

  struct Slot {
    uint32_t databaseId = 0;
    std::atomic<const VolumeDatabaseContents*> database{nullptr};
  };
  std::array<Slot, kDatabaseSlotCount> slots_;
  std::array<std::pair<uint32_t, uint32_t>, kDatabaseSlotCount> sorted_{};  // {database id, slot}
  uint32_t used_ = 0;
  mutable std::mutex lock_;
};

// Puts the database into the slot of its id (a new id takes the next free slot) and answers
// (slot + 1) × 65536; 0, logged, when no slot is left.
uint32_t RegisterDatabaseSlot(DatabaseSlotTable& table, uint32_t databaseId, const VolumeDatabaseContents* database);
// Clears the database pointer of the slot a handle names; the slot stays reserved for its id.
void ClearDatabaseSlot(DatabaseSlotTable& table, uint32_t handle);

class ShapeTable {
 public:
  static ShapeTable& Get();

  // A run-time box shape: min and max per axis; 6 inward planes (+x, +y, +z through the min
  // corner, -x, -y, -z through the max corner), 6 faces of two triangles each. 0 when the
  // run-time ids are used up.
  uint32_t AddBox(const Vec3& a, const Vec3& b);
  bool Remove(uint32_t id);
  const ConvexShape* Find(uint32_t id) const;
  void Clear();
  size_t RunTimeCount() const { return shapes_.size(); }
  // How many times Clear has run: an owner of a run-time id that saw it change no longer owns it.
  uint32_t ClearCount() const { return clears_; }

  DatabaseSlotTable& Slots() { return slots_; }

 private:
  struct OwnedShape;
  std::vector<std::unique_ptr<OwnedShape>> shapes_;  // ascending id
  uint32_t nextId_ = 1;
  uint32_t clears_ = 0;
  DatabaseSlotTable slots_;
  std::mutex lock_;
};

class VolumeTable {
 public:
  static VolumeTable& Get();

  // 0 for shape id 0, a scale IsUsableScale or a rotation IsUsableRotation refuses (or when the
  // run-time ids are used up);
  // otherwise a run-time volume. A
  // non-zero key is remembered with the volume in the key list.
  uint32_t Add(const Placement& placement, uint32_t typeId, uint32_t shapeId, uint32_t key,
               uint32_t databaseRecordId);
  bool Remove(uint32_t id);
  const Volume* Find(uint32_t id) const;
  // Every run-time volume and the key list.
  void Clear();
  size_t RunTimeCount() const { return volumes_.size(); }
  // How many times Clear has run: an owner of a run-time id that saw it change no longer owns it.
  uint32_t ClearCount() const { return clears_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& KeyList() const { return keys_; }  // {key, volume id}

  DatabaseSlotTable& Slots() { return slots_; }

 private:
  std::vector<std::unique_ptr<Volume>> volumes_;  // ascending id
  std::vector<std::pair<uint32_t, uint32_t>> keys_;
  uint32_t nextId_ = 1;
  uint32_t clears_ = 0;
  DatabaseSlotTable slots_;
  std::mutex lock_;
};

// The database-record slots: a volume's database record id names a 24-byte record.
class VolumeDbSlots : public DatabaseSlotTable {
 public:
  static VolumeDbSlots& Get();
  // The record, null for ids below 0x10000 or ids that name nothing.
  const uint8_t* FindRecord(uint32_t id) const;
};

}  // namespace qv
