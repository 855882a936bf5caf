// PNG files as 8-bit RGBA texels, read and written through libpng. Reading expands every PNG
// colour type and bit depth to 8-bit RGBA (palette, grey and 16-bit included).
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct RgbaPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows top first, 4 bytes a texel: R, G, B, A
};

// False, with the reason in `error`, for a file that cannot be read or is no PNG.
bool ReadPng(const std::string& path, RgbaPixels& pixels, std::string& error);
bool WritePng(const std::string& path, const RgbaPixels& pixels, std::string& error);

}  // namespace qv::tools
