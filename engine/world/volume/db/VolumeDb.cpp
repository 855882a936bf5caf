// Loading a volume database into its one block, and publishing it into the volume tables and both
// sides' managers.
#include "engine/world/volume/db/VolumeDb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/string/NameHash.h"
#include "modules/console/ConsoleRepository.h"
#include "modules/propdb/PropertyDatabase.h"

namespace qv {

namespace {

// A volume whose record index names no record keeps this until finalisation turns it into 0.
constexpr uint32_t kNoRecordIndex = UINT32_MAX;
// Ids hold the index in their low 16 bits, so records past this many are never reached.
constexpr uint32_t kMaxReachableRecords = 0x10000;

// Byte offsets of the arrays inside the block, in block order.
struct BlockLayout {
  size_t planes = 0;
  size_t shapes = 0;
  size_t volumes = 0;
  size_t setEntries = 0;
  size_t typeIds = 0;
  size_t vertices = 0;
  size_t faceCounts = 0;
  // End of the last array. It stays 0 when the file has no records of any kind, and Build then
  // makes no block.
  size_t size = 0;
};

// Rounds the running offset up to T's alignment, returns that as the array's start and moves past
// count elements. With at = 50 and an alignment of 16 the start is (50 + 15) / 16 * 16 = 64.
// Offsets count from the block's start, so the arrays are aligned only as far as the block itself
// is.
template <typename T>
size_t Carve(size_t& at, size_t count) {
  at = (at + alignof(T) - 1) / alignof(T) * alignof(T);
  const size_t offset = at;
  at += count * sizeof(T);
  return offset;
}

// Each call starts where the one before it ended, so the order of the calls is the order in the
// block. An array with no elements takes no room beyond alignment padding.
BlockLayout LayoutFor(const VolumeDbFile& file) {
  BlockLayout layout;
  size_t at = 0;
  layout.planes = Carve<Plane>(at, file.planes.size());
  layout.shapes = Carve<ConvexShape>(at, file.shapes.size());
  layout.volumes = Carve<Volume>(at, file.volumes.size());
  layout.setEntries = Carve<SetIndexEntry>(at, file.setEntries.size());
  layout.typeIds = Carve<uint32_t>(at, file.types.size());
  layout.vertices = Carve<Vec3>(at, file.vertices.size());
  layout.faceCounts = Carve<uint32_t>(at, file.faceVertexCounts.size());
  layout.size = at;
  return layout;
}

void RegisterTypes(const VolumeDbFile& file) {
  VolumeTypeRecord records[kVolumeDbMaxTypes];
  // The cap keeps the writes inside the fixed array above, whatever the length of the type list.
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(file.types.size(), kVolumeDbMaxTypes));
  for (uint32_t i = 0; i < count; ++i) {
    const VolumeDbType& type = file.types[i];
    records[i] = VolumeTypeRecord{};
    records[i].id = type.id;
    records[i].flags = type.flags;
    std::memcpy(records[i].name, type.name, kTypeNameLength);
  }
  GetClientVolumeBrushMgr().AddVolumeTypesFiltered(records, count);
  GetServerVolumeBrushMgr().AddVolumeTypesFiltered(records, count);
}

void Warn(const char* what, const std::string& why) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "Volume database: %s: %s\n", what, why.c_str());
}

// Clears a slot only while it still shows this database: a newer database of the same id that
// was finalised since owns it now.
void ClearOwnSlot(DatabaseSlotTable& table, uint32_t handle, const VolumeDatabaseContents* contents) {
  // Handle 0 means that no slot was taken, so ClearSlots also works after TakeSlots got only some
  // of its slots.
  if (handle != 0 && table.FindDatabase(handle) == contents) ClearDatabaseSlot(table, handle);
}

}  // namespace

