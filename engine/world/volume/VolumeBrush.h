// The counted objects a volume brush manager hands out: VolumeBrush (one placed instance of a
// volume), BrushSet (the brushes spawned for one set-index key, optionally following an engine
// object), VolumeQuery (a query shape of one type with its results) and VolumeResultLink (one
// result: a CObjectLink-shaped watcher that the brush breaks when it goes away, so a result never
// points at a freed brush).
//
// Every object here is created by CZTVolumeBrushMgr with a reference count of 1 that belongs to
// the caller. The game module holds and releases them too: what it calls on them (counting,
// reading) is inline and none of them has virtual functions, so the module needs none of the
// engine's code or type information; the last Release runs the destroy function the engine gave
// at creation. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/memory/IntrusiveRing.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/volume/VolumeGeometry.h"
#include "engine/world/volume/VolumeGrid.h"

namespace qv {

class CZTVolumeBrushMgr;
class VolumeBrush;

inline constexpr int32_t kNoBrushRecord = -1;
inline constexpr uint32_t kBrushKeyDisabled = 0x80000000u;
// The type index of a brush whose type is not registered: never given to a type.
inline constexpr uint32_t kNoTypeIndex = 0x7FFF;

// One query result. The brush is null once the brush has been destroyed.
// The reference count of an object handed to the game module; the last Release calls `destroy`.
template <class T>
class TVolumeCounted {
 public:
  using DestroyFn = void (*)(T* object);

  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) destroy_(static_cast<T*>(this));
  }
  int32_t GetReferenceCount() const { return references_; }

 protected:
  explicit TVolumeCounted(DestroyFn destroy) : destroy_(destroy) {}
  ~TVolumeCounted() = default;

 private:
  DestroyFn destroy_;
  int32_t references_ = 1;
};

class VolumeResultLink final : public CObjectLink {
 public:
  VolumeBrush* GetBrush() const { return brush_; }
  // Leaves the previous brush's listeners and joins this one's (null: just leaves).
  void Retarget(VolumeBrush* brush);
  void OnBroken() override { brush_ = nullptr; }

 private:
  VolumeBrush* brush_ = nullptr;
};

// At the last Release the brush leaves its manager (and destroys its own volume and shape when it
// made them and no Clear has taken them since), breaks its result links and is freed.
class VolumeBrush : public TVolumeCounted<VolumeBrush> {
 public:
  VolumeBrush(CZTVolumeBrushMgr* manager, uintptr_t value);
  ~VolumeBrush() { listeners_.FlushListeners(); }
  VolumeBrush(const VolumeBrush&) = delete;
  VolumeBrush& operator=(const VolumeBrush&) = delete;

  // World placement = placement ∘ the volume's own placement; the inverse and the world bounds
  // (the box around the shape's vertices so placed; zero when the shape is unknown) follow.
  void SetPlacement(const Placement& placement);

  const Placement& GetWorldPlacement() const { return worldPlacement_; }
  const BrushSpaceMap& GetToBrushSpace() const { return toBrushSpace_; }
  const Vec3& GetBoundsMin() const { return boundsMin_; }
  const Vec3& GetBoundsMax() const { return boundsMax_; }
  int32_t GetRecordIndex() const { return recordIndex_; }
  uint32_t GetKey() const { return key_; }
  uint32_t GetVolumeId() const { return volumeId_; }
  uint32_t GetShapeId() const { return shapeId_; }
  uint32_t GetTypeId() const { return typeId_; }
  uint32_t GetDatabaseRecordId() const { return databaseRecordId_; }
  uintptr_t GetValue() const { return value_; }
  bool IsEnabled() const { return enabled_ != 0; }
  bool OwnsVolume() const { return ownsVolume_ != 0; }
  CZTVolumeBrushMgr* GetManager() const { return manager_; }
  bool HasListeners() const { return listeners_.HasListeners(); }

 private:
  friend class CZTVolumeBrushMgr;
  friend class VolumeResultLink;

