/*
 * Lends out a fixed set of open file handles and deletes itself once nobody needs it. Acquire
 * marks a free handle, Release or ReturnFile unmarks it, and Detach records that the archive has
 * left. Whichever of Release and Detach finds the pool detached with no handle marked deletes it,
 * so neither caller may touch the pool afterwards.
 */
#include "engine/resource/archive/ArchiveHandlePool.h"

#include <new>

#include "engine/core/platform/ArchiveFile.h"

namespace qv {

CArchiveHandlePool* CArchiveHandlePool::Open(const char* path) {
  auto* pool = new (std::nothrow) CArchiveHandlePool;
  if (pool == nullptr) return nullptr;
  for (CArchiveFile*& handle : pool->handles_) {
    handle = new (std::nothrow) CArchiveFile;
    if (handle != nullptr) handle->Open(path);
  }
  return pool;
}

CArchiveHandlePool::~CArchiveHandlePool() {
  for (CArchiveFile* handle : handles_) delete handle;
}

CArchiveFile* CArchiveHandlePool::Acquire() {
  std::lock_guard<std::mutex> guard(lock_);
  for (uint32_t i = 0; i < kHandles; ++i) {
    if (!inUse_[i] && handles_[i] != nullptr && handles_[i]->IsOpen()) {
      inUse_[i] = true;
      return handles_[i];
    }
  }
  return nullptr;
}

bool CArchiveHandlePool::Release(CArchiveFile* file) {
  bool found = false;
  bool unused = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (uint32_t i = 0; i < kHandles; ++i) {
      if (file != nullptr && handles_[i] == file) {
        inUse_[i] = false;
        found = true;
      }
    }
    unused = found && Unused();
  }
  // Deleting waits until the guard's scope has closed, because lock_ is a member and must be
  // unlocked before it is destroyed.
  if (unused) delete this;
  return found;
}

void CArchiveHandlePool::ReturnFile(CArchiveFile* file) { Release(file); }

void CArchiveHandlePool::Detach() {
  bool unused = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    detached_ = true;
    unused = Unused();
  }
  if (unused) delete this;
}

bool CArchiveHandlePool::Unused() const {
  if (!detached_) return false;
  for (bool used : inUse_) {
    if (used) return false;
  }
  return true;
}

}  // namespace qv
