/*
 * Bounds reads of a parent stream to one record by tracking the place within it in position_,
 * which moves only after the parent call succeeded.
 */
#include "engine/resource/objres/RecordStreamIn.h"

namespace qv::objres {

CRecordStreamIn::CRecordStreamIn(IStreamIn& parent, uint64_t size)
    : parent_(parent), base_(parent.CanSeek() ? parent.Tell() : 0), size_(size) {}

int CRecordStreamIn::Read(void* buffer, size_t length) {
  // The subtraction cannot wrap because position_ never exceeds size_: with size 10 and position
  // 8, a 3-byte read fails here.
  if (HasError() || length > size_ - position_) return FailRead(buffer, length);
  if (parent_.Read(buffer, length) != 0) return FailRead(buffer, length);
  position_ += length;
  return 0;
}

int CRecordStreamIn::Seek(uint64_t position) {
  if (position > size_ || !parent_.CanSeek() || parent_.Seek(base_ + position) != 0) {
    SetReadError();
    return 1;
  }
  position_ = position;
  return 0;
}

int CRecordStreamIn::SkipToEnd() {
  if (parent_.CanSeek()) return parent_.Seek(base_ + size_);
  return SkipBytes(parent_, size_ - position_);
}

}  // namespace qv::objres
