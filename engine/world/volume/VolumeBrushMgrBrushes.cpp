// Brushes of a manager: creation and destruction, the dense record array, grid membership,
// enabling, placement, run-time volumes and shapes, and Clear.
#include <algorithm>

#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/VolumeTables.h"

namespace qv {

namespace {

// The scale a brush of the volume takes from the placement: the placement's times the volume's
// own (a volume no longer known leaves the placement's alone, as VolumeBrush::SetPlacement does).
float WorldScale(uint32_t volumeId, const Placement& placement) {
  const Volume* volume = VolumeTable::Get().Find(volumeId);
  return volume != nullptr ? placement.scale * volume->placement.scale : placement.scale;
}

}  // namespace

CZTVolumeBrushMgr::CZTVolumeBrushMgr(uint32_t clientSide) : clientSide_(clientSide) {
  // The process-wide tables are made first so they outlive the instances' exit-time Clear.
  ShapeTable::Get();
  VolumeTable::Get();
  VolumeDbSlots::Get();
}

CZTVolumeBrushMgr::~CZTVolumeBrushMgr() { Clear(); }

// Packs three fields into one word: the record index in the low 16 bits, the type index from bit
// 16 up, and kBrushKeyDisabled when the brush is off. An enabled brush of type index 3 at record 5
// gets 0x00030005. Since the index is part of the key, it must be rebuilt whenever the brush's
// record moves.
uint32_t CZTVolumeBrushMgr::MakeKey(const VolumeBrush* brush, int32_t recordIndex) {
  const VolumeType* type = FindType(brush->typeId_);
  const uint32_t typeIndex = type != nullptr ? type->index : kNoTypeIndex;
  return (brush->enabled_ != 0 ? 0u : kBrushKeyDisabled) | (typeIndex << 16) |
         (static_cast<uint32_t>(recordIndex) & 0xFFFFu);
}

// Does nothing for a brush without a record or already in a grid, so callers need not check. The
// key and bounds must be final by now, because the grid files the brush under them. grid_ is set
// only when Insert succeeds; a refused brush stays out and a later LeaveGrid skips it.
void CZTVolumeBrushMgr::EnterGrid(VolumeBrush* brush) {
  if (brush->recordIndex_ == kNoBrushRecord || brush->grid_ != nullptr) return;
  CVolumeGrid* grid = GetTypeGrid(brush->typeId_);
  if (grid == nullptr) return;
  if (grid->Insert(brush->key_, brush->boundsMin_, brush->boundsMax_, &brush->cells_)) brush->grid_ = grid;
}

// Takes the brush out using its current key and the cells Insert filled in. Call it before
// changing the key or the placement, or the removal would look for a key the grid does not hold.
void CZTVolumeBrushMgr::LeaveGrid(VolumeBrush* brush) {
  if (brush->grid_ == nullptr) return;
  brush->grid_->Remove(brush->key_, brush->cells_);
  brush->grid_ = nullptr;
}

// Copies what the exact tests read from the brush into its record. Neither the key nor the grid is
// touched, so a placement change needs LeaveGrid and EnterGrid around it.
void CZTVolumeBrushMgr::RefreshRecord(VolumeBrush* brush) {
  if (brush->recordIndex_ == kNoBrushRecord) return;
  BrushRecord& record = records_[static_cast<size_t>(brush->recordIndex_)];
  record.toBrushSpace = brush->toBrushSpace_;
  record.boundsMin = brush->boundsMin_;
  record.boundsMax = brush->boundsMax_;
  record.volumeId = brush->volumeId_;
  record.shapeId = brush->shapeId_;
  record.brush = brush;
}

// The scales are judged as a product, the rotations one by one. A placement scale of 2 on a volume
// of scale 0.5 is tested as 1.
bool CZTVolumeBrushMgr::CanPlaceBrush(const Volume& volume, const Placement& placement) {
  return IsUsableScale(placement.scale * volume.placement.scale) && IsUsableRotation(placement.rotation) &&
         IsUsableRotation(volume.placement.rotation);
}

// Checks everything that can refuse the brush before allocating, so null leaves nothing behind.
// The order at the end matters: SetPlacement comes before AddBrushRecord, which copies its
// results, and EnterGrid needs the record index and key made there.
VolumeBrush* CZTVolumeBrushMgr::CreateBrush(uint32_t volumeId, uintptr_t value, const Placement& placement,
                                            bool ownsVolume) {
  if (volumeId == 0 || records_.size() >= kMaxBrushRecords) return nullptr;
  const Volume* volume = VolumeTable::Get().Find(volumeId);
  if (volume == nullptr || !CanPlaceBrush(*volume, placement)) return nullptr;
  auto* brush = new VolumeBrush(this, value);
  brush->volumeId_ = volumeId;
  brush->typeId_ = volume->typeId;
  brush->shapeId_ = volume->shapeId;
  brush->databaseRecordId_ = volume->databaseRecordId;
  brush->ownsVolume_ = ownsVolume ? 1 : 0;
  // Remembers which filling of each table the ids belong to; DestroyBrush compares these counts
  // before removing anything.
  brush->volumeTableClears_ = VolumeTable::Get().ClearCount();
  brush->shapeTableClears_ = ShapeTable::Get().ClearCount();
  brush->SetPlacement(placement);
  AddBrushRecord(brush);
  EnterGrid(brush);
  return brush;
}

// Unhooks the brush from the record array and grid first, then drops an owned volume and shape.
// Each is removed only if its table has not been cleared since the brush was created, as the
// stored id is otherwise stale.
void CZTVolumeBrushMgr::DestroyBrush(VolumeBrush* brush) {
  RemoveBrush(brush);
  if (brush->ownsVolume_ != 0) {
    if (VolumeTable::Get().ClearCount() == brush->volumeTableClears_) DestroyVolume(brush->volumeId_);
    if (ShapeTable::Get().ClearCount() == brush->shapeTableClears_) DestroyShape(brush->shapeId_);
  }
  brush->listeners_.FlushListeners();
  delete brush;
}

// Appends at the end, so the new index is the old size. A brush that already has a record is left
// alone. The index must be set before RefreshRecord, which ignores brushes without one; entering
// the grid is left to the caller.
void CZTVolumeBrushMgr::AddBrushRecord(VolumeBrush* brush) {
  if (brush != nullptr && brush->manager_ != this) return brush->manager_->AddBrushRecord(brush);
  if (brush == nullptr || brush->recordIndex_ != kNoBrushRecord || records_.size() >= kMaxBrushRecords) return;
  const auto index = static_cast<int32_t>(records_.size());
  records_.emplace_back();
  brush->recordIndex_ = index;
  brush->key_ = MakeKey(brush, index);
  RefreshRecord(brush);
}

void CZTVolumeBrushMgr::RemoveBrush(VolumeBrush* brush) {
  if (brush != nullptr && brush->manager_ != this) return brush->manager_->RemoveBrush(brush);
  if (brush != nullptr) RemoveBrushRecord(brush->recordIndex_);
}

// Keeps the array dense by moving the last record into the gap: removing index 1 of 4 puts record
// 3 at index 1. Indices and record pointers held across this call may therefore name another brush
// or none.
bool CZTVolumeBrushMgr::RemoveBrushRecord(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= records_.size()) return false;
  VolumeBrush* brush = records_[static_cast<size_t>(index)].brush;
  LeaveGrid(brush);
  brush->recordIndex_ = kNoBrushRecord;
  // Fills the index field with ones while keeping the type and disabled bits.
  brush->key_ |= 0xFFFFu;
  const auto last = static_cast<int32_t>(records_.size() - 1);
  if (index != last) {
    VolumeBrush* moved = records_[static_cast<size_t>(last)].brush;
    // The moved brush has to leave under its old key, before the new index changes it.
    LeaveGrid(moved);
    records_[static_cast<size_t>(index)] = records_[static_cast<size_t>(last)];
    moved->recordIndex_ = index;
    moved->key_ = MakeKey(moved, index);
    EnterGrid(moved);
  }
  records_.pop_back();
  return true;
}

