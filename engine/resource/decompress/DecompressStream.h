// The compressed-entry input stream (CAsyncFileStreamIn): reads a compressed archive member front
// to back through the file decompressor, one 256 KB half being filled while the other is read.
// Seek always fails; Tell is the number of bytes read; Size is the unpacked size.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv {

class CArchiveFile;

// file must be open and stand at the member's data offset. The stream holds the file until
// Release, which hands it to owner, or deletes it (it must come from new) when owner is null. Null
// (the caller keeps the file) when file is null, storedSize or size is 0, or the decompressor
// cannot be had.
IStreamIn* CreateDecompressStream(CArchiveFile* file, uint64_t storedSize, uint64_t size, IArchiveFileOwner* owner);

}  // namespace qv
