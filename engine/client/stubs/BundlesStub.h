#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No bundles are ever loaded, so there is nothing to release or update.
class CBundlesStub final : public IClientBundles {
 public:
  void Init() override {}
  void ReleasePending() override {}
  void Update() override {}
};
}  // namespace qv
