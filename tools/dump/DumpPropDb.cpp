// Property databases, as modules/propdb loads them.

#include "engine/core/stream/Stream.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tools/dump/ContentDumps.h"
#include "tools/dump/DumpFormats.h"

namespace qv::tools {

// Writes the database as one complete JSON object, so it can stand alone or follow a Key, as it
// does in WriteVolumeDbJson.
void WriteDatabaseJson(const CDatabase& database, JsonWriter& out) {
  out.BeginObject().StringField("format", "property database");
  out.Field("version", database.version);
  out.Field("categoryCount", database.categoryCount);
  out.Field("byteSize", database.byteSize);
  out.Key("categories").BeginArray();
  for (uint32_t c = 0; c < database.categoryCount; ++c) {
    const CDatabaseCategory& category = database.categories[c];
    out.BeginObject().Field("nameHash", category.nameHash);
    // The hash is written for each category; a name joins it only when the hash equals this one
    // known constant.
    if (category.nameHash == kObjectDbCategoryHash) out.StringField("name", "ObjectDB");
    out.Field("recordCount", category.recordCount);
    out.Key("records").BeginArray();
    for (uint32_t r = 0; r < category.recordCount; ++r) {
      const uint8_t* record = Array24::At(&category, r);
      out.BeginObject().Field("key", DatabaseRecordKey(record));
      // The value is what follows the first four bytes of the record, shown raw because no layout
      // is assumed for it here.
      out.Key("value").Hex(record + 4, kDatabaseRecordSize - 4);
      out.EndObject();
    }
    out.EndArray().EndObject();
  }
  out.EndArray().EndObject();
}

bool DumpPropertyDatabase(IStreamIn& stream, JsonWriter& out, std::string& error) {
  const char* reason = "";
  // The reason starts as an empty string because assigning a null pointer to a std::string is
  // undefined.
  CDatabase* database = CreateDatabase(stream, &reason);
  if (database == nullptr) {
    error = reason;
    return false;
  }
  WriteDatabaseJson(*database, out);
  DestroyDatabase(database);
  return true;
}

}  // namespace qv::tools
