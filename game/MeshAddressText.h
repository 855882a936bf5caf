// The text form of a socket-kind mesh address that the "Game.Mesh.Join" console value takes:
// "a.b.c.d:port", an IPv4 address in dotted decimal and a port from 1 to 65535 in decimal; and the
// text form of a peer-to-peer host that "Game.Mesh.JoinUser" takes: the host's 64-bit online user
// id in decimal (digits only, at most 20 of them, not 0, no overflow).
//
// Threads: any (no state).
#pragma once

#include <cstdint>

#include "engine/net/mesh/NetMeshFace.h"

namespace game {

// The address (host order, padding 0); false for anything else, `address` then left as it was.
bool ParseMeshAddress(const char* text, qv::MeshAddress* address);

// The user id; false for anything else, `user` then left as it was. Whether the id names a valid
// user is the online service's to say.
bool ParseMeshUserId(const char* text, uint64_t* user);

}  // namespace game
