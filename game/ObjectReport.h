// One console line per object, so that two processes' views of the same world can be compared
// from their logs: the server's objects when its world stops changing, the client's mirror when
// it quits. Floats are printed with every digit they need to read back exactly.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"

namespace game {

// "Game: <side> object <name> at (x, y, z) turned (x, y, z, w) flags 0x<engine flags>"
void PrintObjectLine(const char* side, const char* name, const qv::Vec3& position,
                     const qv::Quaternion& rotation, uint32_t engineFlags);

}  // namespace game
