// CBufferedStreamOut: a file output that gathers small writes in a buffer of its own.

#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/FileOutTarget.h"
#include "engine/core/stream/StreamBase.h"

namespace qv {

// Bytes reach the file in the order they were written, because held bytes go out before any write
// that does not fit beside them. The first used_ bytes of buffer_ are not in the file yet; a later
// Write or Release sends them.
class CBufferedStreamOut final : public CStreamOutBase {
 public:
  // Not pooled: made rarely, and the buffer is the large part.
  static CBufferedStreamOut* Create(const char* path, uint32_t bufferSize, bool atomic) {
    if (path == nullptr) return nullptr;
    void* storage = MemAlloc(sizeof(CBufferedStreamOut));
    if (storage == nullptr) return nullptr;
    auto* stream = new (storage) CBufferedStreamOut(bufferSize);
    // The buffer is tested before Open creates or truncates the file, so running out of memory
    // leaves an existing file alone. Destroy rather than Release, since there is no opened target
    // to Finish.
    if ((bufferSize > 0 && stream->buffer_ == nullptr) ||
        !stream->target_.Open(path, CArchiveFile::kModeWriteCreateAlways, atomic)) {
      stream->Destroy();
      return nullptr;
    }
    return stream;
  }

  void Release() override {
    // Must run before HasError is read. Its result is passed on separately because no caller can
    // learn of a failure this late.
    const bool flushFailed = Flush() != 0;
    target_.Finish(HasError(), flushFailed);
    Destroy();
  }

  int Write(const void* data, size_t length) override {
    // With capacity 8 and 5 bytes held, a write of 3 fills the buffer and stays there, while a
    // write of 4 sends the 5 first and is then held itself.
    if (used_ + length > capacity_ && Flush() != 0) return 1;
    // The buffer is empty here, so writing directly keeps the order. Capacity 0 sends every write
    // this way.
    if (length >= capacity_) {
      if (!target_.File().Write(data, length)) return FailWrite();
      return 0;
    }
    if (length > 0) std::memcpy(buffer_ + used_, data, length);
    used_ += length;
    return 0;
  }

  bool CanSeek() const override { return false; }
  int Seek(uint64_t /*position*/) override { return 1; }

  uint64_t Tell() override {
    uint64_t position = 0;
    if (!target_.File().Tell(position)) {
      SetError();
      return 0;
    }
    // The file's position lags by the held bytes: at 100 with 5 held, the answer is 105.
    return position + used_;
  }

 private:
  explicit CBufferedStreamOut(uint32_t bufferSize)
      : buffer_(bufferSize > 0 ? static_cast<uint8_t*>(MemAlloc(bufferSize)) : nullptr),
        capacity_(bufferSize) {}
  ~CBufferedStreamOut() override { MemFree(buffer_); }

  void Destroy() {
    this->~CBufferedStreamOut();
    MemFree(this);
  }

  // Writes the buffered bytes; they are dropped either way.
  int Flush() {
    const size_t used = used_;
    used_ = 0;
    if (used > 0 && !target_.File().Write(buffer_, used)) return FailWrite();
    return 0;
  }

  CFileOutTarget target_;
  uint8_t* buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

IStreamOut* CreateFileOutStream(const char* path, uint32_t bufferSize) {
  return CBufferedStreamOut::Create(path, bufferSize, false);
}

IStreamOut* CreateFileOutStreamAtomic(const char* path, uint32_t bufferSize) {
  return CBufferedStreamOut::Create(path, bufferSize, true);
}

}  // namespace qv
