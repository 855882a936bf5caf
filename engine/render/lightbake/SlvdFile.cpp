/*
 * Names a static light volume file, opens it as a user file and writes its header and records. The
 * header comes first, then one record per grid point, and the caller ends the writer it was given.
 */
#include "engine/render/lightbake/SlvdFile.h"

#include <cstring>

namespace qv {

std::string MakeSlvdFileName(const char* name) {
  std::string out = name != nullptr ? name : "";
  const size_t lastSeparator = out.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "maps.v2/room" becomes
  // "maps.v2/room.sldv".
  const size_t dot = out.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && (lastSeparator == std::string::npos || dot > lastSeparator);
  if (hasExtension) out.erase(dot);
  out += ".sldv";
  return out;
}

std::unique_ptr<CFileStreamAdapter> WriteSlvdHeader(const char* name, uint32_t x, uint32_t y, uint32_t z) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  std::unique_ptr<CFileStreamAdapter> writer =
      CFileStreamAdapter::OpenUserFile(MakeSlvdFileName(name).c_str());
  if (writer == nullptr) return nullptr;
  writer->WriteBytes("SLVD", 4);
  writer->WriteUInt32(kSlvdVersion).WriteUInt32(x).WriteUInt32(y).WriteUInt32(z);
  // The chained writes return the writer, so failure is checked once after them.
  if (writer->Failed()) {
    writer->Abandon();
    return nullptr;
  }
  return writer;
}

void WriteSlvdRecord(CValueWriter& writer, const Vec3 colours[6]) {
  for (int i = 0; i < 6; ++i) writer.WriteVec3(colours[i]);
}

}  // namespace qv
