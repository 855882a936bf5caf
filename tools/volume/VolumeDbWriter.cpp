/*
 * Lays the content out as one run of bytes: a header of counts and record sizes, then planes, face
 * counts, vertices, types, shapes, volumes, set entries and the property database. No offsets are
 * written, so a reader finds each section from the counts and sizes before it, and the order here
 * must match the reader's. Indices and ranges are written as given, without checks.
 */
#include "tools/volume/VolumeDbWriter.h"

#include <algorithm>
#include <bit>

namespace qv::tools {

namespace {

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(value >> shift));
  }
  // Stores the float's bit pattern, not its value converted to an integer.
  void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
  void Vector(const Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Zeros(size_t count) { out_.insert(out_.end(), count, 0); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace

std::vector<uint8_t> WriteVolumeDb(const VolumeDbContent& c) {
  std::vector<uint8_t> bytes;
  ByteWriter out(bytes);
  const auto count = [](const auto& items) { return static_cast<uint32_t>(items.size()); };
  // Sixteen words, 64 bytes. For set entries the count comes before the record size, the reverse
  // of types, volumes and shapes.
  for (uint32_t word :
       {kVolumeDbMagic, c.version, 0u, kVolumeDbTypeRecordSize, count(c.types), kVolumeDbVolumeRecordSize,
        count(c.volumes), kVolumeDbShapeRecordSize, count(c.shapes), count(c.setEntries),
        kVolumeDbSetEntryRecordSize, c.databaseId, count(c.planes), count(c.vertices),
        count(c.faceVertexCounts), c.propertyDatabase.empty() ? 0u : 1u}) {
    out.U32(word);
  }
  for (const Plane& plane : c.planes) {
    out.Vector(plane.normal);
    out.F32(plane.d);
  }
  for (uint32_t faceCount : c.faceVertexCounts) out.U32(faceCount);
  for (const Vec3& vertex : c.vertices) out.Vector(vertex);
  for (const VolumeDbTypeEntry& type : c.types) {
    out.U32(type.id);
    out.U32(type.flags);
    // A name that is too long is cut, so that each type record keeps the same size.
    const size_t nameBytes = std::min<size_t>(type.name.size(), kVolumeDbTypeNameSize);
    bytes.insert(bytes.end(), type.name.begin(), type.name.begin() + static_cast<std::ptrdiff_t>(nameBytes));
    // Fills the name field and adds 32 zero bytes after it: a 4-byte name is followed by 28 + 32 =
    // 60 zeros.
    out.Zeros(kVolumeDbTypeNameSize - nameBytes + 32);
  }
  for (const VolumeDbShape& shape : c.shapes) {
    out.Vector(shape.boundsMin);
    out.Vector(shape.boundsMax);
    for (uint32_t word : {shape.firstPlane, shape.planeCount, shape.firstFaceCount, shape.firstVertex})
      out.U32(word);
  }
  // Each record is 48 bytes: four indices and numbers, a position, a rotation with w last, and a
  // scale.
  if (c.version == kVolumeDbVersionWithVolumes) {
    for (const VolumeDbVolume& volume : c.volumes) {
      for (uint32_t word : {volume.shapeIndex, volume.typeIndex, volume.recordIndex, volume.linkNumber})
        out.U32(word);
      out.Vector(volume.position);
      for (float value : {volume.rotation.x, volume.rotation.y, volume.rotation.z, volume.rotation.w})
        out.F32(value);
      out.F32(volume.scale);
    }
  }
  for (const VolumeDbSetEntry& entry : c.setEntries) {
    for (uint32_t word : {entry.databaseId, entry.volumeCount, entry.firstVolume}) out.U32(word);
  }
  bytes.insert(bytes.end(), c.propertyDatabase.begin(), c.propertyDatabase.end());
  return bytes;
}

}  // namespace qv::tools
