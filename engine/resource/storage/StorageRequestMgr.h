// Win32_StorageRequestMgr: the registered "IFileStorageRequestMgr.Default", a StorageRequestListMgr
// running the file manager's operations (StorageOperations.h). The name is the platform's
// historical one; the class is the same everywhere.
//
// Lifetime: a static object registered at start-up that starts no thread then. Its worker starts
// with the first submission; before that, the file manager is built and an exit handler installed,
// so at exit the worker stops before the file manager is destroyed. The engine client shuts it
// down at termination; the exit handler also refuses submissions from then on (id 0).
//
// Threads: main thread only.
#pragma once

#include "engine/resource/storage/FileStorageRequestMgr.h"
#include "engine/resource/storage/StorageRequests.h"

namespace qv {

class Win32_StorageRequestMgr final : public IFileStorageRequestMgr {
 public:
  Win32_StorageRequestMgr();
  ~Win32_StorageRequestMgr() override;

  const char* GetClassName() const override { return "Win32_StorageRequestMgr"; }
  void Shutdown() override { list_.Shutdown(); }
  bool Update() override { return list_.Update(); }
  uint32_t SubmitRead(const char* name, const StorageDescriptor& descriptor, uint32_t requestedSize) override;
  uint32_t SubmitWrite(const void* data, uint32_t length, const char* name,
                       const StorageDescriptor& descriptor) override;
  uint32_t SubmitEnumerate(const char* nameFilter, const StorageDescriptor& descriptor) override;
  uint32_t SubmitDelete(const char* name, const StorageDescriptor& descriptor) override;
  void GetResult(uint32_t id, StorageRequestResult& out) override { list_.GetResult(id, out); }
  void FreeRequest(uint32_t id) override { list_.FreeRequest(id); }
  void SetAutoFree(uint32_t id) override { list_.SetAutoFree(id); }
  bool IsBusy() override { return list_.IsBusy(); }

  // Starts the worker now rather than at the first submission; false once the process exits.
  bool StartWorker();
  bool IsWorkerRunning() const { return list_.IsWorkerRunning(); }

 private:
  // False once the exit handler ran.
  bool PrepareWorker();

  StorageRequestListMgr list_;
};

// The registered object.
Win32_StorageRequestMgr& GetStorageRequestMgr();

}  // namespace qv
