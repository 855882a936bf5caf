// Byte streams: every piece of engine data is read through IStreamIn and written through
// IStreamOut. Implementations read files, windows of archive files, memory buffers and block
// chains, and write files, buffered files, memory buffers and block chains.
//
// Contract
// - Read/Write/Seek return 0 for success and 1 for failure.
// - A failed Read fills the whole destination with zeros and sets the stream's error flag. The
//   flag is sticky: every later Read fails the same way. Readers may therefore read a whole
//   record field by field and check HasError() once at the end.
// - Positions and sizes are unsigned 64-bit. Multi-byte values are little-endian.
// - Stream objects come from per-kind pools; give them back with Release() (or hold them in a
//   StreamInPtr / StreamOutPtr), never with delete.
// - A stream object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

class IStreamIn {
 public:
  virtual void Release() = 0;
  virtual int Read(void* buffer, size_t length) = 0;
  virtual bool HasError() const = 0;
  // False only for streams that can only be read front to back (compressed archive entries).
  virtual bool CanSeek() const = 0;
  virtual int Seek(uint64_t position) = 0;
  virtual uint64_t Tell() = 0;
  virtual uint64_t Size() = 0;
  // Reads a u16 count n and then n 16-bit characters into buffer, terminated. When n + 1 exceeds
  // the capacity nothing more is read: the buffer is terminated as empty, the n characters are
  // skipped so the stream stays aligned on the next field, the error flag is set, and n is
  // returned.
  virtual uint32_t ReadWString16(char16_t* buffer, uint32_t capacity) = 0;
  virtual uint32_t ReadString16(char* buffer, uint32_t capacity) = 0;

 protected:
  virtual ~IStreamIn() = default;
};

class IStreamOut {
 public:
  virtual void Release() = 0;
  virtual int Write(const void* data, size_t length) = 0;
  virtual bool HasError() const = 0;
  virtual bool CanSeek() const = 0;
  virtual int Seek(uint64_t position) = 0;
  virtual uint64_t Tell() = 0;

 protected:
  virtual ~IStreamOut() = default;
};

struct StreamReleaser {
  void operator()(IStreamIn* stream) const {
    if (stream != nullptr) stream->Release();
  }
  void operator()(IStreamOut* stream) const {
    if (stream != nullptr) stream->Release();
  }
};
using StreamInPtr = std::unique_ptr<IStreamIn, StreamReleaser>;
using StreamOutPtr = std::unique_ptr<IStreamOut, StreamReleaser>;

}  // namespace qv
