// How the CPU operations write one pixel: a colour given as A8R8G8B8 (what Clear and ColorFill
// take) in a target's format, and depth and stencil values in a depth format's word.
//
// Colour channels of fewer bits round to the nearest value; float formats take channel / 255;
// luminance formats take the red channel (as a GL target holding them in its red channel does);
// the padding bits of X formats are written as ones.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

// Bytes enough for any pixel.
inline constexpr uint32_t kMaxPixelBytes = 16;

// Writes the colour as one pixel of `format` into `pixel` (kMaxPixelBytes room); false for
// formats a colour cannot be written into (compressed, depth, palette, signed, index formats).
bool EncodeColor(Format format, uint32_t argb, uint8_t* pixel);

// The depth formats whose depth and stencil the CPU clears.
bool IsClearableDepthFormat(Format format);
// Writes depth `z` (0..1) and/or the low bits of `stencil` into one pixel of a depth format,
// keeping the part not written. No-op for other formats.
void WriteDepthStencil(Format format, uint8_t* pixel, bool writeDepth, float z, bool writeStencil,
                       uint32_t stencil);

// IEEE half precision, rounded to nearest even.
uint16_t FloatToHalf(float value);

}  // namespace devicekit