// The parsed file is a local that dies on return, so Build must copy whatever the database keeps.
// The stream is read strictly forward: the volume file first, then the property database from the
// position where the body ended.
CVolumeDB* CVolumeDB::Load(IStreamIn& stream) {
  auto* database = new (std::nothrow) CVolumeDB();
  if (database == nullptr) return nullptr;
  VolumeDbFile file;
  std::string error;
  if (!ReadVolumeDbFile(stream, file, error)) {
    Warn("file refused", error);
    database->header_ = file.header;
    return database;
  }
  database->header_ = file.header;
  // Build also answers false for a file without records. Neither types nor a property database are
  // taken in that case.
  if (!database->Build(file)) return database;
  RegisterTypes(file);
  if (file.hasPropertyDatabase) database->ReadPropertyDatabase(stream);

  // Record indexes are checked against the records the database really has (none without a
  // property database).
  for (uint32_t i = 0; i < database->contents_.volumeCount; ++i) {
    Volume& volume = database->volumes_[i];
    // This has to wait until the property database is read, because only then is the record count
    // known. With 10 records, index 9 stays and index 10 becomes kNoRecordIndex.
    if (volume.databaseRecordId >= database->contents_.recordCount) volume.databaseRecordId = kNoRecordIndex;
  }
  return database;
}

// Copies the parsed arrays into one raw allocation and turns file indexes into pointers. The order
// matters: shapes need the plane, face-count and vertex bases, volumes need the type ids, and set
// entries need the volume base. contents_ is filled last, so a failed build leaves it at its
// defaults.
bool CVolumeDB::Build(const VolumeDbFile& file) {
  const BlockLayout layout = LayoutFor(file);
  if (layout.size == 0) return false;
  block_ = new (std::nothrow) std::byte[layout.size];
  if (block_ == nullptr) {
    Warn("out of memory", std::to_string(layout.size) + " bytes");
    return false;
  }
  blockSize_ = layout.size;

  planes_ = reinterpret_cast<Plane*>(block_ + layout.planes);
  // The block is raw storage, so elements are constructed in place here and with placement new
  // below, not assigned.
  std::uninitialized_copy(file.planes.begin(), file.planes.end(), planes_);
  faceCounts_ = reinterpret_cast<uint32_t*>(block_ + layout.faceCounts);
  std::uninitialized_copy(file.faceVertexCounts.begin(), file.faceVertexCounts.end(), faceCounts_);
  vertices_ = reinterpret_cast<Vec3*>(block_ + layout.vertices);
  std::uninitialized_copy(file.vertices.begin(), file.vertices.end(), vertices_);
  typeIds_ = reinterpret_cast<uint32_t*>(block_ + layout.typeIds);
  for (size_t i = 0; i < file.types.size(); ++i) typeIds_[i] = file.types[i].id;

  // The reader checked every index below against its array.
  shapes_ = reinterpret_cast<ConvexShape*>(block_ + layout.shapes);
  for (size_t i = 0; i < file.shapes.size(); ++i) {
    const VolumeDbShape& in = file.shapes[i];
    ConvexShape* shape = new (&shapes_[i]) ConvexShape();
    shape->boundsMin = in.boundsMin;
    shape->boundsMax = in.boundsMax;
    // Midpoint of the box: corners (-1, 0, 2) and (3, 4, 4) give the centre (1, 2, 3).
    shape->centre = 0.5f * (in.boundsMin + in.boundsMax);
    shape->planeCount = in.planeCount;
    shape->planes = planes_ + in.firstPlane;
    shape->faceVertexCounts = faceCounts_ + in.firstFaceCount;
    shape->vertices = vertices_ + in.firstVertex;
  }

  volumes_ = reinterpret_cast<Volume*>(block_ + layout.volumes);
  for (size_t i = 0; i < file.volumes.size(); ++i) {
    const VolumeDbVolume& in = file.volumes[i];
    Volume* volume = new (&volumes_[i]) Volume();
    volume->placement.position = in.position;
    volume->placement.rotation = in.rotation;
    volume->placement.scale = in.scale;
    volume->typeId = typeIds_[in.typeIndex];
    // This id, the shape id and the record id are still plain indexes local to this database;
    // Finalize adds the table handles to them.
    volume->id = static_cast<uint32_t>(i);
    volume->shapeId = in.shapeIndex;
    volume->databaseRecordId = in.recordIndex;
    volume->linkNumber = in.linkNumber;
  }
  highestLinkNumber_ = file.highestLinkNumber;

  setEntries_ = reinterpret_cast<SetIndexEntry*>(block_ + layout.setEntries);
  for (size_t i = 0; i < file.setEntries.size(); ++i) {
    const VolumeDbSetEntry& in = file.setEntries[i];
    SetIndexEntry* entry = new (&setEntries_[i]) SetIndexEntry();
    entry->database = in.databaseId;
    entry->volumeCount = in.volumeCount;
    // An entry without volumes gets null, since its firstVolume may equal the volume count and
    // would point past the last volume.
    entry->firstVolume = in.volumeCount != 0 ? volumes_ + in.firstVolume : nullptr;
  }
  setEntryCount_ = static_cast<uint32_t>(file.setEntries.size());

  contents_.shapes = shapes_;
  contents_.shapeCount = static_cast<uint32_t>(file.shapes.size());
  contents_.volumes = volumes_;
  contents_.volumeCount = static_cast<uint32_t>(file.volumes.size());
  return true;
}

