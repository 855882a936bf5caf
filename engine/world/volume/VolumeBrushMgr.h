// Volume brushes: typed convex volumes placed in the world (trigger zones, sound zones, areas with
// game rules), kept apart from engine objects. The game module asks which brushes of a type a
// point, box, sphere or vertical cylinder touches; the answer comes from per-type grids
// (VolumeGrid.h). Brushes come from volume databases as brush sets spawned by a key (optionally
// following an engine object) or are made at run time as boxes.
//
// Who calls it
// - Three static CZTVolumeBrushMgr instances are registered: "IVolumeBrushMgr.Default" (for the
//   game module), ".Server" (client-side switch 0) and ".Client". The engine client and server hand
//   out theirs through slot 8 of their engine interfaces.
// - The volume-database resource registers its types (AddVolumeTypesFiltered), adds and removes
//   its set-index entries, spawns and destroys its own brush sets and publishes its contents into
//   the process-wide tables (VolumeTables.h); it takes its link-number base from the .Server
//   instance's link counter.
//
// Threads
// - AddVolumeTypesFiltered runs on the resource loader thread: it takes the manager's lock, and
//   creates the shared grid under it. Every type lookup takes the same lock.
// - Everything else (brushes, sets, records, grids, queries, Clear) runs on the main thread.
//
// Clear (also run at exit) releases the brushes of every brush set (the sets stay valid, empty,
// for whoever holds them), detaches every brush from its record and grid, frees the types with
// their grids, and removes every run-time entry of the process-wide shape and volume tables:
// this affects all three instances. Run-time ids held elsewhere then stop resolving (unknown
// shape: no hit; unknown volume: no brush), which is safe. No pointer to a type, a type's name, a
// grid or a record may be kept across a Clear.
//
// Scales and rotations: a brush is never placed with a world scale that is not a finite number
// above 0 (it would have no inside, and no query could find it), nor with a rotation that has no
// length (IsUsableRotation); other rotations turn as their unit quaternions. CreateBoxBrush and
// CreateBrush answer null for one, CreateVolume 0, and SetBrushTransform and SetBrushSetTransform
// leave the brush or the set as it was. SetBrushSetTransform checks the world scale of every
// volume the set has placed before it lets go of any brush: a placement that one of them cannot
// take (its scale times the volume's beyond the float range, or below the smallest float) is
// refused whole with a console warning, so a set never loses some of its brushes to it. Volumes
// the set could not place where it was (no placement places one without a scale or a rotation)
// do not hold it there.
//
// References: objects handed out carry one reference for the caller. SetBrushEnabled and
// SetBrushSetEnabled consume the caller's reference to the brush or set they are given.
//
// A brush given to an instance other than the one that made it (the game module holds both
// sides') is handled by its own manager: record indexes are never read across instances.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/world/volume/VolumeBrush.h"
#include "engine/world/volume/VolumeGeometry.h"
#include "engine/world/volume/VolumeGrid.h"

