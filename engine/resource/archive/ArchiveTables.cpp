// Reading an archive's header, name block, file records and directory records into the one memory
// block, checking every count, offset, link and size against the file first: the archive is
// outside input.

#include <cstdint>
#include <cstring>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/decompress/ChunkReader.h"

namespace qv {
namespace {

constexpr uint32_t kHeaderSize = 48;
constexpr uint32_t kVersion = 3;
constexpr uint32_t kFileRecordSize = 32;
constexpr uint32_t kDirectoryRecordSize = 16;
constexpr uint32_t kNoDirectory = 0xFFFFFFFFu;
// Records are read in batches of this many bytes (a multiple of both record sizes).
constexpr size_t kBatchBytes = 4096;

uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

uint64_t LoadU64(const uint8_t* bytes) { return LoadU32(bytes) | (uint64_t{LoadU32(bytes + 4)} << 32); }

constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Reads count records of recordSize bytes and hands each to visit (which may refuse it).
template <typename Visit>
bool ForEachRecord(IStreamIn& stream, uint32_t count, uint32_t recordSize, Visit visit) {
  uint8_t batch[kBatchBytes];
  const uint32_t perBatch = kBatchBytes / recordSize;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < perBatch ? count - done : perBatch;
    if (stream.Read(batch, size_t{n} * recordSize) != 0) return false;
    for (uint32_t i = 0; i < n; ++i) {
      if (!visit(done + i, batch + size_t{i} * recordSize)) return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

bool CResourceArchive::Refuse(const char* reason) {
  openError_ = reason;
  return false;
}

bool CResourceArchive::ReadHeader(const char* path, IStreamIn& stream) {
  const uint64_t fileSize = stream.Size();
  uint8_t header[kHeaderSize];
  if (fileSize < kHeaderSize || stream.Read(header, kHeaderSize) != 0) {
    return Refuse("the file is shorter than an archive header");
  }
  if (std::memcmp(header, "KVAR", 4) != 0) return Refuse("not an archive (wrong magic)");
  if (LoadU32(header + 4) != kVersion) return Refuse("unsupported archive version");
  const uint32_t nameSize = LoadU32(header + 8);
  const uint32_t directoryCount = LoadU32(header + 12);
  const uint32_t fileCount = LoadU32(header + 16);
  for (int i = 0; i < 3; ++i) flags_[i] = LoadU32(header + 20 + 4 * i) != 0;
  for (int i = 0; i < 4; ++i) values_[i] = LoadU32(header + 32 + 4 * i);

  // Every product fits in 64 bits (at most 2^32 x 32), so the sum cannot wrap.
  const uint64_t tablesEnd = uint64_t{kHeaderSize} + nameSize + uint64_t{fileCount} * kFileRecordSize +
                             uint64_t{directoryCount} * kDirectoryRecordSize;
  if (tablesEnd > fileSize) return Refuse("the header's counts do not fit in the file");

  // The block: names (one extra byte keeps the last name terminated), file entries, directory
  // entries, the path. The tables fit in the file, so these sizes are bounded by it.
  const uint64_t namesBytes = AlignUp(uint64_t{nameSize} + 1, alignof(ArchiveFileEntry));
  const uint64_t filesBytes = uint64_t{fileCount} * sizeof(ArchiveFileEntry);
  const uint64_t directoriesBytes =
      AlignUp(uint64_t{directoryCount} * sizeof(ArchiveDirEntry), alignof(ArchiveDirEntry));
  const size_t pathBytes = StrLen(path) + 1;
  const uint64_t blockBytes = namesBytes + filesBytes + directoriesBytes + pathBytes;
  if (blockBytes > SIZE_MAX) return Refuse("the archive's tables do not fit in memory");
  block_ = MemAlloc(static_cast<size_t>(blockBytes));
  if (block_ == nullptr) return Refuse("out of memory for the archive's tables");

  char* names = static_cast<char*>(block_);
  auto* files = reinterpret_cast<ArchiveFileEntry*>(names + namesBytes);
  auto* directories = reinterpret_cast<ArchiveDirEntry*>(reinterpret_cast<char*>(files) + filesBytes);
  char* pathCopy = reinterpret_cast<char*>(directories) + directoriesBytes;

  std::memset(names, 0, static_cast<size_t>(namesBytes));
  if (nameSize > 0 && stream.Read(names, nameSize) != 0) return Refuse("the name block cannot be read");

  const char* reason = "the file records cannot be read";
  const bool filesRead =
      ForEachRecord(stream, fileCount, kFileRecordSize, [&](uint32_t i, const uint8_t* record) {
        const uint32_t nameOffset = LoadU32(record);
        const uint64_t dataOffset = LoadU64(record + 4);
        const uint64_t storedSize = LoadU64(record + 12);
        if (nameOffset >= nameSize) {
          reason = "a file name lies outside the name block";
          return false;
        }
        if (storedSize > fileSize || dataOffset > fileSize - storedSize) {
          reason = "a member's data runs past the end of the file";
          return false;
        }
        const uint64_t unpackedSize = LoadU64(record + 20);
        const uint32_t compressed = LoadU32(record + 28);
        // Loaders size their buffers by a stream's size: a claim its chunks cannot give is
        // refused here, not found out after the allocation. A compressed member of no stored
        // bytes never opens (OpenMember refuses it), so its claim sizes nothing and the rest of
        // the archive stays readable.
        if (compressed != 0 && storedSize != 0 && unpackedSize > MaxMemberUnpackedSize(storedSize)) {
          reason = "a compressed member claims more bytes than its chunks can unpack to";
          return false;
        }
        files[i] = ArchiveFileEntry{names + nameOffset, dataOffset, storedSize, unpackedSize, compressed};
        return true;
      });
  if (!filesRead) return Refuse(reason);

  reason = "the directory records cannot be read";
  uint64_t filesOwned = 0;
  const bool directoriesRead =
      ForEachRecord(stream, directoryCount, kDirectoryRecordSize, [&](uint32_t i, const uint8_t* record) {
        const uint32_t nameOffset = LoadU32(record);
        const uint32_t firstChild = LoadU32(record + 4);
        const uint32_t nextSibling = LoadU32(record + 8);
        const uint32_t ownFiles = LoadU32(record + 12);
        if (nameOffset >= nameSize) {
          reason = "a directory name lies outside the name block";
          return false;
        }
        if ((firstChild != kNoDirectory && firstChild >= directoryCount) ||
            (nextSibling != kNoDirectory && nextSibling >= directoryCount)) {
          reason = "a directory links to a directory that does not exist";
          return false;
        }
        if (ownFiles > fileCount - filesOwned) {
          reason = "the directories own more files than the archive holds";
          return false;
        }
        directories[i] = ArchiveDirEntry{names + nameOffset, ownFiles, files + filesOwned,
                                         firstChild == kNoDirectory ? nullptr : directories + firstChild,
                                         nextSibling == kNoDirectory ? nullptr : directories + nextSibling};
        filesOwned += ownFiles;
        return true;
      });
  if (!directoriesRead) return Refuse(reason);

  std::memcpy(pathCopy, path, pathBytes);
  files_ = files;
  fileCount_ = fileCount;
  directories_ = directories;
  directoryCount_ = directoryCount;
  path_ = pathCopy;
  return true;
}

}  // namespace qv
