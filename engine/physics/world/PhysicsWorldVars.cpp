/*
 * Builds each physics console variable as a function-local static on its accessor's first call, so
 * every simulation in the process shares it.
 */
#include "engine/core/console/ConsoleVars.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

namespace {

constexpr char kSource[] = "Engine\\Runtime\\physics\\physicssimulation";

}  // namespace

CConsoleVarBool& PhysicsPauseVar() {
  static CConsoleVarBool var("Net.PhysicsPause", false, "Pause physics when enabled", kSource, __LINE__);
  return var;
}

// The simulation's constructor calls this and drops the result, just to have the variable built.
CConsoleVarBool& PhysicsVisualDebuggerVar() {
  static CConsoleVarBool var("Physics.VisualDebugger", false, "If true, the visual debugger will be created",
                             kSource, __LINE__);
  return var;
}

}  // namespace qv
