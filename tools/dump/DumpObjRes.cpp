// Object resources and object lists, as the engine's readers load them.

#include <string>
#include <string_view>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/ObjListFormat.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/volume/db/VolumeDbFile.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tools/dump/ContentDumps.h"
#include "tools/dump/DumpFormats.h"

namespace qv::tools {

namespace {

// Hashes each known name and compares it with the key, as a record carries no type name. Null for
// other types, which are then shown by key, size and offset alone.
const char* KnownTypeName(uint32_t key) {
  for (const char* name : {objres::kObjListTypeName, objres::kObjPropsTypeName, objres::kWorldPhysicsTypeName,
                           objres::kVolumeDbTypeName, objres::kObjResTypeName}) {
    if (ComputeNameHash(name) == key) return name;
  }
  return nullptr;
}

// Each record with what its reader makes of it; a record its reader refuses shows the reason, as
// the engine loads the rest of the resource without it.
class RecordDumper final : public objres::IObjResVisitor {
 public:
  // The writer is borrowed and must outlive the dumper. Its nesting carries over from call to
  // call: OnHeader opens the object and the array, each OnRecord adds one element, and Finish
  // closes both.
  explicit RecordDumper(JsonWriter& out) : out_(out) {}

  bool OnHeader(const objres::ObjResHeader& header) override {
    out_.BeginObject().StringField("format", "object resource");
    out_.Field("version", header.version)
        .Field("value", header.value)
        .Field("recordCount", header.recordCount);
    out_.Key("records").BeginArray();
    return true;
  }

  void OnRecord(const objres::ObjResRecord& record, IStreamIn& bytes) override {
    out_.BeginObject().Field("typeKey", record.typeKey);
    if (const char* name = KnownTypeName(record.typeKey)) out_.StringField("type", name);
    out_.Field("size", record.size).Field("offset", record.offset);
    // Set by the object list and property loaders alone; the other two kinds write their error
    // themselves, so a record gets at most one "error" field.
    const char* reason = nullptr;
    // An empty record skips its reader, here and in the branches below, and shows neither content
    // nor error.
    if (record.typeKey == objres::kObjListTypeKey && record.size > 0) {
      if (objres::CObjList* list = objres::LoadObjList(bytes, &reason)) {
        out_.Key("content");
        WriteObjListJson(*list, out_);
        // The list belongs to this method and is released only after the JSON is written, since
        // the writing reads its entries and strings.
        objres::DestroyObjList(list);
      }
    } else if (record.typeKey == objres::kObjPropsTypeKey && record.size > 0) {
      if (CDatabase* database = CreateDatabase(bytes, &reason)) {
        out_.Key("content");
        WriteDatabaseJson(*database, out_);
        DestroyDatabase(database);
      }
    } else if (record.typeKey == ComputeNameHash(objres::kWorldPhysicsTypeName) && record.size > 0) {
      std::string error;
      LoadedWorldPhysics loaded;
      if (LoadWorldPhysics(bytes, loaded, error)) {
        out_.Key("content");
        WriteWorldPhysicsJson(loaded, out_);
      } else {
        out_.StringField("error", error);
      }
    } else if (record.typeKey == ComputeNameHash(objres::kVolumeDbTypeName) && record.size > 0) {
      std::string error;
      VolumeDbFile file;
      if (ReadVolumeDbFile(bytes, file, error)) {
        out_.Key("content");
        // The stream is handed on as ReadVolumeDbFile left it, where the file's property database
        // would start, so nothing may move it between the two calls.
        WriteVolumeDbJson(file, out_, bytes);
      } else {
        out_.StringField("error", error);
      }
    }
    if (reason != nullptr) out_.StringField("error", reason);
    out_.EndObject();
  }

  // Call once, after a walk that succeeded. After a failed walk the JSON stays unclosed and has to
  // be thrown away.
  void Finish() { out_.EndArray().EndObject(); }

 private:
  JsonWriter& out_;
};

}  // namespace

// Writes a complete object with its own "format" field, so it serves both as a whole dump and as
// the "content" of a record.
void WriteObjListJson(const objres::CObjList& list, JsonWriter& out) {
  out.BeginObject().StringField("format", "object list");
  out.Field("version", list.version)
      .Field("groupCount", list.groupCount)
      .Field("entryCount", list.entryCount);
  out.Field("blockASize", list.blockASize)
      .Field("blockBSize", list.blockBSize)
      .Field("blockCSize", list.blockCSize);
  out.Key("blockC").Hex(list.blockC, list.blockCSize);
  out.Key("groups").BeginArray();
  // Each group reaches its entries through firstEntry and its own entryCount; the list's total is
  // shown but does not bound the loops. A group with no entries writes an empty array and leaves
  // the pointer unread.
  for (uint32_t g = 0; g < list.groupCount; ++g) {
    const objres::CObjListGroup& group = list.groups[g];
    out.BeginObject().Field("groupId", group.groupId).Field("entryCount", group.entryCount);
    out.Key("entries").BeginArray();
    for (uint32_t e = 0; e < group.entryCount; ++e) {
      const objres::CObjListEntry& entry = group.firstEntry[e];
      out.BeginObject().StringField("className", entry.className).StringField("objectName", entry.objectName);
      out.Field("value", entry.value).Field("objectNameHash", entry.objectNameHash);
      out.Field("propertyIndex", entry.propertyIndex);
      out.Key("position")
          .BeginInlineArray()
          .Float(entry.position.x)
          .Float(entry.position.y)
          .Float(entry.position.z);
      out.EndArray();
      out.Key("rotation")
          .BeginInlineArray()
          .Float(entry.rotation.x)
          .Float(entry.rotation.y)
          .Float(entry.rotation.z);
      // The rotation is written in the order x, y, z, w.
      out.Float(entry.rotation.w).EndArray();
      out.EndObject();
    }
    out.EndArray().EndObject();
  }
  out.EndArray().EndObject();
}

bool DumpObjectList(IStreamIn& stream, JsonWriter& out, std::string& error) {
  // Starts as an empty string because it is assigned to a std::string on failure, which a null
  // pointer would break.
  const char* reason = "";
  objres::CObjList* list = objres::LoadObjList(stream, &reason);
  if (list == nullptr) {
    error = reason;
    return false;
  }
  WriteObjListJson(*list, out);
  objres::DestroyObjList(list);
  return true;
}

// A record whose content is refused does not fail the dump; its error is shown in place and the
// walk goes on. When the walk itself fails, out may already hold part of the JSON, which RunDump
// does not print.
bool DumpObjectResource(IStreamIn& stream, JsonWriter& out, std::string& error) {
  RecordDumper dumper(out);
  const char* reason = "";
  if (!objres::WalkObjRes(stream, dumper, &reason)) {
    error = reason;
    return false;
  }
  dumper.Finish();
  return true;
}

}  // namespace qv::tools
