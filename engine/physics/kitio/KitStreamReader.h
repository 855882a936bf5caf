// A reader over an engine input stream for the physics layer's binary readers.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv {

class CKitStreamReader {
 public:
  enum SeekOrigin : int { kSeekSet = 0, kSeekCurrent = 1, kSeekFromEnd = 2 };

  // The stream is borrowed and must outlive the reader; null makes a reader that is never ok.
  explicit CKitStreamReader(IStreamIn* stream) : stream_(stream) {}

  bool IsOk() const { return stream_ != nullptr; }

  // Reads up to n bytes. When fewer than n remain before the stream's end, the whole buffer is
  // zero-filled first and only what remains is read. Returns the count read, 0 when the stream's
  // read failed (or there is no stream).
  int Read(void* buffer, int n);

  // Origin 0: to offset; 1: position + offset; 2: size - offset (the distance back from the end,
  // so a positive offset moves backwards). A target below 0 is refused. 0 on success, else
  // non-zero (the stream's error answer).
  int Seek(int64_t offset, int origin);

  uint64_t Tell() const;
  bool SeekTellSupported() const;

 private:
  IStreamIn* stream_;
};

}  // namespace qv
