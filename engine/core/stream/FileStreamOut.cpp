// CFileStreamOut: an unbuffered file output.

#include "engine/core/stream/FileOutTarget.h"
#include "engine/core/stream/StreamBase.h"
#include "engine/core/stream/StreamPool.h"

namespace qv {

// Holds no bytes back: each Write goes to the file at once and reports its own result.
class CFileStreamOut final : public CStreamOutBase {
 public:
  CFileStreamOut() = default;
  ~CFileStreamOut() override = default;

  bool Open(const char* path, bool append, bool atomic) {
    if (!append) return target_.Open(path, CArchiveFile::kModeWriteCreateAlways, atomic);
    // This mode keeps the existing contents, so the position must be moved to the end before the
    // first write. If that fails, the open fails.
    return target_.Open(path, CArchiveFile::kModeWriteOpenAlways, atomic) && target_.File().SeekEnd();
  }

  void Release() override {
    // No final flush happens here, so there is no unseen write failure to report. The error flag
    // alone decides whether an atomic target is discarded.
    target_.Finish(HasError(), false);
    TStreamPool<CFileStreamOut>::Delete(this);
  }

  int Write(const void* data, size_t length) override {
    if (!target_.File().Write(data, length)) return FailWrite();
    return 0;
  }

  bool CanSeek() const override { return true; }

  int Seek(uint64_t position) override {
    // A failed seek counts as a failed write, so an atomic file is not renamed over the path after
    // one.
    if (!target_.File().Seek(position)) return FailWrite();
    return 0;
  }

  uint64_t Tell() override {
    uint64_t position = 0;
    if (target_.File().Tell(position)) return position;
    SetError();
    return 0;
  }

 private:
  CFileOutTarget target_;
};

namespace {

IStreamOut* OpenFileOut(const char* path, bool append, bool atomic) {
  if (path == nullptr) return nullptr;
  CFileStreamOut* stream = TStreamPool<CFileStreamOut>::New();
  if (stream == nullptr) return nullptr;
  if (!stream->Open(path, append, atomic)) {
    // Deleted directly, because Release would call Finish on a target that did not open properly.
    TStreamPool<CFileStreamOut>::Delete(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace

IStreamOut* OpenFileOutStream(const char* path, bool append) { return OpenFileOut(path, append, false); }

IStreamOut* OpenFileOutStreamAtomic(const char* path) { return OpenFileOut(path, false, true); }

}  // namespace qv