BrushRecord* CZTVolumeBrushMgr::GetBrushRecord(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= records_.size()) return nullptr;
  return &records_[static_cast<size_t>(index)];
}

int32_t CZTVolumeBrushMgr::GetBrushRecordIndex(const BrushRecord* record) {
  if (record == nullptr || records_.empty() || record < records_.data() || record >= records_.data() + records_.size())
    return kNoBrushRecord;
  return static_cast<int32_t>(record - records_.data());
}

// Uses up one reference of the caller's on success, even when the state is unchanged. A brush of
// another manager is forwarded whole, so the reference is still released just once.
bool CZTVolumeBrushMgr::SetBrushEnabled(VolumeBrush* brush, bool enabled) {
  if (brush == nullptr) return false;
  if (brush->manager_ != this) return brush->manager_->SetBrushEnabled(brush, enabled);
  const uint8_t value = enabled ? 1 : 0;
  if (brush->enabled_ != value) {
    // The disabled flag is part of the key, so the brush is taken out under the old key and put
    // back under the new one.
    LeaveGrid(brush);
    brush->enabled_ = value;
    brush->key_ = enabled ? brush->key_ & ~kBrushKeyDisabled : brush->key_ | kBrushKeyDisabled;
    EnterGrid(brush);
  }
  brush->Release();  // the caller's reference
  return true;
}

// An unusable scale or rotation leaves the brush exactly as it was. Otherwise it leaves the grid
// with its old cells, and the record is refreshed before it enters again with the new bounds. The
// key stays the same, since neither type nor index changes.
void CZTVolumeBrushMgr::SetBrushTransform(VolumeBrush* brush, const Placement& placement) {
  if (brush == nullptr) return;
  if (brush->manager_ != this) return brush->manager_->SetBrushTransform(brush, placement);
  if (!IsUsableScale(WorldScale(brush->volumeId_, placement)) || !IsUsableRotation(placement.rotation)) return;
  LeaveGrid(brush);
  brush->SetPlacement(placement);
  RefreshRecord(brush);
  EnterGrid(brush);
}

