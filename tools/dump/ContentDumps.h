// The JSON forms of the object-resource formats, shared by the dumpers of whole files and of the
// records an object resource carries. Each writes one object, its "format" field first.
#pragma once

#include "tools/dump/JsonWriter.h"

namespace qv {
struct CDatabase;
class CWorldPhysicsData;
class IStreamIn;
struct VolumeDbFile;
namespace objres {
struct CObjList;
}
}  // namespace qv

namespace qv::tools {

void WriteDatabaseJson(const CDatabase& database, JsonWriter& out);
void WriteObjListJson(const objres::CObjList& list, JsonWriter& out);
void WriteWorldPhysicsJson(const CWorldPhysicsData& data, JsonWriter& out);
// The stream stands where the file's property database would start; it is read when the file has
// one.
void WriteVolumeDbJson(const VolumeDbFile& file, JsonWriter& out, IStreamIn& stream);

}  // namespace qv::tools
