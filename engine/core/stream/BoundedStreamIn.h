// CBoundedStreamIn: a window of `size` bytes over another input stream, starting at that stream's
// position when the window is made. A reader handed the window cannot pass its end: a read that
// would fails before touching the stream below (zeros, sticky error), so the bytes after the
// window stay where they are for the next reader. Bundles hand one to each embedded resource, object resources one to each record.
//
// The window lives on its owner's stack and is lent, never released: Release does nothing. It
// seeks only when the stream below can, and its reads and seeks move that stream. Finish leaves
// the stream below at the window's end whatever the reader did. One thread, like any stream.
#pragma once

#include <cstdint>

#include "engine/core/stream/StreamBase.h"

namespace qv {

class CBoundedStreamIn final : public CStreamInBase {
 public:
  CBoundedStreamIn(IStreamIn& parent, uint64_t size);
  ~CBoundedStreamIn() override = default;
  CBoundedStreamIn(const CBoundedStreamIn&) = delete;
  CBoundedStreamIn& operator=(const CBoundedStreamIn&) = delete;

  void Release() override {}
  int Read(void* buffer, size_t length) override;
  bool CanSeek() const override { return parent_.CanSeek(); }
  // A position up to and including the size; a larger one, or a failing seek below, sets the
  // error.
  int Seek(uint64_t position) override;
  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

  // Moves the stream below to the window's end: a seek where it can, else the unread rest is read
  // and dropped. 0 on success; 1 when the stream below fails.
  int Finish();

 private:
  IStreamIn& parent_;
  uint64_t base_;
  uint64_t size_;
  uint64_t position_ = 0;
};

}  // namespace qv
