// Helpers of the storage request tests: a temporary user folder, descriptors, and a loop that
// drives Update until a request has its result.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/online/cloud/CloudStorage.h"
#include "engine/resource/storage/StorageRequests.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {

inline StorageDescriptor Descriptor(const char* folder, const char* fileName) {
  StorageDescriptor d{};
  std::memcpy(d.texts[0], "kept as given", 14);
  StrCopy(d.folder, folder, sizeof(d.folder));
  StrCopy(d.fileName, fileName, sizeof(d.fileName));
  return d;
}

// Updates until the request has its result (or its worker gives up after a long while).
inline void RunUntilDone(StorageRequestListMgr& mgr, uint32_t id, StorageRequestResult& out) {
  for (int i = 0; i < 20000; ++i) {
    mgr.Update();
    mgr.GetResult(id, out);
    if (out.result != kStoragePending) return;
    SleepMs(1);
  }
  ADD_FAILURE() << "request " << id << " never finished";
}

inline void RunUntilIdle(StorageRequestListMgr& mgr) {
  for (int i = 0; i < 20000 && mgr.Update(); ++i) SleepMs(1);
}

// A cloud with a listing, whose writes may be made to fail.
class FakeListingCloud final : public ICloudStorageProvider {
 public:
  int64_t GetFileSize(const char* name) override {
    auto it = files.find(name);
    return it == files.end() ? 0 : static_cast<int64_t>(it->second.size());
  }
  int64_t ReadFile(const char* name, void* buffer, uint32_t size) override {
    auto it = files.find(name);
    if (it == files.end()) return 0;
    const size_t count = std::min<size_t>(size, it->second.size());
    std::memcpy(buffer, it->second.data(), count);
    return static_cast<int64_t>(count);
  }
  bool WriteFile(const char* name, const void* data, uint32_t size) override {
    if (failWrites) return false;
    files[name] = std::string(static_cast<const char*>(data), size);
    return true;
  }
  int32_t GetFileCount() override { return static_cast<int32_t>(files.size()); }
  bool GetFileInfo(int32_t index, char* name, size_t nameSize, int64_t* size) override {
    if (index < 0 || index >= GetFileCount()) return false;
    auto it = std::next(files.begin(), index);
    StrCopy(name, it->first.c_str(), nameSize);
    *size = static_cast<int64_t>(it->second.size());
    return true;
  }

  std::map<std::string, std::string> files;
  bool failWrites = false;
};

}  // namespace qv::test
