/*
 * Pairs locking and unlocking of a data set's key bytes through its loader handle. Both directions
 * hold the database mutex only for the call itself; the handle's own lock is what lasts until
 * UnlockKeyData.
 */
#include <mutex>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationDatabaseLock.h"
#include "engine/animation/engine/AnimationLoader.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"

namespace qv {

const uint8_t* QualifiedAnimation::LockKeyData(uint32_t* size, const AnimationData** lockedData) const {
  // Cleared first, so each early return leaves zero and null behind.
  if (size != nullptr) *size = 0;
  if (lockedData != nullptr) *lockedData = nullptr;
  IAnimationLoaderHandle* handle = dataSet_ != nullptr ? dataSet_->LoaderHandle() : nullptr;
  if (handle == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(GetAnimationDatabaseLock());
  const AnimationData* data = handle->Lock();
  if (data == nullptr) return nullptr;
  const uint8_t* bytes = data->KeyBytes();
  if (bytes == nullptr || data->KeyDataSize() == 0) {
    // Unlocks the handle directly: UnlockKeyData would take the same non-recursive mutex again and
    // deadlock.
    handle->Unlock();
    return nullptr;
  }
  if (size != nullptr) *size = data->KeyDataSize();
  if (lockedData != nullptr) *lockedData = data;
  return bytes;
}

void QualifiedAnimation::UnlockKeyData() const {
  IAnimationLoaderHandle* handle = dataSet_ != nullptr ? dataSet_->LoaderHandle() : nullptr;
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> guard(GetAnimationDatabaseLock());
  handle->Unlock();
}

}  // namespace qv
