/*
 * Chooses the dumper for a content file and runs it. A table ties the first four bytes, or an
 * option name, to a dump function. RunDump opens the file, picks a row and lets its function build
 * the JSON in memory, and prints it only on success, so a refused file leaves stdout empty.
 */
#include "tools/dump/DumpFormats.h"

#include <cstdio>
#include <cstring>

#include "engine/core/stream/Stream.h"

namespace qv::tools {

// These are defined in source files of their own. Namespace and parameters must match the
// definitions, or the link fails.
bool DumpPropertyDatabase(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpObjectList(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpObjectResource(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpBundle(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpWorldSave(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpWorldPhysics(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpSoundPackage(IStreamIn& stream, JsonWriter& out, std::string& error);
bool DumpVolumeDatabase(IStreamIn& stream, JsonWriter& out, std::string& error);

std::span<const DumpFormat> DumpFormats() {
  // Static, so the returned span stays valid after the call.
  static const DumpFormat kFormats[] = {
      {"PRDB", "property database", DumpPropertyDatabase},
      {"OBJL", "object list", DumpObjectList},
      {"OBJR", "object resource", DumpObjectResource},
      {"BNDL", "bundle", DumpBundle},
      {"\xD3\x07\x00\x00", "world save", DumpWorldSave},  // the tag 2003, little-endian
      {"AKPK", "sound package", DumpSoundPackage},
      {"VOLM", "volume database", DumpVolumeDatabase},
      {"", "world collision data", DumpWorldPhysics, "world-physics"},
  };
  return kFormats;
}

int RunDump(const std::string& path, const char* formatOption) {
  StreamInPtr stream(OpenFileStreamIn(path.c_str()));
  if (!stream) {
    std::fprintf(stderr, "qv-dump: %s: cannot open the file\n", path.c_str());
    return kDumpFailed;
  }
  char magic[4] = {};
  // Goes back to offset 0 because a dump function expects the whole file. A file under 4 bytes is
  // not read here and has no magic, but can still be dumped by option name.
  const bool hasMagic = stream->Size() >= 4 && stream->Read(magic, 4) == 0 && stream->Seek(0) == 0;
  const DumpFormat* format = nullptr;
  for (const DumpFormat& candidate : DumpFormats()) {
    if (candidate.dump == nullptr) continue;
    if (formatOption != nullptr) {
      // A given option replaces the magic test altogether, so the file's first bytes are not
      // compared.
      if (candidate.option != nullptr && std::strcmp(candidate.option, formatOption) == 0) format = &candidate;
    } else if (hasMagic && candidate.magic[0] != '\0' && std::memcmp(candidate.magic, magic, 4) == 0) {
      format = &candidate;
    }
  }
  if (format == nullptr && formatOption != nullptr) {
    std::fprintf(stderr, "qv-dump: %s: no format is named %s\n", path.c_str(), formatOption);
    return kDumpFailed;
  }
  if (format == nullptr) {
    std::fprintf(stderr, "qv-dump: %s: not a format qv-dump knows (unknown magic)\n", path.c_str());
    return kDumpFailed;
  }
  JsonWriter out;
  std::string error;
  if (!format->dump(*stream, out, error)) {
    std::fprintf(stderr, "qv-dump: %s: %s: %s\n", path.c_str(), format->name, error.c_str());
    return kDumpFailed;
  }
  std::fwrite(out.Text().data(), 1, out.Text().size(), stdout);
  // Flushing brings out write errors still held in the buffer, such as a full disk, so that they
  // reach the exit code.
  return std::fflush(stdout) == 0 ? kDumpDone : kDumpFailed;
}

}  // namespace qv::tools
