// The server's physics step. The physics simulation is built by a later part of the engine; until
// then a running server frame hands the step to whatever IServerPhysicsStep is installed (none by
// default: nothing is stepped). The step plan is computed here from the console variables.
//
// Threads: main thread only (the server frame).
#pragma once

#include <cstdint>

namespace qv {

struct PhysicsStepPlan {
  float fixedStepSeconds = 0.0f;  // 1 / rate, rate clamped to 1..60
  int32_t maxSteps = 1;           // at least 1
};

// rate: "Net.Server.PhysicsUpdateRate"; maxSteps: "Net.PhysicsMaxSteps". A rate of 0 or below
// steps once a second, above 60 sixty times; a step cap below 1 is taken as 1.
PhysicsStepPlan MakePhysicsStepPlan(int32_t rate, int32_t maxSteps);

class IServerPhysicsStep {
 public:
  virtual ~IServerPhysicsStep() = default;
  // frameSeconds: the game timer's frame time.
  virtual void Step(float frameSeconds, const PhysicsStepPlan& plan) = 0;
};

}  // namespace qv
