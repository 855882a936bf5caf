// CSubRangeStreamIn: the window [base, base + size) of an archive's file handle.

#include <mutex>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/stream/StreamBase.h"
#include "engine/core/stream/StreamPool.h"

namespace qv {
namespace {

// Archives open members on the resource loader thread and the main thread at once.
std::mutex& PoolLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

}  // namespace

class CSubRangeStreamIn final : public CStreamInBase {
 public:
  CSubRangeStreamIn(CArchiveFile* file, uint64_t base, uint64_t size, IArchiveFileOwner* owner)
      : file_(file), owner_(owner), base_(base), size_(size) {}
  ~CSubRangeStreamIn() override = default;

  void Release() override {
    if (owner_ != nullptr) {
      owner_->ReturnFile(file_);
    } else {
      delete file_;
    }
    std::lock_guard<std::mutex> lock(PoolLock());
    TStreamPool<CSubRangeStreamIn>::Delete(this);
  }

  int Read(void* buffer, size_t length) override {
    // Checked before the file is touched: the bytes after the window belong to other members.
    if (HasError() || length > size_ - position_) return FailRead(buffer, length);
    if (!file_->Read(buffer, length)) return FailRead(buffer, length);
    position_ += length;
    return 0;
  }

  bool CanSeek() const override { return true; }

  int Seek(uint64_t position) override {
    if (position > size_ || !file_->Seek(base_ + position)) {
      SetReadError();
      return 1;
    }
    position_ = position;
    return 0;
  }

  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

 private:
  CArchiveFile* file_;
  IArchiveFileOwner* owner_;
  uint64_t base_;
  uint64_t size_;
  uint64_t position_ = 0;
};

IStreamIn* CreateSubRangeStream(CArchiveFile* file, uint64_t base, uint64_t size, IArchiveFileOwner* owner) {
  if (file == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(PoolLock());
  return TStreamPool<CSubRangeStreamIn>::New(file, base, size, owner);
}

}  // namespace qv
