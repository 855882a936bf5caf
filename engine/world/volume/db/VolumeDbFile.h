// The volume database file ("VOLM"): the volume types, convex shapes, placed volumes and brush-set
// entries of a world, read from a stream into checked plain records. The volume database resource
// builds its one-block database from what this reader answers; qv-dump and the fuzz target use it
// as it is.
//
// Contract
// - ReadVolumeDbFile reads from the stream's position and answers true with every array filled,
//   or false with a reason in `error` (the output is then cleared). The file is outside input:
//   every count is bounded and checked against the bytes the stream still holds before anything is
//   allocated, and every index is checked, so a caller may use the records without checks of its
//   own. The one index left to the caller is a volume's record index: it names a record of the
//   property database that may follow, which this reader does not read.
// - On success the stream stands at the first byte after the set entries: where the property
//   database starts when hasPropertyDatabase is set (read it with CreateDatabase, modules/propdb).
// - Threads: any; the reader shares nothing. The resource calls it on the loader thread.
//
// File layout (little-endian, every field read on its own)
//   header, 16 u32: magic "VOLM", version (6, or above 6 for files without volume records),
//     reserved, type record size 72, type count (below 64), volume record size 48, volume count,
//     shape record size 40, shape count, set-entry count, set-entry record size 12, database id,
//     plane count, vertex count, face-count count, property-database flag (not 0: one follows)
//   planes: plane count x {normal x, y, z, distance} (f32); inside is normal.p - distance > 0
//   face vertex counts: face-count count x u32
//   vertices: vertex count x {x, y, z} (f32)
//   types: type count x {u32 id, u32 flags, 32-byte name, 32 bytes not read}
//   shapes: shape count x {bounds min xyz, bounds max xyz (f32), u32 first plane, u32 plane count,
//     u32 first face count, u32 first vertex}. A convex shape has one face per plane: its faces
//     are face counts [first face count, first face count + plane count), and its vertices follow
//     one another from first vertex, as many as those faces count together.
//   volumes (version 6 only): volume count x {u32 shape index, u32 type index, u32 record index,
//     u32 link number (0: none), position xyz, rotation x y z w, uniform scale (f32)}
//   set entries: set-entry count x {u32 database id of the set, u32 volume count, u32 first
//     volume}; the set's volumes are [first volume, first volume + volume count)
//   then, when the flag is set, a property database whose "VolumeDB" records the volumes name.
//
// Limits beyond the layout's own: shape, volume and set-entry counts are at most 65,535 (database
// ids carry the index in their low 16 bits); plane, vertex and face-count counts at most 2^24;
// every float finite; every volume's scale above 0 (at 0 or below a volume has no inside, so no
// query could find it). A file above version 6 has no volume records: its volume count is taken as
// 0, and a set entry that claims volumes is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"

namespace qv {

class IStreamIn;

inline constexpr uint32_t kVolumeDbMagic = 0x4D4C4F56;  // "VOLM" as a little-endian u32
inline constexpr uint32_t kVolumeDbVersionWithVolumes = 6;
inline constexpr uint32_t kVolumeDbHeaderSize = 64;
inline constexpr uint32_t kVolumeDbTypeRecordSize = 72;
inline constexpr uint32_t kVolumeDbVolumeRecordSize = 48;
inline constexpr uint32_t kVolumeDbShapeRecordSize = 40;
inline constexpr uint32_t kVolumeDbSetEntryRecordSize = 12;
inline constexpr uint32_t kVolumeDbMaxTypes = 63;
inline constexpr uint32_t kVolumeDbMaxIndexedCount = 0xFFFF;
inline constexpr uint32_t kVolumeDbMaxGeometryCount = 1u << 24;
inline constexpr uint32_t kVolumeDbTypeNameSize = 32;

// The 64-byte header, in file order, as read.
struct VolumeDbHeader {
  uint32_t magic = kVolumeDbMagic;
  uint32_t version = kVolumeDbVersionWithVolumes;
  uint32_t reserved = 0;
  uint32_t typeRecordSize = kVolumeDbTypeRecordSize;
  uint32_t typeCount = 0;
  uint32_t volumeRecordSize = kVolumeDbVolumeRecordSize;
  uint32_t volumeCount = 0;
  uint32_t shapeRecordSize = kVolumeDbShapeRecordSize;
  uint32_t shapeCount = 0;
  uint32_t setEntryCount = 0;
  uint32_t setEntryRecordSize = kVolumeDbSetEntryRecordSize;
  uint32_t databaseId = 0;
  uint32_t planeCount = 0;
  uint32_t vertexCount = 0;
  uint32_t faceCountCount = 0;
  uint32_t propertyDatabaseFlag = 0;

  bool operator==(const VolumeDbHeader&) const = default;
};

struct VolumeDbType {
  uint32_t id = 0;
  uint32_t flags = 0;
  char name[kVolumeDbTypeNameSize + 1] = {};  // the 32 stored bytes, always terminated

  bool operator==(const VolumeDbType&) const = default;
};

struct VolumeDbShape {
  Vec3 boundsMin;
  Vec3 boundsMax;
  uint32_t firstPlane = 0;
  uint32_t planeCount = 0;  // also its face count
  uint32_t firstFaceCount = 0;
  uint32_t firstVertex = 0;
};

struct VolumeDbVolume {
  uint32_t shapeIndex = 0;
  uint32_t typeIndex = 0;
  uint32_t recordIndex = 0;  // into the property database's "VolumeDB" records; not checked here
  uint32_t linkNumber = 0;   // 0: none
  Vec3 position;
  Quaternion rotation;
  float scale = 1.0f;
};

struct VolumeDbSetEntry {
  uint32_t databaseId = 0;
  uint32_t volumeCount = 0;
  uint32_t firstVolume = 0;
};

struct VolumeDbFile {
  VolumeDbHeader header;  // as read: volumeCount keeps the stored figure even above version 6
  std::vector<Plane> planes;
  std::vector<uint32_t> faceVertexCounts;
  std::vector<Vec3> vertices;
  std::vector<VolumeDbType> types;
  std::vector<VolumeDbShape> shapes;
  std::vector<VolumeDbVolume> volumes;  // empty above version 6
  std::vector<VolumeDbSetEntry> setEntries;
  uint32_t highestLinkNumber = 0;
  bool hasPropertyDatabase = false;
};

// See the contract above.
bool ReadVolumeDbFile(IStreamIn& stream, VolumeDbFile& out, std::string& error);

}  // namespace qv
