// Which locks a resource allows, as the design's device decides it. Both back-ends answer the
// same, so code that works on the null device does not fail on the GL one.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

// A texture level (or an off-screen plain surface of `pool` when `plainSurface`):
// - Default-pool textures lock only with usage kDynamic (render targets never);
//   off-screen plain surfaces lock in every pool;
// - kDiscard only on dynamic textures; kNoOverwrite is for buffers, never textures;
//   kReadOnly and kDiscard together make no sense.
// kOk or kErrInvalidCall.
HResult CheckTextureLock(Pool pool, uint32_t usage, uint32_t flags, bool plainSurface = false);

// A depth-stencil surface locks only in a lockable depth format.
bool IsLockableDepthFormat(Format format);

// Buffers lock in every pool; kDiscard and kNoOverwrite exclude each other and kReadOnly.
HResult CheckBufferLock(uint32_t flags);

}  // namespace devicekit
