// Placeholder until the decompressor threads exist: no compressed member can be opened.
#include "engine/resource/decompress/DecompressStream.h"
#include "engine/resource/decompress/FileDecompressor.h"

namespace qv {

class CFileDecompressor {};

CFileDecompressor* GetFileDecompressor() {
  static CFileDecompressor instance;
  return &instance;
}

void ReleaseFileDecompressorReference(CFileDecompressor*) {}

IStreamIn* CreateDecompressStream(CArchiveFile*, uint64_t, uint64_t, IArchiveFileOwner*) { return nullptr; }

}  // namespace qv
