// A compressed archive member's stored bytes read through the compressed-entry stream.
//
// Input: a u24 (little-endian) unpacked size, one byte that picks the read pieces, then the
// member's stored bytes (chunks), which the stream reads from an embedded blob.
// Properties: no crash, overrun or hang; a failed read is zero-filled and the error sticks; every
// byte a read hands out equals the decode of a plain single-threaded reference over the same
// chunk format; the stream reads the whole size without error exactly when the reference decodes
// the member to exactly that size.
#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/resource/decompress/DecompressStream.h"
#include "engine/resource/decompress/FileDecompressor.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kPrefixSize = 4;
constexpr uint32_t kBlobId = 0x51a7e;
constexpr uint32_t kChunk = 65536;
constexpr size_t kPieces[] = {1, 3, 7, 4093, 65535, 65537, 262143, 262145, 300007};

uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The chunks decoded one after the other, straight from the bytes. `bytes` holds what the chunks
// before the first fault gave; ok when the member decoded completely to exactly `size` bytes.
struct Reference {
  std::vector<uint8_t> bytes;
  bool ok = false;
};

// The same whole-buffer inflate as the engine: zlib's own inflate refuses some streams that
// libdeflate decodes with a good checksum (reserved distance codes that are never used), and the
// property is about the chunk framing and the threads, not about which inflater is stricter.
bool Inflate(const uint8_t* packed, uint32_t packedSize, uint32_t unpacked, std::vector<uint8_t>& out) {
  static libdeflate_decompressor* const kDecompressor = libdeflate_alloc_decompressor();
  const size_t at = out.size();
  out.resize(at + unpacked);
  size_t produced = 0;
  const bool ok = libdeflate_zlib_decompress(kDecompressor, packed, packedSize, out.data() + at, unpacked,
                                             &produced) == LIBDEFLATE_SUCCESS &&
                  produced == unpacked;
  out.resize(at + (ok ? unpacked : 0));
  return ok;
}

Reference Decode(const uint8_t* member, size_t size, uint64_t unpackedSize) {
  Reference reference;
  size_t pos = 0;
  bool sawShort = false;
  while (pos < size) {
    if (sawShort || size - pos < 8) return reference;
    const uint32_t packed = LoadU32(member + pos);
    const uint32_t unpacked = LoadU32(member + pos + 4);
    pos += 8;
    if (packed > kChunk || unpacked > kChunk || packed > size - pos) return reference;
    if (packed == kChunk || packed == unpacked) {
      if (packed != unpacked) return reference;
      reference.bytes.insert(reference.bytes.end(), member + pos, member + pos + packed);
    } else if (!Inflate(member + pos, packed, unpacked, reference.bytes)) {
      return reference;
    }
    if (reference.bytes.size() > unpackedSize) return reference;
    pos = std::min(size, (pos + packed + 3) / 4 * 4);
    sawShort = unpacked < kChunk;
  }
  reference.ok = reference.bytes.size() == unpackedSize;
  return reference;
}

bool AllZero(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Held for the whole run, so the threads are not started and stopped for every input.
  static qv::CFileDecompressor* const kDecompressor = qv::GetFileDecompressor();
  Check(kDecompressor != nullptr);
  if (size < kPrefixSize) return 0;
  const uint64_t unpackedSize = data[0] | data[1] << 8 | data[2] << 16;
  const uint8_t pattern = data[3];
  const uint8_t* member = data + kPrefixSize;
  const size_t storedSize = size - kPrefixSize;

  static const uint8_t kNothing = 0;
  Check(qv::RegisterEmbeddedResource(kBlobId, storedSize > 0 ? member : &kNothing, storedSize));
  auto* file = new qv::CArchiveFile;
  Check(file->OpenResource(kBlobId));
  qv::IStreamIn* stream = qv::CreateDecompressStream(file, storedSize, unpackedSize, nullptr);
  if (storedSize == 0 || unpackedSize == 0) {
    Check(stream == nullptr);
    delete file;
    qv::UnregisterEmbeddedResource(kBlobId);
    return 0;
  }
  Check(stream != nullptr);
  Check(stream->Size() == unpackedSize && !stream->CanSeek());

  const Reference reference = Decode(member, storedSize, unpackedSize);
  std::vector<uint8_t> piece;
  uint64_t position = 0;
  bool failed = false;
  for (size_t i = pattern; position < unpackedSize; i += 1 + (pattern >> 4)) {
    piece.assign(std::min<uint64_t>(kPieces[i % std::size(kPieces)], unpackedSize - position), 0xa5);
    if (stream->Read(piece.data(), piece.size()) != 0) {
      Check(AllZero(piece.data(), piece.size()));
      failed = true;
      break;
    }
    // Never a byte the member does not hold.
    Check(position + piece.size() <= reference.bytes.size());
    Check(std::memcmp(piece.data(), reference.bytes.data() + position, piece.size()) == 0);
    position += piece.size();
    Check(stream->Tell() == position);
  }
  Check(failed == !reference.ok);
  Check(stream->HasError() == failed);
  // Past the size (or after a failure): a failed, zero-filled read.
  uint8_t extra = 0xa5;
  Check(stream->Read(&extra, 1) == 1 && extra == 0 && stream->HasError());
  stream->Release();
  qv::UnregisterEmbeddedResource(kBlobId);
  return 0;
}
