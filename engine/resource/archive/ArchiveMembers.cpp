// Reading members: the pooled file handles, member streams (plain members as a window on the
// archive file, compressed ones through the decompressor) and extraction into temporary files.

#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/archive/ArchiveHandlePool.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/decompress/DecompressStream.h"

namespace qv {
namespace {

// Sizes a buffer on ExtractToTemp's stack, so raising it costs stack space.
constexpr size_t kExtractPiece = 16384;

}  // namespace

// Tries the pool first, then opens a private handle. The caller needs pooled to know whether the
// handle goes back through ReleaseFile or is deleted.
CArchiveFile* CResourceArchive::AcquireFile(bool& pooled) {
  if (handles_ != nullptr) {
    if (CArchiveFile* file = handles_->Acquire()) {
      pooled = true;
      return file;
    }
  }
  pooled = false;
  // path_ is null while the archive is closed.
  if (path_ == nullptr) return nullptr;
  auto* file = new CArchiveFile;
  if (!file->Open(path_)) {
    delete file;
    return nullptr;
  }
  return file;
}

bool CResourceArchive::ReleaseFile(CArchiveFile* file) { return handles_ != nullptr && handles_->Release(file); }

IStreamIn* CResourceArchive::OpenMember(const char* path) {
  const ArchiveFileEntry* entry = FindFile(path);
  if (entry == nullptr) return nullptr;
  const bool compressed = entry->compressed != 0;
  if (compressed && (entry->storedSize == 0 || entry->unpackedSize == 0)) return nullptr;

  bool pooled = false;
  CArchiveFile* file = AcquireFile(pooled);
  if (file == nullptr) return nullptr;
  // A null owner tells the stream that its handle belongs to no pool.
  IArchiveFileOwner* owner = pooled ? handles_ : nullptr;
  IStreamIn* stream = nullptr;
  if (file->Seek(entry->dataOffset)) {
    stream = compressed ? CreateDecompressStream(file, entry->storedSize, entry->unpackedSize, owner)
                        : CreateSubRangeStream(file, entry->dataOffset, entry->storedSize, owner);
  }
  // Reached after a failed seek as well as a failed creation. The handle goes back the way it was
  // obtained; otherwise a pooled one would stay marked in use.
  if (stream == nullptr) {
    if (pooled) {
      ReleaseFile(file);
    } else {
      delete file;
    }
  }
  return stream;
}

bool CResourceArchive::ExtractToTemp(const char* path, char* outPath, size_t outSize) {
  if (outPath == nullptr || outSize == 0) return false;
  IStreamIn* member = OpenMember(path);
  if (member == nullptr) return false;

  // A fixed prefix: the member's own path may hold separators and other characters.
  char folder[kMaxPathSize + 1];
  char temporary[kMaxPathSize + 1];
  IStreamOut* out = nullptr;
  bool copied = false;
  const bool haveFile =
      GetTempFolder(folder, sizeof(folder)) && MakeTempFileName(folder, "arc", temporary, sizeof(temporary));
  // The path and its terminator must fit before copying starts: with outSize 64, at most 63
  // characters pass. A longer path leaves out null, and the temporary file is deleted below.
  if (haveFile && StrLen(temporary) < outSize) out = OpenFileOutStream(temporary, false);
  if (out != nullptr) {
    uint8_t piece[kExtractPiece];
    const uint64_t size = member->Size();
    uint64_t done = 0;
    while (done < size) {
      // A 40000-byte member is copied in pieces of 16384, 16384 and 7232 bytes.
      const size_t length = size - done < kExtractPiece ? static_cast<size_t>(size - done) : kExtractPiece;
      if (member->Read(piece, length) != 0 || out->Write(piece, length) != 0) break;
      done += length;
    }
    // A member of size 0 skips the loop and counts as copied. HasError has to be asked before out
    // is released.
    copied = done == size && !out->HasError();
    out->Release();
  }
  member->Release();
  // Any failure once the temporary name exists removes the partial file.
  if (haveFile && !copied) {
    PlatformDeleteFile(temporary);
    return false;
  }
  if (copied) StrCopy(outPath, temporary, outSize);
  return copied;
}

}  // namespace qv
