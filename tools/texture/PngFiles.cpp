/*
 * Moves texels between memory and PNG files with libpng's simplified API. ReadPng opens the file,
 * checks its size and only then allocates and decodes. WritePng checks the buffer, encodes to a
 * temporary file and renames it over the path, so a failed encode does not touch an existing file.
 */
#include "tools/texture/PngFiles.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace qv::tools {

namespace {

// Larger sides are no texture the engine reads.
constexpr uint32_t kMaxSide = 16384;

}  // namespace

bool ReadPng(const std::string& path, RgbaPixels& pixels, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = path + ": not a readable PNG (" + image.message + ")";
    return false;
  }
  // Checked before the buffer is allocated: the largest accepted image already takes 16384 * 16384
  // * 4 bytes, 1 GiB. This exit frees libpng's read state itself because no finishing call
  // follows.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    error = path + ": the image must be 1 to 16384 texels on each side";
    return false;
  }
  // The begin call has stored the file's own format here; replacing it makes the finishing call
  // convert to RGBA.
  image.format = PNG_FORMAT_RGBA;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr) == 0) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const RgbaPixels& pixels, std::string& error) {
  // libpng is given no buffer length, so a short vector would be read past its end. A 2 by 2 image
  // needs exactly 16 bytes.
  if (pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4) {
    error = "the texels do not match the image's size";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = pixels.width;
  image.height = pixels.height;
  image.format = PNG_FORMAT_RGBA;
  const std::string temporary = path + ".tmp";
  if (png_image_write_to_file(&image, temporary.c_str(), 0, pixels.rgba.data(), 0, nullptr) == 0) {
    error = path + ": " + image.message;
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot be renamed into place";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace qv::tools
