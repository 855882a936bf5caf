#include "engine/resource/decompress/ChunkReader.h"

#include <algorithm>
#include <cstring>

#include "engine/core/platform/ArchiveFile.h"

namespace qv {
namespace {

constexpr uint64_t kChunkHeaderSize = 8;

uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

void CChunkReader::Begin(CArchiveFile* file, uint64_t storedSize, uint8_t* buffer) {
  file_ = file;
  buffer_ = buffer;
  storedSize_ = storedSize;
  consumed_ = 0;
  fetched_ = 0;
  bufferPos_ = 0;
  bufferCount_ = 0;
  error_ = file == nullptr || buffer == nullptr;
  sawShortChunk_ = false;
}

bool CChunkReader::Fail() {
  error_ = true;
  return false;
}

bool CChunkReader::Take(uint8_t* out, uint64_t count) {
  while (count > 0) {
    if (bufferPos_ == bufferCount_) {
      const uint64_t piece = std::min<uint64_t>(kBufferSize, storedSize_ - fetched_);
      if (piece == 0 || !file_->Read(buffer_, static_cast<size_t>(piece))) return Fail();
      fetched_ += piece;
      bufferPos_ = 0;
      bufferCount_ = static_cast<size_t>(piece);
    }
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count, bufferCount_ - bufferPos_));
    if (out != nullptr) {
      std::memcpy(out, buffer_ + bufferPos_, step);
      out += step;
    }
    bufferPos_ += step;
    consumed_ += step;
    count -= step;
  }
  return true;
}

bool CChunkReader::ReadChunk(uint8_t* destination, ChunkInfo& chunk) {
  if (!HasMoreData()) return Fail();
  // A short chunk ends the member: another one after it would leave a hole in the output.
  if (sawShortChunk_) return Fail();
  if (storedSize_ - consumed_ < kChunkHeaderSize) return Fail();
  uint8_t header[kChunkHeaderSize];
  if (!Take(header, kChunkHeaderSize)) return false;
  const uint32_t packed = LoadU32(header);
  const uint32_t unpacked = LoadU32(header + 4);
  // Checked before a byte is copied: the destination has room for one chunk only, and the bytes
  // after the member belong to other members.
  if (packed > kDecompressChunkSize || unpacked > kDecompressChunkSize) return Fail();
  if (packed > storedSize_ - consumed_) return Fail();
  const bool stored = packed == kDecompressChunkSize || packed == unpacked;
  // A stored chunk is its own unpacked bytes, so both lengths must agree. Packed 65536 with a
  // smaller unpacked length contradicts itself: whichever length were believed, the bytes handed
  // on would not be the ones the writer meant (a writer stores a chunk whose zlib stream would
  // not be smaller than its data), so the chunk is refused rather than guessed at.
  if (stored && packed != unpacked) return Fail();
  if (!Take(destination, packed)) return false;
  const uint64_t padding = std::min<uint64_t>((4 - consumed_ % 4) % 4, storedSize_ - consumed_);
  if (!Take(nullptr, padding)) return false;
  chunk.packed = packed;
  chunk.unpacked = unpacked;
  chunk.compressed = !stored;
  if (unpacked < kDecompressChunkSize) sawShortChunk_ = true;
  return true;
}

}  // namespace qv
