// The volume database reader over hostile files, then the property database that may follow.
// Beyond never crashing, leaking or allocating without bound: an accepted file's arrays match its
// header, and every index a caller follows without checking (a shape's planes, faces and
// vertices, a volume's shape and type, a set entry's volumes) lies inside its array.
#include <cstdint>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/world/volume/db/VolumeDbFile.h"
#include "fuzz/common/FuzzCheck.h"
#include "modules/propdb/PropertyDatabase.h"

using qv::fuzz::Check;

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
  return 0;
}
