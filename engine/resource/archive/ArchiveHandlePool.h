// The pooled file handles of one opened archive, shared by the archive and the member streams that
// hold one of them. A stream gives its handle back here, not to the archive, so an archive may be
// closed, reopened on another file or destroyed while streams of it are still open: those streams
// keep reading their own handles, and the pool goes away with the last of the archive and them.
//
// Threads: any thread; the in-use marks and the archive's leaving are guarded by the pool's lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/stream/Stream.h"

namespace qv {

class CArchiveFile;

class CArchiveHandlePool final : public IArchiveFileOwner {
 public:
  static constexpr uint32_t kHandles = 3;

  // A pool with its handles opened on path; a handle that does not open is never handed out.
  // Null when no memory can be had.
  static CArchiveHandlePool* Open(const char* path);

  // An open handle not in use, now marked in use; null when all are busy or closed.
  CArchiveFile* Acquire();
  // False when the handle is not one of the pool's.
  bool Release(CArchiveFile* file);
  // IArchiveFileOwner: a member stream gives its handle back.
  void ReturnFile(CArchiveFile* file) override;
  // The archive lets go of the pool: it is freed now, or when the last handle in use comes back.
  void Detach();

 private:
  CArchiveHandlePool() = default;
  ~CArchiveHandlePool();
  CArchiveHandlePool(const CArchiveHandlePool&) = delete;
  CArchiveHandlePool& operator=(const CArchiveHandlePool&) = delete;

  // Under the lock: the archive is gone and no handle is in use.
  bool Unused() const;

  std::mutex lock_;
  CArchiveFile* handles_[kHandles] = {};
  bool inUse_[kHandles] = {};
  bool detached_ = false;
};

}  // namespace qv
