/*
 * Maps a format to the bits one pixel, or one index, takes in memory, by a fixed table.
 */
#include "engine/render/device/RenderDevice.h"

namespace qv {

// Unused bits count too: X8R8G8B8 gives 32 like A8R8G8B8, and X1R5G5B5 gives 16 although its
// colours fill only 15. Depth formats add the stencil part, so D24S8 is 24 + 8 = 32.
uint32_t GetFormatBitCount(devicekit::Format format) {
  using devicekit::Format;
  switch (format) {
    case Format::R3G3B2:
    case Format::A8:
    case Format::P8:
    case Format::L8:
    case Format::A4L4:
      return 8;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8R3G3B2:
    case Format::A8P8:
    case Format::A8L8:
    case Format::V8U8:
    case Format::L6V5U5:
    case Format::D16Lockable:
    case Format::D15S1:
    case Format::D16:
    case Format::L16:
    case Format::Index16:
    case Format::R16F:
      return 16;
    case Format::R8G8B8:
      return 24;
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::A2B10G10R10:
    case Format::A8B8G8R8:
    case Format::X8B8G8R8:
    case Format::G16R16:
    case Format::A2R10G10B10:
    case Format::X8L8V8U8:
    case Format::Q8W8V8U8:
    case Format::V16U16:
    case Format::A2W10V10U10:
    case Format::D32:
    case Format::D24S8:
    case Format::D24X8:
    case Format::D24X4S4:
    case Format::D32FLockable:
    case Format::D24FS8:
    case Format::Index32:
    case Format::G16R16F:
    case Format::R32F:
      return 32;
    // Four channels of 16 bits each, or two of 32 in G32R32F.
    case Format::A16B16G16R16:
    case Format::Q16W16V16U16:
    case Format::A16B16G16R16F:
    case Format::G32R32F:
      return 64;
    case Format::A32B32G32R32F:
      return 128;
    // A format without a case, such as Unknown, gives 0, so test the result before dividing by it.
    default:
      return 0;
  }
}

}  // namespace qv
