#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// Mounts nothing and reports success: files are read from the folders as they are.
class CArchivesStub final : public IClientArchives {
 public:
  bool MountGameArchives() override { return true; }
  void UnmountAll() override {}
};
}  // namespace qv
