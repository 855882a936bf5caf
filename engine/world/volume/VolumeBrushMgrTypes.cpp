// The volume types of a manager: registration by name, from type lists and from database records,
// and the lookups. Every access to the type list takes the manager's lock.
#include <algorithm>
#include <cstring>

#include "engine/core/string/NameHash.h"
#include "engine/world/volume/VolumeBrushMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The colour of types from AddVolumeTypes; the other two ways of registering derive theirs from
// the id through HashColour.
constexpr uint32_t kPlainTypeColour = 0x80808080u;

// Bytes {blue 0x80, green hash bits 16-23, red hash bits 0-7, alpha 0x80}.
uint32_t HashColour(uint32_t hash) {
  // For hash 0x12345678 the low byte 0x78 becomes red and 0x34 green, giving 0x80783480.
  return 0x80000000u | ((hash & 0xFFu) << 16) | (((hash >> 16) & 0xFFu) << 8) | 0x80u;
}

size_t BoundedLength(const char* text, size_t limit) {
  // The limit is tested before the character is read, so text with no terminator is read no
  // further than `limit`.
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

}  // namespace

// For callers that already hold lock_: the mutex is not recursive, so calling FindType from under
// it would lock it twice.
VolumeType* CZTVolumeBrushMgr::FindTypeLocked(uint32_t typeId) const {
  auto at = std::lower_bound(types_.begin(), types_.end(), typeId,
                             [](const std::unique_ptr<VolumeType>& type, uint32_t id) { return type->id < id; });
  // lower_bound stops at the first id not below the wanted one, which may be a different type or
  // the end.
  return at != types_.end() && (*at)->id == typeId ? at->get() : nullptr;
}

VolumeType* CZTVolumeBrushMgr::FindType(uint32_t typeId) {
  std::lock_guard<std::mutex> guard(lock_);
  return FindTypeLocked(typeId);
}

// Made on first use and then handed to every shared type; the caller's lock keeps two threads from
// each making one.
CVolumeGrid* CZTVolumeBrushMgr::SharedGridLocked() {
  if (sharedGrid_ == nullptr) sharedGrid_ = std::make_unique<CVolumeGrid>(kVolumeGridCellSize);
  return sharedGrid_.get();
}

// The one place where types are made. The first registration of an id wins: a duplicate answers
// null, leaves the existing type as it was and uses up no index.
VolumeType* CZTVolumeBrushMgr::AddTypeLocked(uint32_t id, uint32_t gridMode, uint32_t colour, const char* name,
                                             size_t nameLength) {
  if (FindTypeLocked(id) != nullptr) return nullptr;
  if (typesRegistered_ >= kMaxVolumeTypes) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Volume type %08x refused: a brush key holds at most %u types\n", id,
                                 kMaxVolumeTypes);
    return nullptr;
  }
  auto type = std::make_unique<VolumeType>();
  type->id = id;
  // A mode above kVolumeGridNone is stored as kVolumeGridNone, so the type gets no grid here.
  type->gridMode = gridMode <= kVolumeGridNone ? gridMode : kVolumeGridNone;
  type->colour = colour;
  // One byte is kept for the terminator, so a longer name is cut to kTypeNameLength - 1
  // characters.
  const size_t length = std::min<size_t>(nameLength, kTypeNameLength - 1);
  if (name != nullptr) std::memcpy(type->name, name, length);
  type->name[length] = '\0';
  // The index follows registration order, while the position in types_ follows the id: registering
  // id 9 and then id 4 into an empty list gives them indexes 0 and 1 but positions 1 and 0.
  type->index = typesRegistered_++;
  if (type->gridMode == kVolumeGridShared) type->grid = SharedGridLocked();
  if (type->gridMode == kVolumeGridOwn) type->grid = new CVolumeGrid(kVolumeGridCellSize);
  // Inserting at the lower bound keeps types_ ascending by id, which the binary search in
  // FindTypeLocked depends on.
  auto at = std::lower_bound(types_.begin(), types_.end(), id,
                             [](const std::unique_ptr<VolumeType>& t, uint32_t wanted) { return t->id < wanted; });
  return types_.insert(at, std::move(type))->get();
}