void CVolumeDB::ReadPropertyDatabase(IStreamIn& stream) {
  const char* why = nullptr;
  propertyDatabase_ = CreateDatabase(stream, &why);
  // A refused property database does not fail the load: the record count stays as it was, and Load
  // then strips the record index from the volumes.
  if (propertyDatabase_ == nullptr) {
    Warn("property database refused, the volumes have no records", why != nullptr ? why : "");
    return;
  }
  category_ = FindDatabaseCategory(propertyDatabase_, ComputeNameHash(kVolumeDbRecordCategoryName));
  if (category_ != nullptr) {
    contents_.records = category_->records;
    // With 70000 records only 65536 count. Index 65536 would not fit in the low 16 bits and would
    // spill into the handle part of the id.
    contents_.recordCount = std::min(category_->recordCount, kMaxReachableRecords);
  }
}

CVolumeDB::~CVolumeDB() {
  // Must come first: the slots show contents_, whose pointers lead into the block and the property
  // database, and both are freed next.
  Unpublish();
  DestroyDatabase(propertyDatabase_);
  // Frees the bytes without running element destructors, so types placed in the block must not
  // need one.
  delete[] block_;
}

uint64_t CVolumeDB::GetByteSize() const {
  uint64_t size = blockSize_ + sizeof(CVolumeDB);
  if (propertyDatabase_ != nullptr) size += propertyDatabase_->byteSize;
  return size;
}

void CVolumeDB::Finalize(const char* objResName) {
  // Once published, ids are global for good: publishing them again would add the handles twice.
  if (finalised_ || idsMadeGlobal_) return;
  nameHash_ = ComputeNameHash(objResName != nullptr ? objResName : "");
  // The keys must be set before the entries are handed to the managers below.
  for (uint32_t i = 0; i < setEntryCount_; ++i) setEntries_[i].key = nameHash_;
  if (IsEmpty()) return;
  // Slots first: a database left unpublished takes no link numbers either.
  if (!TakeSlots()) return;
  TakeLinkNumbers();

  // Ids become global before anything can spawn from them.
  for (uint32_t i = 0; i < contents_.volumeCount; ++i) {
    Volume& volume = volumes_[i];
    volume.shapeId += shapeHandle_;
    // The marker is tested before adding, as UINT32_MAX plus a handle would wrap to some other id.
    // Index 0 becomes recordHandle_ itself, which is not 0 here, so it stays distinct from "no
    // record".
    volume.databaseRecordId = volume.databaseRecordId == kNoRecordIndex ? 0 : volume.databaseRecordId + recordHandle_;
    volume.id += volumeHandle_;
    // Link number 0 means no link and must stay 0, even when the base is not.
    if (volume.linkNumber != 0) volume.linkNumber += linkBase_;
  }
  idsMadeGlobal_ = true;

  CZTVolumeBrushMgr& server = GetServerVolumeBrushMgr();
  CZTVolumeBrushMgr& client = GetClientVolumeBrushMgr();
  server.AddSetIndexEntries(setEntries_, setEntryCount_);
  client.AddSetIndexEntries(setEntries_, setEntryCount_);
  server.CreateBrushSet(&serverSet_, header_.databaseId, nameHash_);
  client.CreateBrushSet(&clientSet_, header_.databaseId, nameHash_);
  finalised_ = true;
}