uint32_t CZTVolumeBrushMgr::CreateVolume(const Placement& placement, uint32_t typeId, uint32_t shapeId) {
  return CreateVolumeEx(placement, typeId, shapeId, 0, 0);
}

uint32_t CZTVolumeBrushMgr::CreateVolumeEx(const Placement& placement, uint32_t typeId, uint32_t shapeId,
                                           uint32_t key, uint32_t databaseRecordId) {
  return VolumeTable::Get().Add(placement, typeId, shapeId, key, databaseRecordId);
}

bool CZTVolumeBrushMgr::DestroyVolume(uint32_t volumeId) { return VolumeTable::Get().Remove(volumeId); }

bool CZTVolumeBrushMgr::DestroyShape(uint32_t shapeId) { return ShapeTable::Get().Remove(shapeId); }

// The box is always centred in x and z; the flag decides only y. A size of (2, 4, 6) spans -1 to 1
// in x and -3 to 3 in z, with y from 0 to 4, or -2 to 2 when centred. The brush owns the volume
// and shape made here; if it cannot be created, both are destroyed and the output stays null.
void CZTVolumeBrushMgr::CreateBoxBrush(VolumeBrush** brush, uintptr_t value, const Vec3& size,
                                       const Placement& placement, uint32_t typeId, bool centred) {
  if (brush == nullptr) return;
  *brush = nullptr;
  const Vec3 half = 0.5f * size;
  const Vec3 min{-half.x, centred ? -half.y : 0.0f, -half.z};
  const Vec3 max{half.x, centred ? half.y : size.y, half.z};
  const uint32_t shapeId = ShapeTable::Get().AddBox(min, max);
  const uint32_t volumeId = CreateVolume(Placement{}, typeId, shapeId);
  *brush = CreateBrush(volumeId, value, placement, true);
  if (*brush == nullptr) {
    DestroyVolume(volumeId);
    DestroyShape(shapeId);
  }
}

const uint8_t* CZTVolumeBrushMgr::GetBrushDbRecord(VolumeBrush* brush) {
  return brush != nullptr ? VolumeDbSlots::Get().FindRecord(brush->databaseRecordId_) : nullptr;
}

const uint8_t* CZTVolumeBrushMgr::GetResultDbRecord(const VolumeResultLink* result) {
  return result != nullptr ? GetBrushDbRecord(result->GetBrush()) : nullptr;
}

// The output is reset first, so an unknown shape yields an empty geometry rather than old
// contents.
void CZTVolumeBrushMgr::GetShapeGeometry(uint32_t shapeId, ShapeGeometry* geometry) {
  if (geometry == nullptr) return;
  *geometry = ShapeGeometry{};
  const ConvexShape* shape = ShapeTable::Get().Find(shapeId);
  if (shape == nullptr) return;
  *geometry = ShapeGeometry{shape->planeCount, shape->planes, shape->faceVertexCounts, shape->vertices};
}

void CZTVolumeBrushMgr::GetRecordShapeGeometry(const BrushRecord* record, ShapeGeometry* geometry) {
  if (record == nullptr) {
    if (geometry != nullptr) *geometry = ShapeGeometry{};
    return;
  }
  GetShapeGeometry(record->shapeId, geometry);
}

void CZTVolumeBrushMgr::DrawBrush(VolumeBrush* brush) {
  if (brush == nullptr) return;
  const ConvexShape* shape = ShapeTable::Get().Find(brush->shapeId_);
  if (shape == nullptr) return;
  uint32_t colour = kUnknownTypeColour;
  GetVolumeTypeColor(&colour, brush->typeId_);
  DrawBrushShape(*shape, *brush, colour);
}

// Sets let go of their brushes while records, grids and tables still exist. Brushes held elsewhere
// survive without a record. The shape and volume tables are process-wide, so this empties them for
// the other managers too.
void CZTVolumeBrushMgr::Clear() {
  // Sets stay valid for whoever holds them, just empty.
  while (BrushSet* set = sets_.First()) {
    set->ReleaseBrushes();
    IntrusiveList<BrushSet, BrushSetTag>::Remove(*set);
  }
  for (BrushRecord& record : records_) {
    VolumeBrush* brush = record.brush;
    // Just forgotten rather than removed, because the grids themselves are dropped below.
    brush->grid_ = nullptr;
    brush->recordIndex_ = kNoBrushRecord;
    brush->key_ |= 0xFFFFu;
  }
  records_.clear();
  ShapeTable::Get().Clear();
  VolumeTable::Get().Clear();
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& type : types_) {
    // Only a type with its own grid deletes it here; the shared one is released once, after the
    // loop.
    if (type->gridMode == kVolumeGridOwn) delete type->grid;
  }
  types_.clear();
  typesRegistered_ = 0;
  sharedGrid_.reset();
}

}  // namespace qv
