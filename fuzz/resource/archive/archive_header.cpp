// An archive's header, name block, file records and directory records from arbitrary bytes. The
// reader must accept exactly the files whose tables fit and whose compressed members claim no more
// than their chunks can unpack to (checked here against a plain model of the rules), and an
// accepted archive must report what its header says.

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

// The most a compressed member of `stored` bytes can unpack to. A chunk that gives up to 65536
// bytes holds a zlib stream (at least 2 + 1 + 4 bytes) after its 8 bytes of lengths: 15 bytes,
// padded to 16 unless it is the member's last. A stored chunk gives what it holds past its lengths.
// The best of two layouts: only zlib chunks (the last unpadded), or padded zlib chunks and then a
// stored chunk in what is left.
uint64_t ModelMostUnpacked(uint64_t stored) {
  const uint64_t onlyZlib = (stored + 1) / 16 * 65536;
  const uint64_t padded = stored / 16;
  const uint64_t tail = stored - padded * 16;
  const uint64_t zlibThenStored = padded * 65536 + (tail > 8 ? tail - 8 : 0);
  return onlyZlib > zlibThenStored ? onlyZlib : zlibThenStored;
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
    if (U32(data, record + 28) != 0 && stored != 0 && U64(data, record + 20) > ModelMostUnpacked(stored)) return false;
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
  // Each entry carries its record's fields, and each name lies in the block with its terminator at
  // the latest at the block's end (a last name without one is cut there).
  const uint64_t nameSize = U32(data, 8);
  const uint64_t fileRecords = 48 + nameSize;
  const uint64_t directoryRecords = fileRecords + 32 * uint64_t{U32(data, 16)};
  const qv::ArchiveDirEntry* directories = archive.GetDirectories();
  if (archive.GetDirectoryCount() == 0) return 0;
  const char* names = directories[0].name - U32(data, directoryRecords);
  auto nameFits = [&](const char* name, uint32_t offset) {
    return name == names + offset && offset + std::strlen(name) <= nameSize;
  };
  uint64_t k = 0;
  for (uint32_t d = 0; d < archive.GetDirectoryCount(); ++d) {
    Check(nameFits(directories[d].name, U32(data, directoryRecords + 16 * d)));
    Check(directories[d].fileCount == U32(data, directoryRecords + 16 * d + 12));
    for (uint32_t f = 0; f < directories[d].fileCount; ++f, ++k) {
      const qv::ArchiveFileEntry& file = directories[d].firstFile[f];
      const uint64_t record = fileRecords + 32 * k;
      Check(nameFits(file.name, U32(data, record)));
      Check(file.dataOffset == U64(data, record + 4) && file.storedSize == U64(data, record + 12));
      Check(file.unpackedSize == U64(data, record + 20) && file.compressed == U32(data, record + 28));
      Check(file.dataOffset + file.storedSize <= size);
      Check(file.compressed == 0 || file.storedSize == 0 || file.unpackedSize <= ModelMostUnpacked(file.storedSize));
    }
  }
  archive.Close();
  Check(!archive.IsOpen() && archive.GetDirectoryCount() == 0);
  return 0;
}
