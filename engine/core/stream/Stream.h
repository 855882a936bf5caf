// Byte streams: every piece of engine data is read through IStreamIn and written through
// IStreamOut. Implementations read files, windows of archive files, memory buffers and block
// chains, and write files, buffered files, memory buffers and block chains.
//
// Contract
// - Read/Write/Seek return 0 for success and 1 for failure.
// - A failed Read fills the whole destination with zeros and sets the stream's error flag. The
//   flag is sticky: every later Read fails the same way. Readers may therefore read a whole
//   record field by field and check HasError() once at the end.
// - A failed Write (and an output overflow) returns 1 and sets the output's error flag; writers
//   may likewise check HasError() once at the end. Code that finds its data cannot be stored
//   (WriteString16 of a text that is too long) marks the output with SetError().
// - Positions and sizes are unsigned 64-bit. Multi-byte values are little-endian.
// - Stream objects come from per-kind pools; give them back with Release() (or hold them in a
//   StreamInPtr / StreamOutPtr), never with delete.
// - A stream object is used by one thread at a time. The factories and Release may be called from
//   any thread.
//
// Kinds (factories below; null on any failure: bad arguments, no memory, a file that cannot be
// opened or sized)
// - OpenFileStreamIn: a file through CArchiveFile; its size is taken at open.
// - CreateSubRangeStream: the window [base, base + size) of an archive's open CArchiveFile.
// - CreateMemoryStreamIn: a caller's buffer, which must outlive the stream.
// - CreateFileOutStream: a buffered file output; CanSeek is false. The final flush happens in
//   Release, which prints a console warning when it fails.
// - OpenFileOutStream: an unbuffered file output, truncating or appending.
// - CreateMemoryOutStream: a caller's buffer of fixed capacity (MemoryStreamOut.h adds SetBuffer).
// - The ...Atomic file outputs write "<path>.tmp" and rename it over the path in Release only
//   when every write, the flush and the close succeeded; otherwise the temporary file is removed,
//   the previous file stays as it was, and a console warning says so. A crash therefore never
//   leaves half a file. Use them for every file the engine writes as a whole (settings, saves,
//   screenshots, user files); the plain ones for appending (logs) and scratch files.
// - Block-chain streams live with the block chains (engine/core/blockchain).
// - Implementers of new kinds derive from CStreamInBase / CStreamOutBase (StreamBase.h), which
//   hold the error flag and the string reads.
//
// Helpers (any thread, on a stream the caller owns)
// - SkipBytes, ReadString16/ReadWString16 (truncating), WriteString16/WriteWString16, and
//   TransferVec3/TransferQuaternion, which read on an input and write on an output.
// - StreamBytesLeft, and ReadU32LE/ReadF32LE for little-endian fields read one by one.
// - Counted strings are a u16 character count followed by the characters, without terminator.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CArchiveFile;
class CMemoryStreamOut;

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
  // Reads a u16 count n and then n 16-bit characters into buffer, terminated, and returns n. When
  // n + 1 exceeds the capacity nothing more is read: the n characters stay in the stream (the
  // caller may read them otherwise or skip them), the buffer is terminated as empty when it has
  // room, the error flag is left as it was, and n is returned. Callers compare the result with
  // their capacity.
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
  // Marks the output as failed (sticky), for data that could not be written.
  virtual void SetError() = 0;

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

// ---- Input kinds ----

// The second argument is accepted for callers that pass one and ignored.
IStreamIn* OpenFileStreamIn(const char* path, uint32_t ignored = 0);

// Takes back the file handle of a sub-range stream when the stream is released; called on the
// thread that releases the stream.
class IArchiveFileOwner {
 public:
  virtual void ReturnFile(CArchiveFile* file) = 0;

 protected:
  ~IArchiveFileOwner() = default;
};

// file must be open and stand at base. The stream holds the file until Release, which hands it to
// owner, or deletes it (it must come from new) when owner is null. On null (no file, no memory)
// the caller keeps the file.
IStreamIn* CreateSubRangeStream(CArchiveFile* file, uint64_t base, uint64_t size, IArchiveFileOwner* owner);

// data may be null only when size is 0.
IStreamIn* CreateMemoryStreamIn(const void* data, uint32_t size);

// ---- Output kinds ----

// Creates or truncates the file. bufferSize 0 writes everything directly.
IStreamOut* CreateFileOutStream(const char* path, uint32_t bufferSize);
IStreamOut* CreateFileOutStreamAtomic(const char* path, uint32_t bufferSize);
// Creates or truncates the file; with append, opens it (created when missing) at its end.
IStreamOut* OpenFileOutStream(const char* path, bool append);
IStreamOut* OpenFileOutStreamAtomic(const char* path);
// buffer may be null only when capacity is 0.
CMemoryStreamOut* CreateMemoryOutStream(void* buffer, uint64_t capacity);

// ---- Helpers ----

// Reads and discards count bytes in pieces of at most 256.
int SkipBytes(IStreamIn& stream, uint64_t count);

// The bytes from the position to the end; 0 when the position is at or past the end (and for a
// stream that answers 0 for its size).
uint64_t StreamBytesLeft(IStreamIn& stream);

// A little-endian value. A failed read answers the zero fill (0, 0.0f) and leaves the stream's
// error set, so a reader may read a record's fields one by one and check HasError() once.
uint32_t ReadU32LE(IStreamIn& stream);
float ReadF32LE(IStreamIn& stream);

// Read a u16 count n, keep min(n, capacity - 1) characters, terminated, and skip the rest; with
// capacity 0 (or a null buffer) every character is skipped. Answer the characters kept. These
// truncate on purpose and leave the error flag to the reads.
uint32_t ReadString16(IStreamIn& stream, char* buffer, uint32_t capacity);
uint32_t ReadWString16(IStreamIn& stream, char16_t* buffer, uint32_t capacity);

// Write the text's length as a u16, then its characters. A text of 65536 characters or more
// cannot be stored: nothing is written, the output's error is set, and 1 is returned. Null counts
// as "".
int WriteString16(IStreamOut& stream, const char* text);
int WriteWString16(IStreamOut& stream, const char16_t* text);

// One routine serves both directions: on an input the value is read, on an output it is written.
template <typename Stream>
concept StreamDirection = std::derived_from<Stream, IStreamIn> || std::derived_from<Stream, IStreamOut>;

inline int TransferBytes(IStreamIn& stream, void* bytes, size_t length) { return stream.Read(bytes, length); }
inline int TransferBytes(IStreamOut& stream, void* bytes, size_t length) {
  return stream.Write(bytes, length);
}

// The three floats in x, y, z order; 0 or 1.
template <StreamDirection Stream>
int TransferVec3(Stream& stream, Vec3& value) {
  int failed = TransferBytes(stream, &value.x, sizeof(float));
  failed |= TransferBytes(stream, &value.y, sizeof(float));
  failed |= TransferBytes(stream, &value.z, sizeof(float));
  return failed;
}

// The four floats in x, y, z, w order; 0 or 1.
template <StreamDirection Stream>
int TransferQuaternion(Stream& stream, Quaternion& value) {
  int failed = TransferBytes(stream, &value.x, sizeof(float));
  failed |= TransferBytes(stream, &value.y, sizeof(float));
  failed |= TransferBytes(stream, &value.z, sizeof(float));
  failed |= TransferBytes(stream, &value.w, sizeof(float));
  return failed;
}

}  // namespace qv
