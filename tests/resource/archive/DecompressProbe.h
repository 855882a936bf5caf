// Whether this build streams compressed members at all: asks the decompressing stream directly,
// bypassing the archive reader, so a reader fault never passes for a missing decompressor.
#pragma once

#include <string>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/resource/decompress/DecompressStream.h"

namespace qv::test {

// member: a compressed member of the archive at path.
inline bool CanStreamCompressedMember(const std::string& path, uint64_t dataOffset, uint64_t storedSize,
                                      uint64_t unpackedSize) {
  // From new: a stream without an owner deletes its handle on Release.
  auto* file = new CArchiveFile;
  if (!file->Open(path.c_str()) || !file->Seek(dataOffset)) {
    delete file;
    return false;
  }
  IStreamIn* stream = CreateDecompressStream(file, storedSize, unpackedSize, nullptr);
  if (stream == nullptr) {
    delete file;
    return false;
  }
  stream->Release();
  return true;
}

}  // namespace qv::test