void CZTVolumeBrushMgr::RegisterVolumeType(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  // Hashed before the lock is taken, since it touches no shared state; the id also supplies the
  // colour.
  const uint32_t id = ComputeNameHash(name, 0);
  std::lock_guard<std::mutex> guard(lock_);
  AddTypeLocked(id, kVolumeGridOwn, HashColour(id), name, std::strlen(name));
}

void CZTVolumeBrushMgr::AddVolumeTypes(const VolumeTypeListEntry* entries, uint32_t count) {
  if (entries == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  for (uint32_t i = 0; i < count; ++i) {
    const VolumeTypeListEntry& entry = entries[i];
    if (entry.id == 0) continue;
    AddTypeLocked(entry.id, entry.gridMode, kPlainTypeColour, entry.name, BoundedLength(entry.name, kTypeNameLength));
  }
}

void CZTVolumeBrushMgr::AddVolumeTypesFiltered(const VolumeTypeRecord* records, uint32_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  // Made here, under the lock, because this runs on the loader thread while the main thread
  // queries.
  SharedGridLocked();
  if (records == nullptr) return;
  // Bit 1 of the flags admits a type on the client side, bit 0 on the other; bit 2 then selects
  // the grid mode.
  const uint32_t sideBit = clientSide_ != 0 ? 2u : 1u;
  for (uint32_t i = 0; i < count; ++i) {
    const VolumeTypeRecord& record = records[i];
    // Flags 5 give mode 1 when clientSide_ is 0 but kVolumeGridNone on the client. Such a type is
    // still registered, so its colour and index resolve while GetVolumeTypeName answers the
    // unknown name.
    const uint32_t mode = (record.flags & sideBit) != 0 ? (record.flags >> 2) & 1u : kVolumeGridNone;
    AddTypeLocked(record.id, mode, HashColour(record.id), record.name, BoundedLength(record.name, kTypeNameLength));
  }
}

CVolumeGrid* CZTVolumeBrushMgr::GetTypeGrid(uint32_t typeId) {
  std::lock_guard<std::mutex> guard(lock_);
  const VolumeType* type = FindTypeLocked(typeId);
  return type != nullptr ? type->grid : nullptr;
}

void CZTVolumeBrushMgr::GetVolumeTypeColor(uint32_t* colour, uint32_t typeId) {
  if (colour == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  const VolumeType* type = FindTypeLocked(typeId);
  *colour = type != nullptr ? type->colour : kUnknownTypeColour;
}

// The pointer is used after the lock is released. Each type is its own allocation, so later
// insertions move only the unique_ptr in types_ and not the name.
const char* CZTVolumeBrushMgr::GetVolumeTypeName(uint32_t typeId) {
  std::lock_guard<std::mutex> guard(lock_);
  const VolumeType* type = FindTypeLocked(typeId);
  return type != nullptr && type->gridMode != kVolumeGridNone ? type->name : kUnknownVolumeTypeName;
}

uint32_t CZTVolumeBrushMgr::GetVolumeTypeCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<uint32_t>(types_.size());
}

// `index` is a position in id order, not the value GetVolumeTypeIndex answers. Registering a
// smaller id shifts later positions, so a walk up to GetVolumeTypeCount can meet a type twice if
// types are added meanwhile.
uint32_t CZTVolumeBrushMgr::GetVolumeTypeIdAt(uint32_t index) {
  std::lock_guard<std::mutex> guard(lock_);
  return index < types_.size() ? types_[index]->id : 0;
}

const VolumeType* CZTVolumeBrushMgr::GetVolumeTypeAt(uint32_t index) {
  std::lock_guard<std::mutex> guard(lock_);
  return index < types_.size() ? types_[index].get() : nullptr;
}

// Answers the registration index, which stays the same as other types are inserted; -1 means the
// id is unknown.
int32_t CZTVolumeBrushMgr::GetVolumeTypeIndex(uint32_t typeId) {
  std::lock_guard<std::mutex> guard(lock_);
  const VolumeType* type = FindTypeLocked(typeId);
  return type != nullptr ? static_cast<int32_t>(type->index) : -1;
}

}  // namespace qv
