/*
 * Tracks a window-relative position beside the parent's own and moves it only once the parent has
 * succeeded, so it stays within 0..size_ and size_ - position_ cannot wrap.
 */
#include "engine/core/stream/BoundedStreamIn.h"

namespace qv {

CBoundedStreamIn::CBoundedStreamIn(IStreamIn& parent, uint64_t size)
    : parent_(parent), base_(parent.Tell()), size_(size) {}

int CBoundedStreamIn::Read(void* buffer, size_t length) {
  if (HasError() || length > size_ - position_) return FailRead(buffer, length);
  if (parent_.Read(buffer, length) != 0) return FailRead(buffer, length);
  position_ += length;
  return 0;
}

int CBoundedStreamIn::Seek(uint64_t position) {
  if (position > size_ || !parent_.CanSeek() || parent_.Seek(base_ + position) != 0) {
    SetReadError();
    return 1;
  }
  position_ = position;
  return 0;
}

// Ignores this window's own error flag: a reader that ran past the window does not make Finish
// fail, only trouble in the stream below does.
int CBoundedStreamIn::Finish() {
  if (parent_.CanSeek()) {
    if (parent_.Seek(base_ + size_) != 0) return 1;
  } else if (SkipBytes(parent_, size_ - position_) != 0) {
    return 1;
  }
  position_ = size_;
  return parent_.HasError() ? 1 : 0;
}

}  // namespace qv
