#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// A silent sound manager: it keeps the enabled flag and plays nothing, so stopping is a no-op.
class CSoundStub final : public IClientSound {
 public:
  bool IsEnabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void StopAll(bool) override {}
  void Update() override {}
  void Term() override {}

 private:
  bool enabled_ = true;
};
}  // namespace qv
