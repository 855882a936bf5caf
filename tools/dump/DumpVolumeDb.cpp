// Volume databases ("ObjRes.VolumeDB"), as the engine's volume database reader reads them, with
// the property database that may follow.

#include "engine/core/stream/Stream.h"
#include "engine/world/volume/db/VolumeDbFile.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tools/dump/ContentDumps.h"
#include "tools/dump/DumpFormats.h"

namespace qv::tools {

namespace {

// Adds a three-number member on one line, so an object must be open.
void Vector(JsonWriter& out, const char* name, const Vec3& v) {
  out.Key(name).BeginInlineArray().Float(v.x).Float(v.y).Float(v.z).EndArray();
}

// Adds its members to the object the caller has open, so the header's figures sit at the top level
// beside the arrays. The counts are the header's own values, not the sizes of the vectors written
// later.
void WriteHeader(const VolumeDbHeader& h, JsonWriter& out) {
  out.Field("version", h.version).Field("reserved", h.reserved);
  out.Field("typeRecordSize", h.typeRecordSize).Field("typeCount", h.typeCount);
  out.Field("volumeRecordSize", h.volumeRecordSize).Field("volumeCount", h.volumeCount);
  out.Field("shapeRecordSize", h.shapeRecordSize).Field("shapeCount", h.shapeCount);
  out.Field("setEntryCount", h.setEntryCount).Field("setEntryRecordSize", h.setEntryRecordSize);
  out.Field("databaseId", h.databaseId).Field("planeCount", h.planeCount);
  out.Field("vertexCount", h.vertexCount).Field("faceCountCount", h.faceCountCount);
  out.Field("propertyDatabaseFlag", h.propertyDatabaseFlag);
}

}  // namespace

// The stream must stand where ReadVolumeDbFile left it: the tables come from the parsed file, but
// the property database is still to be read from the stream at the end.
void WriteVolumeDbJson(const VolumeDbFile& file, JsonWriter& out, IStreamIn& stream) {
  out.BeginObject().StringField("format", "volume database");
  WriteHeader(file.header, out);
  out.Key("planes").BeginArray();
  for (const Plane& p : file.planes)
    out.BeginInlineArray().Float(p.normal.x).Float(p.normal.y).Float(p.normal.z).Float(p.d).EndArray();
  out.EndArray();
  // These are bare numbers and share one line, while planes and vertices are outer arrays with one
  // short inline array per line.
  out.Key("faceVertexCounts").BeginInlineArray();
  for (uint32_t count : file.faceVertexCounts) out.Number(count);
  out.EndArray();
  out.Key("vertices").BeginArray();
  for (const Vec3& v : file.vertices) out.BeginInlineArray().Float(v.x).Float(v.y).Float(v.z).EndArray();
  out.EndArray();
  out.Key("types").BeginArray();
  for (const VolumeDbType& type : file.types) {
    out.BeginObject()
        .Field("id", type.id)
        .Field("flags", type.flags)
        .StringField("name", type.name)
        .EndObject();
  }
  out.EndArray();
  out.Key("shapes").BeginArray();
  for (const VolumeDbShape& shape : file.shapes) {
    out.BeginObject();
    Vector(out, "boundsMin", shape.boundsMin);
    Vector(out, "boundsMax", shape.boundsMax);
    // The first... figures are written as stored, not resolved into the planes or vertices
    // themselves. The arrays above are written in the order of their vectors, so an element's
    // place there is its zero-based index.
    out.Field("firstPlane", shape.firstPlane).Field("planeCount", shape.planeCount);
    out.Field("firstFaceCount", shape.firstFaceCount).Field("firstVertex", shape.firstVertex);
    out.EndObject();
  }
  out.EndArray();
  out.Key("volumes").BeginArray();
  for (const VolumeDbVolume& volume : file.volumes) {
    out.BeginObject().Field("shapeIndex", volume.shapeIndex).Field("typeIndex", volume.typeIndex);
    out.Field("recordIndex", volume.recordIndex).Field("linkNumber", volume.linkNumber);
    Vector(out, "position", volume.position);
    // The rotation is written x, y, z, w, with the scalar part last.
    const Quaternion& q = volume.rotation;
    out.Key("rotation").BeginInlineArray().Float(q.x).Float(q.y).Float(q.z).Float(q.w).EndArray();
    out.Key("scale").Float(volume.scale);
    out.EndObject();
  }
  out.EndArray();
  out.Key("setEntries").BeginArray();
  for (const VolumeDbSetEntry& entry : file.setEntries) {
    out.BeginObject().Field("databaseId", entry.databaseId).Field("volumeCount", entry.volumeCount);
    out.Field("firstVolume", entry.firstVolume).EndObject();
  }
  out.EndArray();
  out.Field("highestLinkNumber", file.highestLinkNumber);
  // The engine keeps a database whose property database is refused, without records: so does the
  // dump, with the reason.
  if (file.hasPropertyDatabase) {
    // Preset so that StringField gets a valid string even if no reason is set. At most one of the
    // two members below appears, and neither does when the file has no property database.
    const char* reason = "";
    if (CDatabase* database = CreateDatabase(stream, &reason)) {
      out.Key("propertyDatabase");
      WriteDatabaseJson(*database, out);
      DestroyDatabase(database);
    } else {
      out.StringField("propertyDatabaseError", reason);
    }
  }
  out.EndObject();
}

bool DumpVolumeDatabase(IStreamIn& stream, JsonWriter& out, std::string& error) {
  VolumeDbFile file;
  // A failed read returns before the first write, with the error filled in by the reader. Once the
  // tables have been read the dump succeeds, even if the property database is refused.
  if (!ReadVolumeDbFile(stream, file, error)) return false;
  WriteVolumeDbJson(file, out, stream);
  return true;
}

}  // namespace qv::tools
