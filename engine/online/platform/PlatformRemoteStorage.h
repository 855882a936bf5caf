// The user's files kept by the platform (cloud files).
// Contract: names are UTF-8; sizes are bytes; a missing file has size 0 and reads nothing.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

namespace qv {

class PlatformRemoteStorage {
 public:
  virtual ~PlatformRemoteStorage() = default;
  virtual int32_t GetFileSize(const char* name) = 0;
  // Bytes read (at most `capacity`).
  virtual int32_t FileRead(const char* name, void* data, int32_t capacity) = 0;
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  virtual int32_t GetFileCount() = 0;
  // The name (cut and terminated) and size of file `index`; false for an index out of range.
  virtual bool GetFileNameAndSize(int32_t index, char* name, uint32_t capacity, int32_t* size) = 0;
};

}  // namespace qv
