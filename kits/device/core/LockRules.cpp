/*
 * Decides from pool, usage and flags alone whether a lock is allowed, without looking at the
 * resource or keeping state.
 */
#include "kits/device/core/LockRules.h"

namespace devicekit {

HResult CheckTextureLock(Pool pool, uint32_t usage, uint32_t flags, bool plainSurface) {
  const bool dynamic = (usage & usage::kDynamic) != 0;
  if (!plainSurface && pool == Pool::Default && (!dynamic || (usage & usage::kRenderTarget) != 0)) {
    return kErrInvalidCall;
  }
  if ((flags & lock::kNoOverwrite) != 0) return kErrInvalidCall;
  if ((flags & lock::kDiscard) != 0 && (!dynamic || (flags & lock::kReadOnly) != 0)) return kErrInvalidCall;
  return kOk;
}

bool IsLockableDepthFormat(Format format) {
  return format == Format::D16Lockable || format == Format::D32FLockable;
}

HResult CheckBufferLock(uint32_t flags) {
  const uint32_t exclusive = flags & (lock::kDiscard | lock::kNoOverwrite | lock::kReadOnly);
  // Subtracting one and masking clears the lowest set bit, so a nonzero rest means at least two of
  // these flags were combined.
  if (exclusive != 0 && (exclusive & (exclusive - 1)) != 0) return kErrInvalidCall;
  return kOk;
}

}  // namespace devicekit
