// The client's physics layer over the process's physics system (CPhysicsSystem).
//
// Threads: main thread only.
#pragma once

#include "engine/client/ClientServices.h"

namespace qv {

class CClientPhysics final : public IClientPhysics {
 public:
  bool Init() override;
  void Term() override;
  CPhysicsSimulation* CreateSimulation() override;
  void DestroySimulation(CPhysicsSimulation* simulation) override;
};

}  // namespace qv
