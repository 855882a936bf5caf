#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No physics system: start-up succeeds and nothing is simulated.
class CPhysicsStub final : public IClientPhysics {
 public:
  bool Init() override { return true; }
  void Term() override {}
};
}  // namespace qv
