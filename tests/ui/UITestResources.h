// Resources made loaded by hand for the file opener and the image creator: a handle locked with
// the data attached as a finished load, unlocked and unloaded when the holder goes.
#pragma once

#include <string>

#include "engine/resource/core/ResourceCore.h"

namespace qv::test {

class LoadedResource {
 public:
  LoadedResource(const char* name, CResourceType* type, void* data) {
    GetResourceHandle(name, handle_);
    handle_->Lock();
    ResourceData* record = ResourceData::Create(type);
    record->data = data;
    handle_->SetData(record);
  }
  ~LoadedResource() {
    handle_->Unlock();
    handle_.Reset();
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  }
  LoadedResource(const LoadedResource&) = delete;
  LoadedResource& operator=(const LoadedResource&) = delete;

 private:
  ResourceHandleRef handle_;
};

// A handler whose data the test owns.
class BorrowedDataType final : public CResourceType {
 public:
  void* Load(IStreamIn&) override { return nullptr; }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void*) override {}
  void Destroy(void*) override {}
  uint32_t GetSize(void*) override { return 1; }
};

}  // namespace qv::test
