#include <zlib.h>

#include <climits>

#include "engine/net/compress/CCompress.h"

namespace qv {

static_assert(sizeof(uLong) >= sizeof(size_t), "zlib lengths hold every size_t");

size_t CCompress::GetMaxCompressedSize(size_t size) const { return compressBound(size); }

bool CCompress::CompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                             size_t& outSize) const {
  outSize = 0;
  if ((source == nullptr && sourceSize != 0) || destination == nullptr) return false;
  uLongf destinationLength = capacity;
  if (compress(static_cast<Bytef*>(destination), &destinationLength, static_cast<const Bytef*>(source),
               sourceSize) != Z_OK) {
    return false;
  }
  outSize = destinationLength;
  return true;
}

bool CCompress::DecompressData(const void* source, size_t sourceSize, void* destination, size_t capacity,
                               size_t& outSize) const {
  outSize = 0;
  if (source == nullptr || (destination == nullptr && capacity != 0)) return false;
  uLongf destinationLength = capacity;
  if (uncompress(static_cast<Bytef*>(destination), &destinationLength, static_cast<const Bytef*>(source),
                 sourceSize) != Z_OK) {
    return false;
  }
  outSize = destinationLength;
  return true;
}

}  // namespace qv
