/*
 * Defines the server's console variables and turns a physics rate and step limit into a step plan.
 * Each variable is a static inside its function, so it is built once, at the first call, and later
 * calls share it.
 */
#include "engine/server/ServerVars.h"

#include <algorithm>

#include "engine/server/ServerPhysics.h"

namespace qv {

namespace {

constexpr char kSource[] = "Engine\\Runtime\\server\\servermgr";

}  // namespace

CConsoleVarInt& ServerPhysicsUpdateRateVar() {
  static CConsoleVarInt var("Net.Server.PhysicsUpdateRate", 45,
                            "See servermgr for details, rate at which server updates physics", kSource,
                            __LINE__);
  return var;
}

CConsoleVarInt& PhysicsMaxStepsVar() {
  static CConsoleVarInt var("Net.PhysicsMaxSteps", 2, "Rate at which physics system steps", kSource,
                            __LINE__);
  return var;
}

// The default of 120000 ms is two minutes.
CConsoleVarInt& HandleReallocationDelayVar() {
  static CConsoleVarInt var("Net.ZTHandleReallocationDelay", 120000,
                            "Time in MS before a state handle can be reused", kSource, __LINE__);
  return var;
}

CConsoleVarFloat& MaxFinalizeTimeVar() {
  static CConsoleVarFloat var("Net.MaxFinalizeTime", 3.0f,
                              "Passed into CResourceMgr::FinalizePendingResources", kSource, __LINE__);
  return var;
}

// The clamp keeps the division away from zero and the step between 1/60 and 1 second: rate 45
// gives about 0.0222 s, 0 gives 1 s and 100 gives about 0.0167 s. A maxSteps of 0 or less becomes
// 1, so a plan allows at least one step.
PhysicsStepPlan MakePhysicsStepPlan(int32_t rate, int32_t maxSteps) {
  PhysicsStepPlan plan;
  plan.fixedStepSeconds = 1.0f / static_cast<float>(std::clamp(rate, 1, 60));
  plan.maxSteps = std::max(maxSteps, 1);
  return plan;
}

namespace {

// Registered at start-up, so configuration files find them before the server exists.
[[maybe_unused]] const bool g_registered = (ServerPhysicsUpdateRateVar(), PhysicsMaxStepsVar(),
                                            HandleReallocationDelayVar(), MaxFinalizeTimeVar(), true);

}  // namespace

}  // namespace qv