namespace qv {

class CEngineObject;

inline constexpr uint32_t kVolumeGridShared = 0;
inline constexpr uint32_t kVolumeGridOwn = 1;
inline constexpr uint32_t kVolumeGridNone = 2;
// Key bits 16-30 hold the type index.
inline constexpr uint32_t kMaxVolumeTypes = 32767;
// Key bits 0-15 hold the record index.
inline constexpr uint32_t kMaxBrushRecords = 0xFFFF;
inline constexpr uint32_t kUnknownTypeColour = 0xFFFFFFFFu;
inline constexpr const char* kUnknownVolumeTypeName = "*Unknown Volume Type*";
inline constexpr uint32_t kTypeNameLength = 32;

struct VolumeType {
  uint32_t id = 0;
  uint32_t gridMode = kVolumeGridNone;
  uint32_t colour = 0;
  CVolumeGrid* grid = nullptr;
  char name[kTypeNameLength] = {};
  uint32_t index = 0;  // types registered before it
};

// An entry of the list AddVolumeTypes takes.
struct VolumeTypeListEntry {
  uint32_t id = 0;
  uint32_t gridMode = 0;
  char name[kTypeNameLength] = {};
  uint32_t value = 0;
};

// A volume database's 72-byte type record: flags bit 1 client side, bit 0 server side, bit 2 own
// grid (else the shared grid).
struct VolumeTypeRecord {
  uint32_t id = 0;
  uint32_t flags = 0;
  char name[kTypeNameLength] = {};
  uint8_t unused[32] = {};
};
static_assert(sizeof(VolumeTypeRecord) == 72);

// A set-index entry: the volumes a key spawns from one database. Ordered by (key, database).
struct SetIndexEntry {
  uint32_t key = 0;
  uint32_t database = 0;
  uint32_t volumeCount = 0;
  const Volume* firstVolume = nullptr;
};

class IVolumeBrushMgr : public IBaseInterface {
 public:
  // Operations in slot order (after the destructor and GetClassName).
  virtual void SetClientSide(uint32_t clientSide) = 0;
  virtual void AddVolumeTypes(const VolumeTypeListEntry* entries, uint32_t count) = 0;
  virtual void Clear() = 0;
  virtual bool DestroyShape(uint32_t shapeId) = 0;
  virtual void SetBrushSetEnabled(BrushSet* set, bool enabled) = 0;
  virtual bool SetBrushEnabled(VolumeBrush* brush, bool enabled) = 0;
  virtual void SpawnBrushes(std::vector<VolumeBrush*>* brushes, uint32_t database, uintptr_t value, uint32_t key,
                            const Placement& placement) = 0;
  virtual void CreateBrushSet(BrushSet** set, uint32_t database, uint32_t key) = 0;
  virtual void CreateObjectBrushSet(BrushSet** set, uint32_t database, CEngineObject* object) = 0;
  virtual void UpdateBrushSetFromObject(BrushSet* set) = 0;
  virtual void SetBrushSetTransform(BrushSet* set, const Placement& placement) = 0;
  virtual uint32_t CreateVolume(const Placement& placement, uint32_t typeId, uint32_t shapeId) = 0;
  virtual bool DestroyVolume(uint32_t volumeId) = 0;
  virtual void RegisterVolumeType(const char* name) = 0;
  virtual VolumeQuery** QueryPoint(VolumeQuery** query, uint32_t typeId, const VolumeQueryShape& shape) = 0;
  virtual void CreateQuery(VolumeQuery** query, uint32_t typeId, const VolumeQueryShape& shape,
                           uint32_t resultLimit) = 0;
  virtual uint32_t RunQuery(VolumeQuery* query) = 0;
  virtual bool TestBrush(VolumeBrush* brush, const VolumeQuery* query) = 0;
  virtual bool AllBrushesTouch(BrushSet* set, const VolumeQuery* query) = 0;
  virtual bool AnyBrushTouches(BrushSet* set, const VolumeQuery* query) = 0;
  virtual uint32_t CountBrushesTouching(BrushSet* set, const VolumeQuery* query, bool expected) = 0;
  virtual void CreateBoxBrush(VolumeBrush** brush, uintptr_t value, const Vec3& size, const Placement& placement,
                              uint32_t typeId, bool centred) = 0;
  virtual const uint8_t* GetBrushDbRecord(VolumeBrush* brush) = 0;
  virtual const uint8_t* GetResultDbRecord(const VolumeResultLink* result) = 0;
  virtual void GetShapeGeometry(uint32_t shapeId, ShapeGeometry* geometry) = 0;
  virtual void GetVolumeTypeColor(uint32_t* colour, uint32_t typeId) = 0;
  virtual const char* GetVolumeTypeName(uint32_t typeId) = 0;
  virtual uint32_t GetVolumeTypeCount() = 0;
  virtual uint32_t GetVolumeTypeIdAt(uint32_t index) = 0;
  virtual const VolumeType* GetVolumeTypeAt(uint32_t index) = 0;
  virtual int32_t GetVolumeTypeIndex(uint32_t typeId) = 0;
  virtual void DrawBrush(VolumeBrush* brush) = 0;
  virtual void SetBrushTransform(VolumeBrush* brush, const Placement& placement) = 0;
  virtual void RemoveBrush(VolumeBrush* brush) = 0;
  virtual void AddBrushRecord(VolumeBrush* brush) = 0;
  virtual uint32_t CreateVolumeEx(const Placement& placement, uint32_t typeId, uint32_t shapeId, uint32_t key,
                                  uint32_t databaseRecordId) = 0;
  virtual void GetRecordShapeGeometry(const BrushRecord* record, ShapeGeometry* geometry) = 0;
  virtual BrushRecord* GetBrushRecord(int32_t index) = 0;
  virtual int32_t GetBrushRecordIndex(const BrushRecord* record) = 0;
  virtual bool RemoveBrushRecord(int32_t index) = 0;
};

class CZTVolumeBrushMgr final : public IVolumeBrushMgr {
 public:
  // clientSide: non-zero reads followed objects through "IEngineClient.Default", zero through
  // "IEngineServer.Default".
  explicit CZTVolumeBrushMgr(uint32_t clientSide = 1);
  ~CZTVolumeBrushMgr() override;
  CZTVolumeBrushMgr(const CZTVolumeBrushMgr&) = delete;
  CZTVolumeBrushMgr& operator=(const CZTVolumeBrushMgr&) = delete;

