// A window of a parent input stream: the bytes of one record of a container file, handed to the
// record's reader so that it can neither read past the record nor lose the parent's place.
//
// Contract
// - The window is [the parent's position at construction, + size). Reads past its end fail as
//   every stream read fails (zero-filled, sticky error) without touching the parent; Seek works
//   within [0, size] when the parent can seek.
// - The object lives on its creator's stack: Release does nothing, and the reader it is handed to
//   must not keep it. SkipToEnd moves the parent to the window's end, however much was read.
// - One thread at a time, like the parent.
#pragma once

#include <cstdint>

#include "engine/core/stream/StreamBase.h"

namespace qv::objres {

class CRecordStreamIn final : public CStreamInBase {
 public:
  CRecordStreamIn(IStreamIn& parent, uint64_t size);
  ~CRecordStreamIn() override = default;
  CRecordStreamIn(const CRecordStreamIn&) = delete;
  CRecordStreamIn& operator=(const CRecordStreamIn&) = delete;

  void Release() override {}
  int Read(void* buffer, size_t length) override;
  bool CanSeek() const override { return parent_.CanSeek(); }
  int Seek(uint64_t position) override;
  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

  // 0 when the parent now stands at the window's end, 1 when it could not get there.
  int SkipToEnd();

 private:
  IStreamIn& parent_;
  uint64_t base_;  // the parent's position of the window's first byte (seekable parents)
  uint64_t size_;
  uint64_t position_ = 0;
};

}  // namespace qv::objres
