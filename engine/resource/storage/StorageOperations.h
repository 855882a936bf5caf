// The four operations storage requests run on their worker, against the file manager's user
// files (the cloud first, then the user folder) and the cloud listing.
//
// - Names: the folder, the file name and an enumerate filter each pass the file manager's game-name
//   check (no ".." component, no drive or device prefix) and may not start with a separator (no
//   absolute path); otherwise the request fails with 2 and nothing is touched.
// - Write: the data (length bytes) into OpenUserFileWrite; 2 when no stream opens, a write fails,
//   or the stored file does not hold the data after the close (the close's own flush, rename or
//   cloud store failed). The data is freed and the pointer cleared either way.
// - Read: OpenUserFileRead; size 0 reads the whole file. 2 without a file, for a size above
//   kStorageMaxReadBytes, or when fewer bytes are there than asked for (checked before the buffer
//   is taken, and again by the read itself); a failed read hands no buffer back.
// - Delete: the user folder's file; 1 when it was deleted.
// - Enumerate: with a cloud provider, every cloud file whose name (with '/' as '\') begins with the
//   folder followed by the filter, ignoring case, gives {its size, the rest of the name in upper
//   case}; without one, the user folder's plain files at that path give {-1, name as stored}.
//   1, with or without entries.
//
// Threads: the storage worker (any thread, one request at a time).
#pragma once

#include "engine/resource/storage/StorageRequests.h"

namespace qv {

class CFileMgr;

// The operations over `files` (the user value).
StorageOperations MakeFileStorageOperations(CFileMgr& files);

}  // namespace qv