  const char* GetClassName() const override { return "CZTVolumeBrushMgr"; }
  void SetClientSide(uint32_t clientSide) override { clientSide_ = clientSide; }
  void AddVolumeTypes(const VolumeTypeListEntry* entries, uint32_t count) override;
  void Clear() override;
  bool DestroyShape(uint32_t shapeId) override;
  void SetBrushSetEnabled(BrushSet* set, bool enabled) override;
  bool SetBrushEnabled(VolumeBrush* brush, bool enabled) override;
  void SpawnBrushes(std::vector<VolumeBrush*>* brushes, uint32_t database, uintptr_t value, uint32_t key,
                    const Placement& placement) override;
  void CreateBrushSet(BrushSet** set, uint32_t database, uint32_t key) override;
  void CreateObjectBrushSet(BrushSet** set, uint32_t database, CEngineObject* object) override;
  void UpdateBrushSetFromObject(BrushSet* set) override;
  void SetBrushSetTransform(BrushSet* set, const Placement& placement) override;
  uint32_t CreateVolume(const Placement& placement, uint32_t typeId, uint32_t shapeId) override;
  bool DestroyVolume(uint32_t volumeId) override;
  void RegisterVolumeType(const char* name) override;
  VolumeQuery** QueryPoint(VolumeQuery** query, uint32_t typeId, const VolumeQueryShape& shape) override;
  void CreateQuery(VolumeQuery** query, uint32_t typeId, const VolumeQueryShape& shape, uint32_t resultLimit) override;
  uint32_t RunQuery(VolumeQuery* query) override;
  bool TestBrush(VolumeBrush* brush, const VolumeQuery* query) override;
  bool AllBrushesTouch(BrushSet* set, const VolumeQuery* query) override;
  bool AnyBrushTouches(BrushSet* set, const VolumeQuery* query) override;
  uint32_t CountBrushesTouching(BrushSet* set, const VolumeQuery* query, bool expected) override;
  void CreateBoxBrush(VolumeBrush** brush, uintptr_t value, const Vec3& size, const Placement& placement,
                      uint32_t typeId, bool centred) override;
  const uint8_t* GetBrushDbRecord(VolumeBrush* brush) override;
  const uint8_t* GetResultDbRecord(const VolumeResultLink* result) override;
  void GetShapeGeometry(uint32_t shapeId, ShapeGeometry* geometry) override;
  void GetVolumeTypeColor(uint32_t* colour, uint32_t typeId) override;
  const char* GetVolumeTypeName(uint32_t typeId) override;
  uint32_t GetVolumeTypeCount() override;
  uint32_t GetVolumeTypeIdAt(uint32_t index) override;
  const VolumeType* GetVolumeTypeAt(uint32_t index) override;
  int32_t GetVolumeTypeIndex(uint32_t typeId) override;
  void DrawBrush(VolumeBrush* brush) override;
  void SetBrushTransform(VolumeBrush* brush, const Placement& placement) override;
  void RemoveBrush(VolumeBrush* brush) override;
  void AddBrushRecord(VolumeBrush* brush) override;
  uint32_t CreateVolumeEx(const Placement& placement, uint32_t typeId, uint32_t shapeId, uint32_t key,
                          uint32_t databaseRecordId) override;
  void GetRecordShapeGeometry(const BrushRecord* record, ShapeGeometry* geometry) override;
  BrushRecord* GetBrushRecord(int32_t index) override;
  int32_t GetBrushRecordIndex(const BrushRecord* record) override;
  bool RemoveBrushRecord(int32_t index) override;

