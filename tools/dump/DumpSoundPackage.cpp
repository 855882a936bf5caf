// Sound file packages, as the sound file I/O loads their headers.

#include <cstdio>

#include "engine/core/string/TextConvert.h"
#include "engine/sound/fileio/SoundPackage.h"
#include "tools/dump/DumpFormats.h"

namespace qv::tools {

namespace {

// External ids are 64-bit hashes, beyond what JSON readers keep exactly in a number: they are
// shown as "0x" and 16 hex digits.
void WriteEntries(const std::vector<SoundPackageEntry>& table, bool external, JsonWriter& out) {
  // Writes a whole array as one value, so the caller must have written the Key first.
  out.BeginArray();
  for (const SoundPackageEntry& entry : table) {
    out.BeginObject();
    if (external) {
      // The 19 characters are "0x", 16 digits and the terminator. The zero padding keeps the width
      // fixed: an id of 0x1f becomes 0x000000000000001f.
      char hex[19];
      std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(entry.fileId));
      out.StringField("fileId", hex);
    } else {
      out.Field("fileId", entry.fileId);
    }
    out.Field("languageId", entry.languageId);
    out.Field("blockSize", entry.blockSize).Field("startBlock", entry.startBlock);
    out.Field("offset", entry.Offset()).Field("fileSize", entry.fileSize);
    out.EndObject();
  }
  out.EndArray();
}

}  // namespace

bool DumpSoundPackage(IStreamIn& stream, JsonWriter& out, std::string& error) {
  SoundPackageHeader header;
  // The header is read in full before anything is written, so a refused package leaves the writer
  // untouched.
  if (!ReadSoundPackageHeader(stream, header, error)) return false;
  out.BeginObject().StringField("format", "sound package");
  out.Field("headerSize", header.headerSize).Field("version", header.version);
  out.Key("languages").BeginArray();
  for (const SoundPackageLanguage& language : header.languages) {
    // The first call measures the UTF-8 length and the second converts into a string of that size.
    // The capacity passed is one more than size(), counting the terminator that a std::string
    // keeps after its last character.
    std::string name(Utf16ToUtf8Length(language.name.data(), language.name.size()), '\0');
    Utf16ToUtf8(language.name.data(), language.name.size(), name.data(), name.size() + 1);
    out.BeginObject().StringField("name", name).Field("id", language.id).EndObject();
  }
  out.EndArray();
  out.Key("banks");
  WriteEntries(header.banks, false, out);
  out.Key("streamedFiles");
  WriteEntries(header.streamedFiles, false, out);
  out.Key("externalFiles");
  // Only this table gives fileId as a string; in the two tables above it is a number.
  WriteEntries(header.externalFiles, true, out);
  out.EndObject();
  return true;
}

}  // namespace qv::tools
