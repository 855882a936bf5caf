// An archive's header, name block, file records and directory records from arbitrary bytes. The
// reader must accept exactly the files whose tables fit (checked here against a plain model of the
// rules), and an accepted archive must report what its header says.

#include <cstdint>
#include <cstring>

#include "fuzz/common/FuzzCheck.h"
#include "fuzz/resource/archive/ArchiveFuzzFile.h"

namespace {

using qv::fuzz::Check;

uint32_t U32(const uint8_t* data, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, 4);
  return value;
}

uint64_t U64(const uint8_t* data, uint64_t offset) {
  uint64_t value;
  std::memcpy(&value, data + offset, 8);
  return value;
}

// Whether the bytes make an archive the engine may open.
bool ModelAccepts(const uint8_t* data, uint64_t size) {
  if (size < 48 || std::memcmp(data, "KVAR", 4) != 0 || U32(data, 4) != 3) return false;
  const uint64_t names = U32(data, 8);
  const uint64_t directories = U32(data, 12);
  const uint64_t files = U32(data, 16);
  if (48 + names + files * 32 + directories * 16 > size) return false;
  const uint64_t fileRecords = 48 + names;
  for (uint64_t i = 0; i < files; ++i) {
    const uint64_t record = fileRecords + 32 * i;
    const uint64_t offset = U64(data, record + 4);
    const uint64_t stored = U64(data, record + 12);
    if (U32(data, record) >= names) return false;
    // Exact arithmetic: a wrapped end must not pass.
    if (offset > size || stored > size - offset) return false;
  }
  const uint64_t directoryRecords = fileRecords + 32 * files;
  uint64_t owned = 0;
  for (uint64_t i = 0; i < directories; ++i) {
    const uint64_t record = directoryRecords + 16 * i;
    if (U32(data, record) >= names) return false;
    for (uint64_t link : {U32(data, record + 4), U32(data, record + 8)}) {
      if (link != 0xFFFFFFFFu && link >= directories) return false;
    }
    owned += U32(data, record + 12);
  }
  return owned <= files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::CResourceArchive archive;
  const bool opened = qv::fuzz::OpenArchiveOnBytes(archive, data, size);
  Check(opened == ModelAccepts(data, size));
  Check(archive.IsOpen() == opened);
  if (!opened) {
    Check(archive.GetOpenError()[0] != '\0');
    return 0;
  }
  Check(archive.GetDirectoryCount() == U32(data, 12));
  for (uint32_t i = 0; i < 3; ++i) Check(archive.GetFlag(i) == (U32(data, 20 + 4 * i) != 0));
  for (uint32_t i = 0; i < 4; ++i) Check(archive.GetValue(i) == U32(data, 32 + 4 * i));
  // Every name is terminated inside the block: strlen must stay within it (the sanitizer watches).
  const uint32_t nameSize = U32(data, 8);
  const qv::ArchiveDirEntry* directories = archive.GetDirectories();
  for (uint32_t d = 0; d < archive.GetDirectoryCount(); ++d) {
    Check(std::strlen(directories[d].name) < nameSize);
    for (uint32_t f = 0; f < directories[d].fileCount; ++f) {
      const qv::ArchiveFileEntry& file = directories[d].firstFile[f];
      Check(std::strlen(file.name) < nameSize);
      Check(file.dataOffset + file.storedSize <= size);
    }
  }
  archive.Close();
  Check(!archive.IsOpen() && archive.GetDirectoryCount() == 0);
  return 0;
}
