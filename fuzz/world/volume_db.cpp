// The volume database reader over hostile files, then the property database that may follow;
// then what the reader accepts is loaded, published and destroyed as the resource does it.
// Beyond never crashing, leaking or allocating without bound: an accepted file's arrays match its
// header, and every index a caller follows without checking (a shape's planes, faces and
// vertices, a volume's shape and type, a set entry's volumes) lies inside its array; a published
// database's ids resolve to its own volumes, shapes and records (or to no record), and
// unpublishing leaves the managers' set indexes and the tables as they were.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/VolumeTables.h"
#include "engine/world/volume/db/VolumeDb.h"
#include "engine/world/volume/db/VolumeDbFile.h"
#include "fuzz/common/FuzzCheck.h"
#include "modules/propdb/PropertyDatabase.h"

using qv::fuzz::Check;

namespace {

std::vector<std::pair<uint32_t, uint32_t>> SetIndexOf(const qv::CZTVolumeBrushMgr& mgr) {
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  for (const qv::SetIndexEntry& entry : mgr.GetSetIndex()) entries.emplace_back(entry.key, entry.database);
  return entries;
}

// Database slots are never given back, so the ids are folded into a few: inputs past the 256th
// id would otherwise all be left unpublished.
void PublishAndDestroy(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  constexpr size_t kDatabaseIdOffset = 44;
  if (bytes.size() >= qv::kVolumeDbHeaderSize) {
    bytes[kDatabaseIdOffset] &= 0x3F;
    std::memset(&bytes[kDatabaseIdOffset + 1], 0, 3);
  }
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  qv::CVolumeDB* database = qv::CVolumeDB::Load(*stream);
  Check(database != nullptr);
  qv::CZTVolumeBrushMgr& server = qv::GetServerVolumeBrushMgr();
  qv::CZTVolumeBrushMgr& client = qv::GetClientVolumeBrushMgr();
  const auto serverBefore = SetIndexOf(server);
  const auto clientBefore = SetIndexOf(client);
  database->Finalize("fuzz/world.objres");
  Check(database->IsFinalised() == !database->IsEmpty());
  std::vector<uint32_t> volumeIds;
  for (uint32_t i = 0; i < database->GetVolumeCount(); ++i) {
    const qv::Volume& volume = database->GetVolumes()[i];
    Check(qv::VolumeTable::Get().Find(volume.id) == &volume);
    const qv::ConvexShape* shape = qv::ShapeTable::Get().Find(volume.shapeId);
    Check(shape >= database->GetShapes() && shape < database->GetShapes() + database->GetShapeCount());
    const uint8_t* record = qv::VolumeDbSlots::Get().FindRecord(volume.databaseRecordId);
    Check((volume.databaseRecordId == 0) == (record == nullptr));
    volumeIds.push_back(volume.id);
  }
  delete database;
  Check(SetIndexOf(server) == serverBefore && SetIndexOf(client) == clientBefore);
  for (uint32_t id : volumeIds) Check(qv::VolumeTable::Get().Find(id) == nullptr);
  // Types accumulate in the managers otherwise.
  server.Clear();
  client.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  qv::VolumeDbFile file;
  std::string error;
  if (!qv::ReadVolumeDbFile(*stream, file, error)) {
    Check(!error.empty() && file.shapes.empty() && file.volumes.empty());
    return 0;
  }
  const qv::VolumeDbHeader& h = file.header;
  Check(file.planes.size() == h.planeCount && file.vertices.size() == h.vertexCount);
  Check(file.faceVertexCounts.size() == h.faceCountCount && file.types.size() == h.typeCount &&
        h.typeCount < 64);
  Check(file.shapes.size() == h.shapeCount && file.setEntries.size() == h.setEntryCount);
  Check(file.volumes.size() == (h.version == 6 ? h.volumeCount : 0));
  for (const qv::VolumeDbShape& shape : file.shapes) {
    Check(uint64_t{shape.firstPlane} + shape.planeCount <= file.planes.size());
    Check(uint64_t{shape.firstFaceCount} + shape.planeCount <= file.faceVertexCounts.size());
    uint64_t vertices = shape.firstVertex;
    for (uint32_t f = 0; f < shape.planeCount; ++f)
      vertices += file.faceVertexCounts[shape.firstFaceCount + f];
    Check(vertices <= file.vertices.size());
  }
  uint32_t highest = 0;
  for (const qv::VolumeDbVolume& volume : file.volumes) {
    Check(volume.shapeIndex < file.shapes.size() && volume.typeIndex < file.types.size());
    highest = volume.linkNumber > highest ? volume.linkNumber : highest;
  }
  Check(highest == file.highestLinkNumber);
  for (const qv::VolumeDbSetEntry& entry : file.setEntries) {
    Check(uint64_t{entry.firstVolume} + entry.volumeCount <= file.volumes.size());
  }
  if (file.hasPropertyDatabase) qv::DestroyDatabase(qv::CreateDatabase(*stream));
  PublishAndDestroy(data, size);
  return 0;
}
