// The server side services: the server's ISideServices, the owner of every server engine object
// and world. Each operation acts on the current engine server (GetCurrentEngineServer); while none
// exists they answer null and do nothing.
//
// Threads: main thread only.
#pragma once

#include "engine/world/side/SideServices.h"

namespace qv {

ISideServices& GetServerSideServices();

}  // namespace qv
