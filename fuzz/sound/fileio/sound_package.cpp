// The sound package reader over arbitrary bytes. Whatever the bytes, reading never crashes, hangs
// or allocates beyond the header cap; an accepted header holds only files inside the package,
// every table sorted by (file id, language id) with nonzero block sizes, a sorted language map,
// and each entry is found again by the lookup.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/sound/fileio/SoundPackage.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

void CheckTable(const std::vector<qv::SoundPackageEntry>& table, uint64_t packageSize) {
  for (size_t i = 0; i < table.size(); ++i) {
    const qv::SoundPackageEntry& entry = table[i];
    qv::fuzz::Check(entry.blockSize != 0);
    qv::fuzz::Check(entry.Offset() + entry.fileSize <= packageSize);
    if (i > 0) {
      qv::fuzz::Check(table[i - 1].fileId < entry.fileId ||
                      (table[i - 1].fileId == entry.fileId && table[i - 1].languageId < entry.languageId));
    }
    qv::fuzz::Check(qv::FindSoundPackageEntry(table, entry.fileId, entry.languageId) == &entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  if (!stream) return 0;
  qv::SoundPackageHeader header;
  std::string error;
  if (!qv::ReadSoundPackageHeader(*stream, header, error)) {
    qv::fuzz::Check(!error.empty());
    return 0;
  }
  qv::fuzz::Check(header.version >= 1 && header.headerSize != 0 && uint64_t{header.headerSize} + 8 <= size);
  for (size_t i = 0; i < header.languages.size(); ++i) {
    qv::fuzz::Check(header.languages[i].name.size() <= qv::kMaxSoundLanguageNameLength);
    if (i > 0) qv::fuzz::Check(header.languages[i - 1].name < header.languages[i].name);
    qv::fuzz::Check(qv::FindSoundPackageLanguage(header.languages, header.languages[i].name) ==
                        header.languages[i].id ||
                    header.languages[i].name.find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::u16string::npos);
  }
  CheckTable(header.banks, size);
  CheckTable(header.streamedFiles, size);
  CheckTable(header.externalFiles, size);
  return 0;
}
