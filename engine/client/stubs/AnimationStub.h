#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No models, so no animation playbacks to advance.
class CAnimationStub final : public IClientAnimation {
 public:
  void Init() override {}
  void AdvancePlaybacks(uint32_t) override {}
  void Term() override {}
};
}  // namespace qv
