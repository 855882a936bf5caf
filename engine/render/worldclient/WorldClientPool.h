// The pool of world-client objects (8 per chunk) and the count of those taken from it.
// Threads: any.
#pragma once

#include "engine/core/memory/FixedPool.h"

namespace qv {

CFixedPool& WorldClientPool();
// +1 when an object is made, -1 when it goes back.
void CountWorldClientObject(int delta);

}  // namespace qv
