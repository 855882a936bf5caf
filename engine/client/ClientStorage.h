// The engine client's storage requests: the process's "IFileStorageRequestMgr.Default" updated at
// the end of every client frame (results handed back, the next request started) and shut down at
// client termination, while the file manager still exists. Main thread only.
#pragma once

#include "engine/client/ClientServices.h"

namespace qv {

class IFileStorageRequestMgr;

class CClientStorage final : public IClientStorage {
 public:
  // The manager must outlive this object.
  explicit CClientStorage(IFileStorageRequestMgr& manager) : manager_(manager) {}

  void Update() override;
  void Shutdown() override;

 private:
  IFileStorageRequestMgr& manager_;
};

}  // namespace qv
