/*
 * Parses a volume database from a stream into plain arrays and refuses input whose counts, ranges
 * or numbers do not hold together. ReadVolumeDbFile drives it: the header is decoded and its
 * counts bounded, the bytes they call for are compared with what the stream holds, and only then
 * does ReadBody size the arrays and fill them. CheckBody runs last, because its range checks
 * compare records with the finished arrays. A refusal resets the output and sets an error text. On
 * success the stream stands just after the set entries, where a property database can follow.
 */
#include "engine/world/volume/db/VolumeDbFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/stream/Stream.h"

namespace qv {

namespace {

constexpr uint64_t kPlaneBytes = 16;
constexpr uint64_t kFaceCountBytes = 4;
constexpr uint64_t kVertexBytes = 12;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the pointer's
// alignment matters. Bytes 78 56 34 12 give 0x12345678.
uint32_t U32At(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Keeps the bit pattern, so NaN and infinity can come out. They are caught later by the finite
// checks, not here.
float F32At(const uint8_t* p) { return std::bit_cast<float>(U32At(p)); }
Vec3 Vec3At(const uint8_t* p) { return {F32At(p), F32At(p + 4), F32At(p + 8)}; }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads count records of `size` bytes in pieces and hands each to decode; false when the stream
// fails.
template <typename Decode>
bool ReadRecords(IStreamIn& stream, uint32_t count, uint32_t size, Decode decode) {
  uint8_t buffer[4096];
  // Whole records only: 12-byte vertices go 341 to a piece and leave 4 bytes of the buffer unused.
  // The size must be from 1 to 4096, since a larger one gives 0 per piece and the loop would not
  // advance.
  const uint32_t perPiece = sizeof(buffer) / size;
  for (uint32_t done = 0; done < count;) {
    // The last piece takes what is left: 1000 planes of 16 bytes are read as 256, 256, 256 and
    // 232. A count of 0 reads nothing and succeeds.
    const uint32_t n = std::min(perPiece, count - done);
    if (stream.Read(buffer, size_t{n} * size) != 0) return false;
    for (uint32_t i = 0; i < n; ++i) decode(buffer + size_t{i} * size);
    done += n;
  }
  return true;
}

std::string Num(uint64_t value) { return std::to_string(value); }
std::string FloatText(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

// The first thing wrong with the header's figures, or "".
std::string CheckHeader(const VolumeDbHeader& h, uint32_t volumeCount) {
  if (h.magic != kVolumeDbMagic) return "the magic is not \"VOLM\"";
  // Later versions pass this test too, but their volume count is taken as 0 by ReadVolumeDbFile.
  if (h.version < kVolumeDbVersionWithVolumes) return "version " + Num(h.version) + " is below 6";
  const auto size = [](const char* what, uint32_t value, uint32_t expected) -> std::string {
    if (value == expected) return "";
    return std::string(what) + " record size " + Num(value) + " is not " + Num(expected);
  };
  // ReadBody decodes at fixed offsets, so a file with other record sizes would be read out of step
  // from the first such record on.
  for (const std::string& wrong : {size("type", h.typeRecordSize, kVolumeDbTypeRecordSize),
                                   size("volume", h.volumeRecordSize, kVolumeDbVolumeRecordSize),
                                   size("shape", h.shapeRecordSize, kVolumeDbShapeRecordSize),
                                   size("set-entry", h.setEntryRecordSize, kVolumeDbSetEntryRecordSize)}) {
    if (!wrong.empty()) return wrong;
  }
  if (h.typeCount > kVolumeDbMaxTypes) return "type count " + Num(h.typeCount) + " is not below 64";
  const auto cap = [](const char* what, uint32_t value, uint32_t limit) -> std::string {
    if (value <= limit) return "";
    return std::string(what) + " count " + Num(value) + " is above " + Num(limit);
  };
  // These limits hold before anything is allocated, and they keep the body size sum and
  // CheckShape's vertex sum within 64 bits. A count equal to its limit passes.
  for (const std::string& wrong : {cap("shape", h.shapeCount, kVolumeDbMaxIndexedCount),
                                   cap("volume", volumeCount, kVolumeDbMaxIndexedCount),
                                   cap("set-entry", h.setEntryCount, kVolumeDbMaxIndexedCount),
                                   cap("plane", h.planeCount, kVolumeDbMaxGeometryCount),
                                   cap("vertex", h.vertexCount, kVolumeDbMaxGeometryCount),
                                   cap("face-count", h.faceCountCount, kVolumeDbMaxGeometryCount)}) {
    if (!wrong.empty()) return wrong;
  }
  return "";
}

// Proves that the three runs a shape refers to lie inside their arrays, which lets Build form
// pointers from them without testing again.
std::string CheckShape(const VolumeDbFile& f, uint32_t index) {
  const VolumeDbShape& s = f.shapes[index];
  const std::string at = "shape " + Num(index) + ": ";
  if (!Finite(s.boundsMin) || !Finite(s.boundsMax)) return at + "its bounds are not finite";
  // Widened before adding: in 32 bits, 0xFFFFFFFF + 2 would wrap to 1 and pass. A run ending
  // exactly at the array's end is accepted.
  if (uint64_t{s.firstPlane} + s.planeCount > f.planes.size())
    return at + "planes " + Num(s.firstPlane) + " + " + Num(s.planeCount) + " run past the " +
           Num(f.planes.size()) + " planes";
  // There is one face count per plane, so planeCount is the length of this run as well. It must be
  // checked before the loop below indexes with it.
  if (uint64_t{s.firstFaceCount} + s.planeCount > f.faceVertexCounts.size())
    return at + "face counts " + Num(s.firstFaceCount) + " + " + Num(s.planeCount) + " run past the " +
           Num(f.faceVertexCounts.size()) + " face counts";
  // At most 2^24 terms below 2^32 each: the sum fits in 64 bits.
  uint64_t vertices = 0;
  // Faces store their vertices one after another: counts of 4, 4 and 3 need 11 vertices from
  // firstVertex on.
  for (uint32_t i = 0; i < s.planeCount; ++i) vertices += f.faceVertexCounts[s.firstFaceCount + i];
  if (s.firstVertex + vertices > f.vertices.size())
    return at + "vertices " + Num(s.firstVertex) + " + " + Num(vertices) + " run past the " +
           Num(f.vertices.size()) + " vertices";
  return "";
}

// The record index is not checked here, because the property database is read later;
// CVolumeDB::Load settles it then.
std::string CheckVolume(const VolumeDbFile& f, uint32_t index) {
  const VolumeDbVolume& v = f.volumes[index];
  const std::string at = "volume " + Num(index) + ": ";
  // With no shapes in the file even index 0 is refused, so a volume that passes has a real shape.
  // The type test works the same way.
  if (v.shapeIndex >= f.shapes.size())
    return at + "shape index " + Num(v.shapeIndex) + " is past the " + Num(f.shapes.size()) + " shapes";
  if (v.typeIndex >= f.types.size())
    return at + "type index " + Num(v.typeIndex) + " is past the " + Num(f.types.size()) + " types";
  const Quaternion& r = v.rotation;
  if (!Finite(v.position) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) ||
      !std::isfinite(r.w) || !std::isfinite(v.scale))
    return at + "its placement is not finite";
  // Scaled by 0 or less a volume has no inside, and no query could ever find it.
  if (!(v.scale > 0.0f)) return at + "its scale " + FloatText(v.scale) + " is not above 0";
  return "";
}

std::string CheckSetEntry(const VolumeDbFile& f, uint32_t index) {
  const VolumeDbSetEntry& e = f.setEntries[index];
  const std::string at = "set entry " + Num(index) + ": ";
  // Without volumes the range test below would refuse such an entry too; this one names the real
  // cause.
  if (f.header.version != kVolumeDbVersionWithVolumes && e.volumeCount > 0)
    return at + "it claims " + Num(e.volumeCount) + " volumes, but version " + Num(f.header.version) +
           " files have none";
  // Holds for empty entries as well: with 100 volumes, first 100 with count 0 passes, while first
  // 101 with count 0 is refused.
  if (uint64_t{e.firstVolume} + e.volumeCount > f.volumes.size())
    return at + "volumes " + Num(e.firstVolume) + " + " + Num(e.volumeCount) + " run past the " +
           Num(f.volumes.size()) + " volumes";
  return "";
}

// Reads the arrays in file order: planes, face counts, vertices, types, shapes, volumes, set
// entries. The order cannot change, as nothing in the stream marks where one array ends.
// volumeCount is passed in because the header's own figure does not count for every version.
bool ReadBody(IStreamIn& stream, VolumeDbFile& f, uint32_t volumeCount) {
  const VolumeDbHeader& h = f.header;
  f.planes.resize(h.planeCount);
  f.faceVertexCounts.resize(h.faceCountCount);
  f.vertices.resize(h.vertexCount);
  f.types.resize(h.typeCount);
  f.shapes.resize(h.shapeCount);
  f.volumes.resize(volumeCount);
  f.setEntries.resize(h.setEntryCount);
  // Shared write index of the decoders below, which capture it by reference. It must return to 0
  // before each array. ReadRecords calls decode at most count times, so it stays inside the array
  // sized above.
  size_t n = 0;
  bool ok = ReadRecords(stream, h.planeCount, kPlaneBytes, [&](const uint8_t* p) {
    f.planes[n++] = Plane{Vec3At(p), F32At(p + 12)};
  });
  n = 0;
  // Once a read has failed, ok stops the remaining ones, so no later array is filled from a stream
  // in an unknown position.
  ok = ok && ReadRecords(stream, h.faceCountCount, kFaceCountBytes,
                         [&](const uint8_t* p) { f.faceVertexCounts[n++] = U32At(p); });
  n = 0;
  ok = ok && ReadRecords(stream, h.vertexCount, kVertexBytes,
                         [&](const uint8_t* p) { f.vertices[n++] = Vec3At(p); });
  n = 0;
  ok = ok && ReadRecords(stream, h.typeCount, kVolumeDbTypeRecordSize, [&](const uint8_t* p) {
         VolumeDbType& t = f.types[n++];
         t.id = U32At(p);
         t.flags = U32At(p + 4);
         std::memcpy(t.name, p + 8, kVolumeDbTypeNameSize);  // the last 32 bytes are not read
       });
  n = 0;
  ok = ok && ReadRecords(stream, h.shapeCount, kVolumeDbShapeRecordSize, [&](const uint8_t* p) {
         // Filled by position, so the member order of VolumeDbShape must match the record: two
         // corners of 12 bytes each, then four 32-bit values from offset 24. The volume and
         // set-entry decoders depend on their structs in the same way.
         f.shapes[n++] = VolumeDbShape{Vec3At(p),     Vec3At(p + 12), U32At(p + 24),
                                       U32At(p + 28), U32At(p + 32),  U32At(p + 36)};
       });
  n = 0;
  ok = ok && ReadRecords(stream, volumeCount, kVolumeDbVolumeRecordSize, [&](const uint8_t* p) {
         f.volumes[n++] = VolumeDbVolume{
             U32At(p),       U32At(p + 4),
             U32At(p + 8),   U32At(p + 12),
             Vec3At(p + 16), Quaternion{F32At(p + 28), F32At(p + 32), F32At(p + 36), F32At(p + 40)},
             F32At(p + 44)};
       });
  n = 0;
  ok = ok && ReadRecords(stream, h.setEntryCount, kVolumeDbSetEntryRecordSize, [&](const uint8_t* p) {
         f.setEntries[n++] = VolumeDbSetEntry{U32At(p), U32At(p + 4), U32At(p + 8)};
       });
  // An error noted by the stream also counts as failure, even if each read reported success.
  return ok && !stream.HasError();
}

// The first thing wrong with the body, or "".
std::string CheckBody(VolumeDbFile& f) {
  for (const Plane& plane : f.planes) {
    if (!Finite(plane.normal) || !std::isfinite(plane.d)) return "a plane is not finite";
  }
  for (const Vec3& vertex : f.vertices) {
    if (!Finite(vertex)) return "a vertex is not finite";
  }
  for (uint32_t i = 0; i < f.shapes.size(); ++i) {
    if (std::string wrong = CheckShape(f, i); !wrong.empty()) return wrong;
  }
  for (uint32_t i = 0; i < f.volumes.size(); ++i) {
    if (std::string wrong = CheckVolume(f, i); !wrong.empty()) return wrong;
    // Gathered here as a side result, starting from the 0 of a fresh VolumeDbFile. CVolumeDB uses
    // it to reserve a range of link numbers.
    f.highestLinkNumber = std::max(f.highestLinkNumber, f.volumes[i].linkNumber);
  }
  for (uint32_t i = 0; i < f.setEntries.size(); ++i) {
    if (std::string wrong = CheckSetEntry(f, i); !wrong.empty()) return wrong;
  }
  return "";
}

}  // namespace

bool ReadVolumeDbFile(IStreamIn& stream, VolumeDbFile& out, std::string& error) {
  out = VolumeDbFile{};
  // Shared exit for failures: drops whatever was read so far, so the caller gets no half-filled
  // arrays, and returns false for direct use in a return statement.
  const auto refuse = [&out, &error](std::string why) {
    out = VolumeDbFile{};
    error = std::move(why);
    return false;
  };
  const uint64_t position = stream.Tell();
  const uint64_t size = stream.Size();
  // The database may begin part-way through the stream, so only the bytes from here on count. A
  // position past the end gives 0 and not a huge unsigned difference.
  const uint64_t remaining = size > position ? size - position : 0;

  uint8_t bytes[kVolumeDbHeaderSize];
  if (remaining < kVolumeDbHeaderSize || stream.Read(bytes, sizeof(bytes)) != 0)
    return refuse("the stream ends inside the 64-byte header");
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = U32At(bytes + 4 * i);
  VolumeDbHeader& h = out.header;
  // Words go into the header by position, so VolumeDbHeader's member order is the file's order.
  h = VolumeDbHeader{words[0], words[1], words[2],  words[3],  words[4],  words[5],  words[6],  words[7],
                     words[8], words[9], words[10], words[11], words[12], words[13], words[14], words[15]};
  // Only this exact version stores volume records. For others the header's figure is ignored, both
  // in the size sum and in the body.
  const uint32_t volumeCount = h.version == kVolumeDbVersionWithVolumes ? h.volumeCount : 0;
  if (std::string wrong = CheckHeader(h, volumeCount); !wrong.empty()) return refuse(std::move(wrong));

  // Every count is capped far below 2^32, so these 64-bit sums cannot overflow.
  const uint64_t bodyBytes = kPlaneBytes * h.planeCount + kFaceCountBytes * h.faceCountCount +
                             kVertexBytes * h.vertexCount + uint64_t{kVolumeDbTypeRecordSize} * h.typeCount +
                             uint64_t{kVolumeDbShapeRecordSize} * h.shapeCount +
                             uint64_t{kVolumeDbVolumeRecordSize} * volumeCount +
                             uint64_t{kVolumeDbSetEntryRecordSize} * h.setEntryCount;
  // Comes before ReadBody resizes its arrays, so a short stream with large counts is refused
  // without allocating for them. Two planes and three vertices need 2 * 16 + 3 * 12 = 68 bytes.
  // Extra bytes are allowed, as a property database may follow. The subtraction cannot go below 0
  // after the header test above.
  if (bodyBytes > remaining - kVolumeDbHeaderSize)
    return refuse("the header's counts need " + Num(bodyBytes) +
                  " bytes after the header, the stream holds " + Num(remaining - kVolumeDbHeaderSize));

  if (!ReadBody(stream, out, volumeCount)) return refuse("the stream fails inside the body");
  if (std::string wrong = CheckBody(out); !wrong.empty()) return refuse(std::move(wrong));
  // Only reports the flag; the property database itself is left unread in the stream for the
  // caller.
  out.hasPropertyDatabase = h.propertyDatabaseFlag != 0;
  return true;
}

}  // namespace qv
