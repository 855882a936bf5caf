// "IFileStorageRequestMgr.Default": storage requests as the game module sees them. The module
// reaches the manager through the interface registry and includes only this header; the records
// below are what it hands in and gets back. The operations keep their slot order after
// IBaseInterface's destructor and class name. StorageRequests.h describes the behaviour.
//
// Threads: main thread only (the worker behind it is the manager's own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

inline constexpr char kFileStorageRequestMgrInterfaceName[] = "IFileStorageRequestMgr.Default";

// Names, folders and file names hold this many characters, terminator included.
inline constexpr size_t kStorageNameSize = 260;
inline constexpr size_t kStorageTextBytes = 520;

// Where a request's file lives: three texts the caller gets back untouched, then the folder and
// the file name under the user folder (the path is folder, '\', file name).
struct StorageDescriptor {
  uint8_t texts[3][kStorageTextBytes];
  char folder[kStorageNameSize];
  char fileName[kStorageNameSize];
};
static_assert(sizeof(StorageDescriptor) == 2080, "the descriptor is handed over as 2080 bytes");

enum class StorageOperation : int32_t { None = -1, Write = 0, Read = 1, Enumerate = 2, Delete = 3 };

// Result codes of a request.
inline constexpr int32_t kStoragePending = 0;
inline constexpr int32_t kStorageSucceeded = 1;
inline constexpr int32_t kStorageFailed = 2;

struct StorageEnumEntry {
  int64_t size;  // -1 when unknown (files of the user folder)
  char name[kStorageNameSize];
};

// What GetResult answers. data stays owned by the request (valid until FreeRequest) and is null
// for a write; entries is the caller's own copy.
struct StorageRequestResult {
  int32_t result = kStorageFailed;
  StorageOperation operation = StorageOperation::None;
  StorageDescriptor descriptor{};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  std::vector<StorageEnumEntry> entries;
};

class IFileStorageRequestMgr : public IBaseInterface {
 public:
  virtual void Reserved() {}
  // Stops the worker and frees every request.
  virtual void Shutdown() = 0;
  // Once per frame: hands finished results back and starts the next queued request. True while
  // the worker is busy.
  virtual bool Update() = 0;
  // requestedSize 0 reads the whole file. Ids start at 1; 0 means the request was not taken.
  virtual uint32_t SubmitRead(const char* name, const StorageDescriptor& descriptor, uint32_t requestedSize) = 0;
  // The file receives the data followed by four zero bytes.
  virtual uint32_t SubmitWrite(const void* data, uint32_t length, const char* name,
                               const StorageDescriptor& descriptor) = 0;
  // Lists the files whose names begin with the descriptor's folder followed by nameFilter.
  virtual uint32_t SubmitEnumerate(const char* nameFilter, const StorageDescriptor& descriptor) = 0;
  virtual uint32_t SubmitDelete(const char* name, const StorageDescriptor& descriptor) = 0;
  virtual void GetResult(uint32_t id, StorageRequestResult& out) = 0;
  virtual void FreeRequest(uint32_t id) = 0;
  virtual void SetAutoFree(uint32_t id) = 0;
  // True while the worker is busy or any request exists.
  virtual bool IsBusy() = 0;
};

}  // namespace qv
