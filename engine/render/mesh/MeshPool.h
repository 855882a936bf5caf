// The pool of mesh objects (8 a chunk), shared by the "mesh" and "wldmsh" types. Any thread.
#pragma once

#include "engine/core/memory/FixedPool.h"

namespace qv {

CFixedPool& GetMeshPool();

}  // namespace qv
