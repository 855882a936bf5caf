// Whole-buffer zlib streams through libdeflate: each call has all of its input and all of its
// output room at once, which is what libdeflate is for (1.6 times zlib's inflate on these
// machines). The streams are ordinary zlib streams either way.
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/net/compress/CCompress.h"

namespace qv {
namespace {

// The level zlib's compress() uses, so blocks keep their size whichever library wrote them.
constexpr int kCompressionLevel = 6;

struct DeflateState {
  libdeflate_compressor* compressor = nullptr;
  libdeflate_decompressor* decompressor = nullptr;
  ~DeflateState() {
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
    if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
  }
};

// One state per thread: libdeflate's objects are not shared between threads, and making one per
// call would allocate its tables every time.
DeflateState& ThreadState() {
  thread_local DeflateState state;
  return state;
}

libdeflate_compressor* Compressor() {
  DeflateState& state = ThreadState();
  if (state.compressor == nullptr) state.compressor = libdeflate_alloc_compressor(kCompressionLevel);
  return state.compressor;
}

libdeflate_decompressor* Decompressor() {
  DeflateState& state = ThreadState();
  if (state.decompressor == nullptr) state.decompressor = libdeflate_alloc_decompressor();
  return state.decompressor;
}

}  // namespace

size_t CCompress::GetMaxCompressedSize(size_t size) const {
  libdeflate_compressor* compressor = Compressor();
  // Without a compressor nothing can be compressed; the zlib bound keeps callers' sizes sane.
  if (compressor == nullptr) return size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
  return libdeflate_zlib_compress_bound(compressor, size);
}

bool CCompress::CompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                             size_t& outSize) const {
  outSize = 0;
  if ((source == nullptr && sourceSize != 0) || destination == nullptr) return false;
  libdeflate_compressor* compressor = Compressor();
  if (compressor == nullptr) return false;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, sourceSize);
  if (capacity >= bound) {
    const size_t written = libdeflate_zlib_compress(compressor, source, sourceSize, destination, capacity);
    if (written == 0) return false;
    outSize = written;
    return true;
  }
  // libdeflate gives up when fewer than a few spare bytes would be left after the stream, so a
  // stream that fits the capacity exactly (or nearly) would be refused: below the bound it is made
  // in room of its own and copied when it fits.
  std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[bound]);
  if (room == nullptr) return false;
  const size_t written = libdeflate_zlib_compress(compressor, source, sourceSize, room.get(), bound);
  if (written == 0 || written > capacity) return false;
  std::memcpy(destination, room.get(), written);
  outSize = written;
  return true;
}

bool CCompress::DecompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                               size_t& outSize) const {
  outSize = 0;
  if (source == nullptr || (destination == nullptr && capacity != 0)) return false;
  libdeflate_decompressor* decompressor = Decompressor();
  if (decompressor == nullptr) return false;
  size_t produced = 0;
  if (libdeflate_zlib_decompress(decompressor, source, sourceSize, destination, capacity, &produced) !=
      LIBDEFLATE_SUCCESS) {
    return false;
  }
  outSize = produced;
  return true;
}

}  // namespace qv
