// Inside the framework: the constructor's registration of a new machine.
#pragma once

#include "engine/net/mesh/statemachine/NetStateMachine.h"

namespace qv {

// Appends {mesh, machine} to the process-wide registry, which takes a reference.
void RegisterNetStateMachine(INetMesh* mesh, CNetStateMachine* machine);

}  // namespace qv
