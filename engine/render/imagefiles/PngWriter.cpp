// PNG through libpng: 8 bits per channel, RGB when every pixel is opaque and RGBA otherwise.
// libpng takes the rows as they are: png_set_bgr for the byte order and, for RGB, png_set_filler
// to drop the fourth byte, so no row is copied. Errors of libpng come back by longjmp to the one
// frame below, which holds nothing with a destructor.
//
// zlib level 3 with only the Sub and Up row filters: the capture tools hold the render thread
// while they write, and on screen-like pictures (1280 x 720) this is about three times faster
// than libpng's defaults (level 6, all five filters, chosen per row) for a file a few per cent
// smaller, not larger; Paeth or higher levels cost more time than they save bytes.
#include <png.h>

#include <csetjmp>

#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {

namespace {

// zlib's buffer per IDAT chunk: fewer, larger writes to the file.
constexpr size_t kCompressionBufferBytes = 64 * 1024;
constexpr int kCompressionLevel = 3;
constexpr int kRowFilters = PNG_FILTER_SUB | PNG_FILTER_UP;

bool AllOpaque(const BgraPixels& pixels) {
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels.Row(y);
    for (uint32_t x = 0; x < pixels.width; ++x) {
      if (row[x * 4 + 3] != 255) return false;
    }
  }
  return true;
}

void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<CFileStreamAdapter*>(png_get_io_ptr(png));
  if (!out->WriteBytesChecked(data, length)) png_error(png, "write failed");
}

void FlushData(png_structp /*png*/) {}

void OnError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

bool Encode(png_structp png, png_infop info, CFileStreamAdapter& out, const BgraPixels& pixels, bool opaque) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &out, WriteData, FlushData);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilters);
  png_set_compression_buffer_size(png, kCompressionBufferBytes);
  png_set_IHDR(png, info, pixels.width, pixels.height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < pixels.height; ++y) png_write_row(png, pixels.Row(y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(CFileStreamAdapter& out, const BgraPixels& pixels) {
  if (pixels.width > 0x7fffffffu || pixels.height > 0x7fffffffu) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  const bool written = info != nullptr && Encode(png, info, out, pixels, AllOpaque(pixels));
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return written && !out.Failed();
}

}  // namespace qv
