#include "engine/input/cursor/CursorPng.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

constexpr size_t kSignatureSize = 8;
constexpr size_t kChunkOverhead = 12;  // length, type, CRC

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Ancillary chunks that change the decoded pixels; every other ancillary chunk is dropped.
bool ShapesPixels(const uint8_t* type) {
  for (const char* kept : {"tRNS", "gAMA", "cHRM", "sRGB"}) {
    if (std::memcmp(type, kept, 4) == 0) return true;
  }
  return false;
}

// The stream without the ancillary chunks the picture does not need, or false when a chunk claims
// more bytes than the entry holds. libpng inflates every compressed text or profile chunk, each
// up to its own size limit, so a 4 MB file of small compressed chunks would cost gigabytes of
// inflating for a 16 x 16 picture; and it allocates and clears a chunk's claimed length before
// finding the stream too short, 1.5 GB for a 60-byte file. Critical chunks, known or not, stay for
// libpng to judge.
bool PixelChunksOnly(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  if (bytes.size() < kSignatureSize) return false;
  out.assign(bytes.begin(), bytes.begin() + kSignatureSize);
  size_t at = kSignatureSize;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    if (left < kChunkOverhead || BigEndian32(&bytes[at]) > left - kChunkOverhead) return false;
    const size_t whole = kChunkOverhead + BigEndian32(&bytes[at]);
    const uint8_t* type = &bytes[at + 4];
    const bool ancillary = (type[0] & 0x20) != 0;
    if (!ancillary || ShapesPixels(type)) out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + whole);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += whole;
  }
  return true;
}

}  // namespace

bool DecodeCursorPng(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  std::vector<uint8_t> stream;
  if (!PixelChunksOnly(bytes, stream)) {
    error = "cursor PNG: chunk runs past the end of the entry";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, stream.data(), stream.size())) {
    error = std::string("cursor PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  if (image.width < 1 || image.width > kMaxCursorDimension || image.height < 1 ||
      image.height > kMaxCursorDimension) {
    png_image_free(&image);
    error = "cursor PNG: dimensions outside 1 to 256";
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    error = std::string("cursor PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace qv