  // ---- Not in the interface table ----

  // A brush of the volume (reference count 1, enabled), placed, given a record and entered into
  // its type's grid; null for volume id 0, an unknown volume, a world scale (the placement's times
  // the volume's) that IsUsableScale refuses, a rotation IsUsableRotation refuses (the placement's
  // or the volume's), or when 0xFFFF records exist.
  VolumeBrush* CreateBrush(uint32_t volumeId, uintptr_t value, const Placement& placement, bool ownsVolume);
  // Whether CreateBrush places a brush of the volume at the placement as far as scales and
  // rotations go (the world scale, the placement's and the volume's rotations).
  static bool CanPlaceBrush(const Volume& volume, const Placement& placement);
  // Registers a database's type records: grid mode from the flags when they hold this side's bit
  // (2 client, 1 server), else no grid. Loader thread.
  void AddVolumeTypesFiltered(const VolumeTypeRecord* records, uint32_t count);
  // Releases every brush of the set, then the caller's reference to the set.
  void DestroyBrushSetBrushes(BrushSet* set);
  // Sorted union / difference of the set index with a database's entries (by key, then database).
  // An added entry replaces an equal one already listed; removal takes only the entries given
  // (same volumes), so the entries of a newer version of a database outlive the older's removal.
  void AddSetIndexEntries(const SetIndexEntry* entries, uint32_t count);
  void RemoveSetIndexEntries(const SetIndexEntry* entries, uint32_t count);
  const std::vector<SetIndexEntry>& GetSetIndex() const { return setIndex_; }

  // The counter from which volume databases take their link-number bases (the .Server
  // instance's is the one they use).
  uint32_t GetLinkCounter() const { return linkCounter_; }
  void SetLinkCounter(uint32_t counter) { linkCounter_ = counter; }

  uint32_t GetClientSide() const { return clientSide_; }
  uint32_t GetBrushRecordCount() const { return static_cast<uint32_t>(records_.size()); }
  // The grid a type's brushes go into (null for none or an unknown type).
  CVolumeGrid* GetTypeGrid(uint32_t typeId);

  // Called by the counted objects.
  void DestroyBrush(VolumeBrush* brush);
  uint32_t RunVolumeQuery(VolumeQuery& query);

 private:
  // Lookups under the lock; the records they answer live until Clear.
  VolumeType* FindType(uint32_t typeId);
  VolumeType* FindTypeLocked(uint32_t typeId) const;
  // Adds a type under the lock already taken; null when refused (known id or too many types).
  VolumeType* AddTypeLocked(uint32_t id, uint32_t gridMode, uint32_t colour, const char* name, size_t nameLength);
  CVolumeGrid* SharedGridLocked();

  void EnterGrid(VolumeBrush* brush);
  void LeaveGrid(VolumeBrush* brush);
  void RefreshRecord(VolumeBrush* brush);
  uint32_t MakeKey(const VolumeBrush* brush, int32_t recordIndex);
  bool ReadObject(CEngineObject* object, uint32_t* key, Placement* placement);
  // The set-index entry listing the volumes (key, database) spawns; null for none.
  const SetIndexEntry* FindSetIndexEntry(uint32_t database, uint32_t key) const;

  mutable std::mutex lock_;
  std::unique_ptr<CVolumeGrid> sharedGrid_;
  std::vector<std::unique_ptr<VolumeType>> types_;  // ascending id
  std::vector<BrushRecord> records_;
  std::vector<SetIndexEntry> setIndex_;
  IntrusiveList<BrushSet, BrushSetTag> sets_;
  uint32_t clientSide_ = 1;
  uint32_t linkCounter_ = 0;
  uint32_t typesRegistered_ = 0;
};

// The three registered instances.
CZTVolumeBrushMgr& GetDefaultVolumeBrushMgr();
CZTVolumeBrushMgr& GetServerVolumeBrushMgr();
CZTVolumeBrushMgr& GetClientVolumeBrushMgr();

// Outlines every face of the shape (at most its first 64 vertices each) through the brush's world
// placement into the debug line batch.
void DrawBrushShape(const ConvexShape& shape, const VolumeBrush& brush, uint32_t colour);

}  // namespace qv
