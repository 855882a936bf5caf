// Level-by-level conversions between pixel formats, used by ConvertTextureImage and
// GenerateMipmaps and by tools and tests that work on single levels.
//
// Contract
// - A level is (width, height, data, row bytes); rows advance by their own row bytes. Block
//   formats store 4 x 4 texel blocks, a row of blocks per row-bytes step.
// - A8R8G8B8 in memory is the bytes B, G, R, A of each texel (a little-endian 0xAARRGGBB).
// - The decoders decode every block, edge blocks of sides that are not multiples of 4 clipped to
//   the level. DXT1 keeps its two colour modes (colour 0 <= colour 1 gives a midpoint and
//   transparent black); DXT3 and DXT5 colour blocks are always four-colour, as GPUs decode them.
// - CompressImageLevel needs both sides to be multiples of 4; otherwise the callback hears an
//   empty caption and kCompressSideMessage, and the compression fails. A DXT1 target keeps every
//   texel opaque (alpha is taken as 255). Work stays on the calling thread.
// - Any thread; nothing is shared.
#pragma once

#include <cstdint>

#include "engine/render/image/TextureImage.h"
#include "engine/render/image/TexturePixelFormat.h"

namespace qv {

inline constexpr char kCompressSideMessage[] = "Compression failed. Texture's height and/or width is not a multiple of 4.";

// Any format to any format; false when a step fails (the callback, when given, hears why).
bool ConvertImageLevel(uint32_t width, uint32_t height, const TexturePixelFormat& sourceFormat, const void* source,
                       uint32_t sourceRowBytes, const TexturePixelFormat& targetFormat, void* target,
                       uint32_t targetRowBytes, ImageErrorCallback onError = nullptr, void* context = nullptr);

// Uncompressed to uncompressed: each channel rescaled from the source's bits to the target's,
// rounding to nearest; a channel the source lacks gives 0, one the target lacks is dropped.
void ConvertPixels(uint32_t width, uint32_t height, const TexturePixelFormat& sourceFormat, const void* source,
                   uint32_t sourceRowBytes, const TexturePixelFormat& targetFormat, void* target,
                   uint32_t targetRowBytes);

// DXT1, DXT3 or DXT5 to A8R8G8B8; false for another format.
bool DecodeDxtLevel(uint32_t width, uint32_t height, const TexturePixelFormat& sourceFormat, const void* blocks,
                    uint32_t blockRowBytes, void* argb, uint32_t argbRowBytes);
// DXN to A8R8G8B8: red from the first half of each block, green from the second; blue and alpha 0.
void DecodeDxnLevel(uint32_t width, uint32_t height, const void* blocks, uint32_t blockRowBytes, void* argb,
                    uint32_t argbRowBytes);

// A8R8G8B8 to DXT1, DXT3, DXT5 or DXN.
bool CompressImageLevel(uint32_t width, uint32_t height, const void* argb, uint32_t argbRowBytes,
                        const TexturePixelFormat& targetFormat, void* blocks, uint32_t blockRowBytes,
                        ImageErrorCallback onError = nullptr, void* context = nullptr);

}  // namespace qv
