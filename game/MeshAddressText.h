// The text form of a socket-kind mesh address that the "Game.Mesh.Join" console value takes:
// "a.b.c.d:port", an IPv4 address in dotted decimal and a port from 1 to 65535 in decimal.
//
// Threads: any (no state).
#pragma once

#include "engine/net/mesh/NetMeshFace.h"

namespace game {

// The address (host order, padding 0); false for anything else, `address` then left as it was.
bool ParseMeshAddress(const char* text, qv::MeshAddress* address);

}  // namespace game
