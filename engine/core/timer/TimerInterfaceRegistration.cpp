#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/timer/TimerInterface.h"

namespace qv {
namespace {

// Constant-initialised, so a side may bind them from any start-up initialiser.
constinit CZTTimerClient s_clientTimer;
constinit CZTTimerServer s_serverTimer;

QV_REGISTER_INTERFACE_OBJECT(s_clientTimer, "IEngineTimer.Client");
QV_REGISTER_INTERFACE_OBJECT(s_serverTimer, "IEngineTimer.Server");

}  // namespace

CZTTimer& GetClientTimerInterface() { return s_clientTimer; }
CZTTimer& GetServerTimerInterface() { return s_serverTimer; }

}  // namespace qv
