// The JSON forms of the object-resource formats, shared by the dumpers of whole files and of the
// records an object resource carries. Each writes one object, its "format" field first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource/objres/WorldPhysicsData.h"
#include "tools/dump/JsonWriter.h"

namespace qv {
struct CDatabase;
class IStreamIn;
struct VolumeDbFile;
namespace objres {
struct CObjList;
}
}  // namespace qv

namespace qv::tools {

void WriteDatabaseJson(const CDatabase& database, JsonWriter& out);
void WriteObjListJson(const objres::CObjList& list, JsonWriter& out);
// World collision data read whole from a stream's position to its end: the bytes (the shape set
// is shown as they hold it) and what the engine's loader made of them (null when it refused them,
// the reason then in `error`).
struct LoadedWorldPhysics {
  std::vector<uint8_t> bytes;
  std::unique_ptr<CWorldPhysicsData> data;
};
bool LoadWorldPhysics(IStreamIn& stream, LoadedWorldPhysics& out, std::string& error);
void WriteWorldPhysicsJson(const LoadedWorldPhysics& loaded, JsonWriter& out);
// The stream stands where the file's property database would start; it is read when the file has
// one.
void WriteVolumeDbJson(const VolumeDbFile& file, JsonWriter& out, IStreamIn& stream);

}  // namespace qv::tools
