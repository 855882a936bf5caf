// CFileStreamIn: reads a file through the engine's buffered file object.

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/stream/StreamBase.h"
#include "engine/core/stream/StreamPool.h"

namespace qv {

class CFileStreamIn final : public CStreamInBase {
 public:
  CFileStreamIn() = default;
  ~CFileStreamIn() override = default;

  // The size is asked for once, here, so Size keeps its answer even if the file grows later.
  bool Open(const char* path) { return file_.Open(path) && file_.GetSize(size_); }

  void Release() override { TStreamPool<CFileStreamIn>::Delete(this); }

  int Read(void* buffer, size_t length) override {
    // Once the error is set, the file is no longer touched.
    if (HasError() || !file_.Read(buffer, length)) return FailRead(buffer, length);
    return 0;
  }

  bool CanSeek() const override { return true; }

  // A successful seek does not clear an earlier error, so reads after it still fail.
  int Seek(uint64_t position) override {
    if (file_.Seek(position)) return 0;
    SetReadError();
    return 1;
  }

  // A 0 may be the start of the file or a failure; only the error flag tells them apart.
  uint64_t Tell() override {
    uint64_t position = 0;
    if (file_.Tell(position)) return position;
    SetReadError();
    return 0;
  }

  uint64_t Size() override { return size_; }

 private:
  CArchiveFile file_;
  uint64_t size_ = 0;
};

IStreamIn* OpenFileStreamIn(const char* path, uint32_t /*ignored*/) {
  if (path == nullptr) return nullptr;
  CFileStreamIn* stream = TStreamPool<CFileStreamIn>::New();
  if (stream == nullptr) return nullptr;
  if (!stream->Open(path)) {
    // Nobody else holds the stream yet, so it goes back to its pool here.
    stream->Release();
    return nullptr;
  }
  return stream;
}

}  // namespace qv
