// CChunkReader: reads a compressed archive member's chunks, one at a time, from the member's
// archive file handle through a 64 KB buffer of its own. A chunk is {u32 packed length, u32
// unpacked length, packed bytes, padding to the next multiple of 4 from the member's start}; its
// bytes are either one zlib stream or, when the packed length is 65536 or equals the unpacked
// length, the unpacked bytes themselves. Every chunk but the last unpacks to 65536 bytes.
//
// Members are outside input: a chunk is checked before any of its bytes are copied, and a chunk
// that breaks the format (or a failed file read) sets the sticky error. The reader never reads
// past the member's stored bytes.
//
// Used by one thread at a time: the file decompressor's manager thread while a job of the member
// is queued or running, the member's stream otherwise (the job's completion hands it over).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qv {

class CArchiveFile;

inline constexpr uint32_t kDecompressChunkSize = 65536;

// The most bytes a compressed member of storedSize bytes can unpack to, from the chunk format
// alone. A chunk takes its 8-byte lengths and its packed bytes. A stored chunk gives its packed
// bytes. A zlib chunk gives at most 65536 bytes from a stream of at least 7 bytes (2-byte header,
// a byte of deflate data, 4-byte Adler-32), so it takes at least 15 bytes, 16 with its padding to 4;
// only the member's last chunk may lack its padding. The most is thus as many zlib chunks as fit
// (the last unpadded), and after them a stored chunk in the bytes left, when they hold one.
constexpr uint64_t MaxMemberUnpackedSize(uint64_t storedSize) {
  constexpr uint64_t kLengthsSize = 8;
  constexpr uint64_t kPaddedZlibChunk = 16;  // 8 + 7, padded
  const uint64_t zlibChunks = storedSize / kPaddedZlibChunk + (storedSize % kPaddedZlibChunk == 15 ? 1 : 0);
  if (zlibChunks > UINT64_MAX / kDecompressChunkSize) return UINT64_MAX;
  const uint64_t left = storedSize - std::min(storedSize, zlibChunks * kPaddedZlibChunk);
  return zlibChunks * kDecompressChunkSize + (left > kLengthsSize ? left - kLengthsSize : 0);
}

struct ChunkInfo {
  uint32_t packed = 0;
  uint32_t unpacked = 0;
  // False for a chunk whose bytes are stored as they are.
  bool compressed = false;
};

class CChunkReader {
 public:
  static constexpr size_t kBufferSize = 65536;

  // file stands at the member's first stored byte; buffer holds kBufferSize bytes. Both outlive
  // the reading.
  void Begin(CArchiveFile* file, uint64_t storedSize, uint8_t* buffer);

  // More chunks to read: no error and stored bytes left.
  bool HasMoreData() const { return !error_ && consumed_ < storedSize_; }
  bool HasError() const { return error_; }

  // Reads the next chunk's lengths and its packed bytes into destination (kDecompressChunkSize
  // bytes of room). A compressed chunk still has to be inflated there. False, with the error
  // set and destination untouched, for a malformed chunk, a chunk after a short one, or a failed
  // read (destination may then hold part of the chunk's bytes).
  bool ReadChunk(uint8_t* destination, ChunkInfo& chunk);

  // Marks the member bad (a chunk read earlier did not inflate): nothing more is read.
  void SetError() { error_ = true; }

 private:
  bool Fail();
  // Takes count bytes of the member (refilling the buffer from the file); out may be null to skip.
  bool Take(uint8_t* out, uint64_t count);

  CArchiveFile* file_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint64_t storedSize_ = 0;
  uint64_t consumed_ = 0;  // member bytes taken from the buffer
  uint64_t fetched_ = 0;   // member bytes read from the file
  size_t bufferPos_ = 0;
  size_t bufferCount_ = 0;
  bool error_ = false;
  bool sawShortChunk_ = false;
};

}  // namespace qv
