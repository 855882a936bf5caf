#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No loaders, types or resources exist yet: every call has nothing to act on.
class CResourcesStub final : public IClientResources {
 public:
  void RegisterLoaders() override {}
  void RegisterResourceTypes() override {}
  void FinalizePending() override {}
  void FreeUnusedObjectResources() override {}
  void UpdateObjectResources() override {}
  void PurgeUnusedModels() override {}
  void StopAcceptingRequests() override {}
  void PurgeUnused() override {}
  void UnregisterResourceTypes() override {}
  void RemoveLoaders() override {}
  void Shutdown() override {}
};
}  // namespace qv