bool CVolumeDB::TakeSlots() {
  // The shape table answers first: when it has no slot left (and has said so), neither have the
  // others, and nothing is published.
  shapeHandle_ = RegisterDatabaseSlot(ShapeTable::Get().Slots(), header_.databaseId, &contents_);
  // Each step runs only if the one before gave a handle, so a non-zero recordHandle_ proves that
  // the three slots are held. Otherwise ClearSlots gives back those already taken.
  if (shapeHandle_ != 0) volumeHandle_ = RegisterDatabaseSlot(VolumeTable::Get().Slots(), header_.databaseId, &contents_);
  if (volumeHandle_ != 0) recordHandle_ = RegisterDatabaseSlot(VolumeDbSlots::Get(), header_.databaseId, &contents_);
  if (recordHandle_ != 0) return true;
  ClearSlots();
  return false;
}

void CVolumeDB::ClearSlots() {
  ClearOwnSlot(ShapeTable::Get().Slots(), shapeHandle_, &contents_);
  ClearOwnSlot(VolumeTable::Get().Slots(), volumeHandle_, &contents_);
  ClearOwnSlot(VolumeDbSlots::Get(), recordHandle_, &contents_);
  shapeHandle_ = volumeHandle_ = recordHandle_ = 0;
}

// With a counter of 10 and a highest link of 4, the base is 10, link 3 becomes 13, the highest
// becomes 14 and the counter moves to 24. A database without links leaves the counter alone. Sums
// are made in 64 bits so that an overflow can be seen before narrowing.
void CVolumeDB::TakeLinkNumbers() {
  linkBase_ = 0;
  if (highestLinkNumber_ == 0) return;
  CZTVolumeBrushMgr& server = GetServerVolumeBrushMgr();
  uint64_t counter = server.GetLinkCounter();
  if (counter + highestLinkNumber_ > UINT32_MAX) counter = 0;  // the numbers would wrap: start again
  const uint64_t highest = counter + highestLinkNumber_;
  const uint64_t next = counter + highest;
  linkBase_ = static_cast<uint32_t>(counter);
  highestLinkNumber_ = static_cast<uint32_t>(highest);
  server.SetLinkCounter(next > UINT32_MAX ? 0 : static_cast<uint32_t>(next));
}

// Undoes Finalize in reverse order: brushes, set entries, then slots. The flag makes a repeated
// call, such as the destructor's after an explicit one, do nothing. Ids in the block stay global,
// which is why idsMadeGlobal_ is left set.
void CVolumeDB::Unpublish() {
  if (!finalised_) return;
  finalised_ = false;
  CZTVolumeBrushMgr& server = GetServerVolumeBrushMgr();
  CZTVolumeBrushMgr& client = GetClientVolumeBrushMgr();
  server.DestroyBrushSetBrushes(serverSet_);
  client.DestroyBrushSetBrushes(clientSet_);
  serverSet_ = clientSet_ = nullptr;
  server.RemoveSetIndexEntries(setEntries_, setEntryCount_);
  client.RemoveSetIndexEntries(setEntries_, setEntryCount_);
  ClearSlots();
}

}  // namespace qv