  Placement worldPlacement_;
  BrushSpaceMap toBrushSpace_;
  Vec3 boundsMin_;
  Vec3 boundsMax_;
  CZTVolumeBrushMgr* manager_;
  int32_t recordIndex_ = kNoBrushRecord;
  uint32_t volumeId_ = 0;
  uint32_t shapeId_ = 0;
  // The creator's value; wide enough for the engine object an object-following set passes.
  uintptr_t value_;
  uint32_t key_ = 0;
  GridCells cells_;
  CVolumeGrid* grid_ = nullptr;  // the grid holding its key, null when in none
  uint32_t typeId_ = 0;
  uint32_t databaseRecordId_ = 0;
  uint8_t enabled_ = 1;
  uint8_t ownsVolume_ = 0;
  // The tables' Clear counts when it took its own volume and shape: once a Clear has removed
  // them, their ids may belong to others.
  uint32_t volumeTableClears_ = 0;
  uint32_t shapeTableClears_ = 0;
  CListenerSource listeners_;
};

struct BrushSetTag;

// At the last Release the set releases its brushes and is freed.
class BrushSet : public TVolumeCounted<BrushSet>, public ListNode<BrushSetTag> {
 public:
  BrushSet(CZTVolumeBrushMgr* manager, uint32_t database, uint32_t key);
  ~BrushSet();
  BrushSet(const BrushSet&) = delete;
  BrushSet& operator=(const BrushSet&) = delete;

  const Placement& GetPlacement() const { return placement_; }
  uint32_t GetDatabase() const { return database_; }
  uint32_t GetKey() const { return key_; }
  // Null once the followed object has been removed (the set then stays where it was).
  CEngineObject* GetFollowedObject() const { return follow_.GetTarget(); }
  const std::vector<VolumeBrush*>& GetBrushes() const { return brushes_; }

 private:
  friend class CZTVolumeBrushMgr;
  void ReleaseBrushes();

  Placement placement_;
  CZTVolumeBrushMgr* manager_;
  uint32_t database_;
  uint32_t key_;
  std::vector<VolumeBrush*> brushes_;  // one reference each
  // The object given at creation: the value of the brushes it spawns, never read through.
  CEngineObject* followed_ = nullptr;
  // Watches that object, so that a set outliving it never reads it.
  CObjectLink follow_;
};

class VolumeQuery : public TVolumeCounted<VolumeQuery> {
 public:
  VolumeQuery(CZTVolumeBrushMgr* manager, uint32_t typeId, const VolumeQueryShape& shape, uint32_t resultLimit);
  VolumeQuery(const VolumeQuery&) = delete;
  VolumeQuery& operator=(const VolumeQuery&) = delete;

  // Runs the query again through its manager; the number of results. Engine side: the game
  // module runs it through the manager's RunQuery.
  uint32_t Run();

  const VolumeQueryShape& GetShape() const { return shape_; }
  void SetShape(const VolumeQueryShape& shape) { shape_ = shape; }
  uint32_t GetTypeId() const { return typeId_; }
  uint32_t GetResultLimit() const { return resultLimit_; }
  bool IsDone() const { return done_; }
  uint32_t GetResultCount() const { return resultCount_; }
  const VolumeResultLink* GetResult(uint32_t i) const { return i < resultCount_ ? &results_[i] : nullptr; }

  // Results go into the caller's own array from the next run on (at most `capacity`, and at
  // most the result limit when there is one); null goes back to the query's own array. The
  // array must outlive the query or be replaced first.
  void SetFixedResults(VolumeResultLink* links, uint32_t capacity);
  uint32_t GetLinkCapacity() const { return linkCapacity_; }

 private:
  friend class CZTVolumeBrushMgr;
  // Room for `count` links in the query's own array (rounded up to 32); keeps the array when it
  // is large enough, so a query that runs again allocates nothing.
  void ReserveLinks(uint32_t count);
  void DetachResults();

  VolumeQueryShape shape_;
  bool done_ = false;
  uint32_t typeId_;
  CZTVolumeBrushMgr* manager_;
  uint32_t resultLimit_;
  VolumeResultLink* results_ = nullptr;
  uint32_t resultCount_ = 0;
  std::unique_ptr<VolumeResultLink[]> links_;
  uint32_t linkCapacity_ = 0;
  VolumeResultLink* fixedResults_ = nullptr;
  uint32_t fixedCapacity_ = 0;
};

}  // namespace qv
