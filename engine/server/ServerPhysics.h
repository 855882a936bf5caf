// The plan of the server's physics step: the fixed substep and the substep cap that the console
// variables give. The server frame steps its simulation with them (EngineServer.h).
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

}  // namespace qv
