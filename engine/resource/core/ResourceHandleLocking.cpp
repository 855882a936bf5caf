// The lock, unlock, reload and acquire state machine of ResourceHandle.

#include <mutex>

#include "engine/resource/core/ResourceData.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceLocks.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

namespace {

using StripeGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace

bool ResourceHandle::LockLocked() {
  AddRef();
  if (lockCount_++ != 0) return false;
  const uint16_t flags = GetFlags();
  if (data_ != nullptr) {
    SetFlagsLocked(flags & ~kUnloadQueued);  // a queued unload is cancelled
    return false;
  }
  if ((flags & kLoadRequested) != 0) return false;
  SetFlagsLocked(flags | kLoadRequested);
  return true;
}

void ResourceHandle::QueueLoadLocked(IStreamIn* stream) {
  if (GetResourceMgr().QueueRequest(this, stream)) return;
  const uint16_t flags = GetFlags();
  if (data_ != nullptr) {
    SetFlagsLocked(flags & ~(kLoadRequested | kUnloadQueued));
  } else {
    SetFlagsLocked((flags & ~kLoadRequested) | kLoaded | kFailed);
  }
}

void ResourceHandle::QueueUnloadLocked() {
  const uint16_t flags = GetFlags();
  if (data_ == nullptr || (flags & kUnloadQueued) != 0) return;
  CFinalizeQueue* queue = GetResourceMgr().GetFinalizeQueue(data_->GetFinalizeQueue());
  if (queue != nullptr && queue->QueueUnload(this)) SetFlagsLocked(flags | kUnloadQueued);
}

bool ResourceHandle::Lock() {
  StripeGuard guard(ResourceStripeLock(hash_));
  return LockLocked();
}

void ResourceHandle::LockAndQueue() {
  // The request is queued under the stripe lock, so an unlock cannot slip in between the flag and
  // the request it stands for.
  StripeGuard guard(ResourceStripeLock(hash_));
  if (LockLocked()) QueueLoadLocked(nullptr);
}

void ResourceHandle::LockForLoad(IStreamIn* stream) {
  StripeGuard guard(ResourceStripeLock(hash_));
  AddRef();
  QueueUnloadLocked();
  ++lockCount_;
  SetFlagsLocked(GetFlags() | kLoadRequested);
  QueueLoadLocked(stream);
}

bool ResourceHandle::LockIfUnlocked() {
  StripeGuard guard(ResourceStripeLock(hash_));
  if (lockCount_ != 0) return false;
  if (LockLocked()) QueueLoadLocked(nullptr);
  return true;
}

bool ResourceHandle::LockForLoader() {
  StripeGuard guard(ResourceStripeLock(hash_));
  if ((GetFlags() & kLoadRequested) == 0) return false;  // withdrawn after it left the queue
  AddRef();
  ++lockCount_;
  return true;
}

void ResourceHandle::Unlock() {
  {
    StripeGuard guard(ResourceStripeLock(hash_));
    if (lockCount_ == 0) return;  // nothing of the caller's to give back
    if (--lockCount_ == 0) {
      if (data_ != nullptr) {
        QueueUnloadLocked();
      } else {
        SetFlagsLocked(GetFlags() & ~(kLoaded | kFailed));  // a later lock tries again
      }
      if ((GetFlags() & kLoadRequested) != 0) {
        GetResourceMgr().CancelRequest(this);
        SetFlagsLocked(GetFlags() & ~kLoadRequested);
      }
    }
  }
  Release();  // the reference the lock took
}

void ResourceHandle::Reload() {
  StripeGuard guard(ResourceStripeLock(hash_));
  QueueUnloadLocked();
  const uint16_t flags = GetFlags();
  if (lockCount_ == 0 || (flags & kLoadRequested) != 0) return;
  SetFlagsLocked(flags | kLoadRequested);
  QueueLoadLocked(nullptr);
}

bool ResourceHandle::SetData(ResourceData* record) {
  StripeGuard guard(ResourceStripeLock(hash_));
  uint16_t flags = GetFlags();
  if (data_ != nullptr) {
    // The previous data is still attached (in use when its unload pass came): the handle keeps
    // it, and neither the load nor the unload is pending any more.
    if ((flags & kLoadRequested) != 0) SetFlagsLocked(flags & ~(kLoadRequested | kUnloadQueued));
    return false;
  }
  if ((flags & kLoadRequested) == 0) return false;  // nobody waits for this load
  flags &= ~kLoadRequested;
  if (record != nullptr) {
    data_ = record;
    const bool hasData = record->type != nullptr && record->data != nullptr;
    dataSize_.store(hasData ? record->type->GetSize(record->data) : 0, std::memory_order_relaxed);
    flags = static_cast<uint16_t>((flags | kLoaded) & ~kFailed);
  } else {
    flags |= kLoaded | kFailed;
  }
  SetFlagsLocked(flags);
  return true;
}

bool ResourceHandle::TakeDataForUnload(ResourceData*& out) {
  StripeGuard guard(ResourceStripeLock(hash_));
  out = nullptr;
  const uint16_t flags = GetFlags();
  if ((flags & kUnloadQueued) == 0) return true;
  if (data_ != nullptr && data_->InUse()) return false;
  out = data_;
  data_ = nullptr;
  dataSize_.store(0, std::memory_order_relaxed);
  SetFlagsLocked(flags & ~(kUnloadQueued | kLoaded));
  return true;
}

void* ResourceHandle::AcquireData() {
  {
    // Under the stripe lock, so the unload pass (which reads the use count under it) either sees
    // this use or has already detached the data.
    StripeGuard guard(ResourceStripeLock(hash_));
    if (data_ != nullptr) {
      data_->useCount.fetch_add(1, std::memory_order_acq_rel);
      return data_->data;
    }
  }
  RequestLoad();  // outside the stripe lock: the auto-lock list's lock comes before it
  return nullptr;
}

void ResourceHandle::ReleaseData() {
  StripeGuard guard(ResourceStripeLock(hash_));
  if (data_ == nullptr) return;
  int32_t uses = data_->useCount.load(std::memory_order_relaxed);
  while (uses > 0 && !data_->useCount.compare_exchange_weak(uses, uses - 1, std::memory_order_acq_rel)) {
  }
}

void ResourceHandle::RequestLoad() {
  CResourceMgr& manager = GetResourceMgr();
  if (manager.IsAcceptingRequests()) manager.AutoLock(this);
}

uint32_t ResourceHandle::GetLockCount() const {
  StripeGuard guard(ResourceStripeLock(hash_));
  return lockCount_;
}

void* ResourceHandle::PeekData() const {
  StripeGuard guard(ResourceStripeLock(hash_));
  return data_ != nullptr ? data_->data : nullptr;
}

}  // namespace qv
