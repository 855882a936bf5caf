// The "tex" file writer: texture images made from RGBA texels (a full mip chain, box-filtered, in
// a chosen format), and the file around an image: "TEXR", version 1, the mips to drop at
// "TextureLOD" 2, 1 and any other value, the private-mark byte, then the image as a DDS file
// (the engine's image library writes that part). The engine only reads these files.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/image/TextureImage.h"
#include "tools/texture/PngFiles.h"

namespace qv::tools {

struct TextureFileHeader {
  uint8_t dropAtLod2 = 0;
  uint8_t dropAtLod1 = 0;
  uint8_t dropOtherwise = 0;
  bool mark = false;
};

// One image (2D) or six (the cube faces +X, -X, +Y, -Y, +Z, -Z; square, of one size) into an
// image of `format` with `mipCount` mips (0: the format's full chain; larger counts are cut to
// it). False, with the reason, for faces that do not fit together or a format the texels cannot
// be converted to (block formats need sides that halve to multiples of 4).
bool BuildTextureImage(const std::vector<RgbaPixels>& faces, const TexturePixelFormat& format,
                       uint32_t mipCount, CTextureImage& image, std::string& error);

// The file's bytes; false, with the reason, for an image the DDS writer refuses.
bool WriteTextureFile(const TextureFileHeader& header, const CTextureImage& image,
                      std::vector<uint8_t>& bytes, std::string& error);

// The formats a tool names: "A8R8G8B8", "X8R8G8B8", "R5G6B5", "A1R5G5B5", "A8", "DXT1", "DXT3",
// "DXT5". False for any other name.
bool ParseTextureFormatName(const std::string& name, TexturePixelFormat& format);

}  // namespace qv::tools
