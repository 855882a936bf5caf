#include "engine/input/cursor/CursorPng.h"

#include <png.h>

namespace qv {

bool DecodeCursorPng(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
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
