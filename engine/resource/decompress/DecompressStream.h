// The compressed-entry input stream (CAsyncFileStreamIn): reads a compressed archive member front
// to back through the file decompressor, one 256 KB half of its buffer being filled by a job while
// the other is read.
//
// Contract
// - Seek always fails (and sets the error: what follows would not be the bytes asked for); Tell
//   is the number of bytes read; Size is the unpacked size; CanSeek is false.
// - The chunks must give exactly the unpacked size in total. A malformed member (see
//   FileDecompressor.h), a failed file read, a member whose chunks give more or fewer bytes than
//   the unpacked size, and a read past the size all fail the read: the destination is zero-filled
//   and the error sticks. A read never hands out bytes of a member once it is known to be bad.
// - Each stream holds one decompressor reference from creation to Release. Release waits for the
//   job in flight, hands the file back and keeps the buffers of up to two streams for reuse.
// - One thread at a time per stream; creation and Release from any thread.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv {

class CArchiveFile;

// file must be open and stand at the member's data offset. The stream holds the file until
// Release, which hands it to owner, or deletes it (it must come from new) when owner is null. Null
// (the caller keeps the file) when file is null, storedSize or size is 0, or the decompressor or
// memory cannot be had.
IStreamIn* CreateDecompressStream(CArchiveFile* file, uint64_t storedSize, uint64_t size,
                                  IArchiveFileOwner* owner);

}  // namespace qv
