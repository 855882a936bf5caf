/*
 * Registers CServerConsoleState as an interface under the name kServerConsoleStateName.
 */
#include "engine/server/clients/ServerClients.h"

namespace qv {

QV_REGISTER_INTERFACE(CServerConsoleState, kServerConsoleStateName);

}  // namespace qv
