// How each Direct3D format the GL back-end holds maps onto GL: the internal format, how its bytes
// are uploaded, the swizzle that makes absent channels read as Direct3D reads them (absent
// colour channels 1, not 0: R32F samples as (r, 1, 1, 1); L8 as (l, l, l, 1); A8 as
// (0, 0, 0, a)), the sRGB internal form, and whether the bytes are converted first.
//
// sRGB: Direct3D decides per sampler (and per write state) whether 8-bit colour is sRGB, GL per
// internal format. Formats with an sRGB form are always created with it; sampling skips the
// decode unless the sampler asks for it, and writes encode only while the sRGB write state is on
// (GL_FRAMEBUFFER_SRGB), so the same texture serves both readings.
//
// Conversion: formats GL has no layout for are converted at upload into the `internalFormat`
// layout (RGBA8, or RGBA32F for the signed ones); the CPU copy keeps the Direct3D bytes, so a
// Lock always sees what was written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kits/device/DeviceTypes.h"
#include "kits/device/gl/GlApi.h"

namespace devicekit::gl {

enum class GlConversion : uint8_t {
  None,
  R8G8B8ToRgba8,     // 3 bytes B, G, R
  A8R3G3B2ToRgba8,
  A4L4ToRgba8,
  L6V5U5ToRgba32F,   // signed U, V, unsigned L
  X8L8V8U8ToRgba32F,
  A2W10V10U10ToRgba32F,
};

struct GlFormat {
  Format format = Format::Unknown;
  GLenum internalFormat = 0;
  GLenum srgbInternalFormat = 0;  // 0 when the format has no sRGB form
  GLenum uploadFormat = 0;        // of the bytes handed to GL (after conversion)
  GLenum uploadType = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  GlConversion conversion = GlConversion::None;
  bool renderTarget = false;  // usable as a colour target
  bool filterable = true;
  bool compressed = false;
  bool depth = false;
  bool stencil = false;
  uint32_t depthBits = 0;  // for the depth bias in depth units
};

// Null for a format the GL back-end does not hold (palettes, ATI2 and the rarer depth formats).
const GlFormat* FindGlFormat(Format format);

// The internal format a texture of this format is created with (the sRGB form when it exists and
// the context can skip its decode).
GLenum TextureInternalFormat(const GlFormat& format, bool srgbDecodeSupported);

// Bytes per pixel of the converted upload layout (0 without conversion).
uint32_t ConvertedBytesPerPixel(GlConversion conversion);
// Converts `width` pixels of one row from Direct3D bytes to the upload layout.
void ConvertRow(GlConversion conversion, const uint8_t* source, uint8_t* destination, uint32_t width);

}  // namespace devicekit::gl
