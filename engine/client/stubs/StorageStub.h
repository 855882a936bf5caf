#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No storage requests are ever made, so none are pending.
class CStorageStub final : public IClientStorage {
 public:
  void Update() override {}
  void Shutdown() override {}
};
}  // namespace qv
