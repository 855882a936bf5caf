// The volume database resource ("ObjRes.VolumeDB"): a world's volume types, convex shapes, placed
// volumes, brush-set entries and per-volume property records, loaded from a "VOLM" sub-resource of
// its object resource and published into the process-wide volume tables and both sides' volume
// brush managers.
//
// Contract
// - RegisterVolumeDBType registers the type with finalisation queue 0 (kFinalizeQueueMain); the
//   engine client does so at its start-up and removes it at exit, and a server running without a
//   client registers it itself (ServerResourceTypes).
// - CVolumeDB::Load (resource loader thread) reads the file, registers its volume types with the
//   client's and then the server's manager, and builds the shapes, volumes and set entries in one
//   allocation. It always answers an object: a refused file or a failed allocation gives an empty
//   database, which finalises without effect. A property database that cannot be read leaves the
//   volumes without records.
// - Finalize (main thread, with the object resource's name) publishes the database: one slot per
//   table under the header's database id (a reload of the same id gets the same slots), volume,
//   shape and record ids made global, link numbers moved above those of every database finalised
//   before, the set entries added to both managers' set indexes and the database's own brush set
//   spawned on each side. When no slot is left for the database id (256 ids are taken), a line is
//   logged and nothing is published.
// - Unpublish (main thread; run by the destructor) takes all of that back. A slot is cleared only
//   while it still shows this database, so a newer database of the same id keeps its slot.
// - Property records: a volume names a record of the property database's "VolumeDB" category by
//   index. An index at or past the category's record count (or any index when the database has no
//   such category) gives the volume no record (record id 0), so an id never resolves to a record
//   of another database.
// - Link numbers: with M the highest link number of the database and C the .Server manager's link
//   counter, a non-zero link number L becomes C + L and the counter becomes 2C + M. When C + M
//   would not fit in 32 bits the numbering starts again from 0 (base 0); when 2C + M would not
//   fit the counter is reset to 0. The game module gives the numbers their meaning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/VolumeTables.h"
#include "engine/world/volume/db/VolumeDbFile.h"

namespace qv {

class IStreamIn;
struct CDatabase;
struct CDatabaseCategory;

inline constexpr const char* kVolumeDbRecordCategoryName = "VolumeDB";

class CVolumeDB {
 public:
  // Never null: an empty database when the file is refused or memory is short.
  static CVolumeDB* Load(IStreamIn& stream);

  ~CVolumeDB();
  CVolumeDB(const CVolumeDB&) = delete;
  CVolumeDB& operator=(const CVolumeDB&) = delete;

  // See the contract. A second call does nothing, also after Unpublish (a database publishes once).
  void Finalize(const char* objResName);
  void Unpublish();

  bool IsEmpty() const { return block_ == nullptr; }
  bool IsFinalised() const { return finalised_; }
  // The block, this object and the property database.
  uint64_t GetByteSize() const;

  const VolumeDbHeader& GetHeader() const { return header_; }
  uint32_t GetDatabaseId() const { return header_.databaseId; }
  uint32_t GetNameHash() const { return nameHash_; }

  const ConvexShape* GetShapes() const { return shapes_; }
  uint32_t GetShapeCount() const { return contents_.shapeCount; }
  const Volume* GetVolumes() const { return volumes_; }
  uint32_t GetVolumeCount() const { return contents_.volumeCount; }
  const SetIndexEntry* GetSetEntries() const { return setEntries_; }
  uint32_t GetSetEntryCount() const { return setEntryCount_; }
  // As stored until finalisation, then with the link base added.
  uint32_t GetHighestLinkNumber() const { return highestLinkNumber_; }
  const CDatabase* GetPropertyDatabase() const { return propertyDatabase_; }
  const CDatabaseCategory* GetRecordCategory() const { return category_; }

  // Set at finalisation (0 / null while unpublished).
  uint32_t GetShapeHandle() const { return shapeHandle_; }
  uint32_t GetVolumeHandle() const { return volumeHandle_; }
  uint32_t GetRecordHandle() const { return recordHandle_; }
  uint32_t GetLinkBase() const { return linkBase_; }
  BrushSet* GetServerBrushSet() const { return serverSet_; }
  BrushSet* GetClientBrushSet() const { return clientSet_; }

 private:
  CVolumeDB() = default;
  bool Build(const VolumeDbFile& file);
  void ReadPropertyDatabase(IStreamIn& stream);
  void TakeLinkNumbers();
  bool TakeSlots();
  void ClearSlots();

  VolumeDbHeader header_;
  uint32_t nameHash_ = 0;

  std::byte* block_ = nullptr;
  size_t blockSize_ = 0;
  Plane* planes_ = nullptr;
  ConvexShape* shapes_ = nullptr;
  Volume* volumes_ = nullptr;
  SetIndexEntry* setEntries_ = nullptr;
  uint32_t* typeIds_ = nullptr;  // the 4-byte slot per type: its id
  Vec3* vertices_ = nullptr;
  uint32_t* faceCounts_ = nullptr;
  uint32_t setEntryCount_ = 0;
  uint32_t highestLinkNumber_ = 0;

  CDatabase* propertyDatabase_ = nullptr;
  const CDatabaseCategory* category_ = nullptr;
  VolumeDatabaseContents contents_;  // what the slots point at while published

  uint32_t shapeHandle_ = 0;
  uint32_t volumeHandle_ = 0;
  uint32_t recordHandle_ = 0;
  uint32_t linkBase_ = 0;
  BrushSet* serverSet_ = nullptr;
  BrushSet* clientSet_ = nullptr;
  bool finalised_ = false;
  bool idsMadeGlobal_ = false;
};

// The "ObjRes.VolumeDB" resource type; each answers the type registry's answer.
bool RegisterVolumeDBType();
bool UnregisterVolumeDBType();

}  // namespace qv
