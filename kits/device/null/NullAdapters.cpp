// The default adapter and the answers of the adapter checks.
#include "kits/device/null/NullAdapters.h"

#include <algorithm>
#include <cstring>

#include "kits/device/core/FormatInfo.h"
#include "kits/device/core/PixelEncoding.h"

namespace devicekit::null {

// Builds an adapter by value, so a caller can change its modes, caps or refusal lists to play a
// lesser one. Some of these caps feed CheckAdapterFormat and are more than reported numbers.
NullAdapter DefaultNullAdapter() {
  NullAdapter adapter;
  AdapterIdentifier& id = adapter.identifier;
  std::strcpy(id.driver, "null");
  std::strcpy(id.description, "Null Device");
  std::strcpy(id.deviceName, "\\\\.\\DISPLAY1");
  id.driverVersion = 1;
  id.deviceIdentifier = Guid{0x6E756C6C, 0x0001, 0x0001, {0x71, 0x76, 0x6E, 0x75, 0x6C, 0x6C, 0x00, 0x01}};
  for (const auto& [width, height] :
       {std::pair<uint32_t, uint32_t>{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}}) {
    // Every mode shares one refresh rate and format. CheckAdapterDeviceType does not look at this
    // list.
    adapter.modes.push_back(DisplayMode{width, height, 60, Format::X8R8G8B8});
  }
  DeviceCaps& caps = adapter.caps;
  caps.deviceType = DeviceType::Hal;
  // Clearing the mipmap bit makes CheckAdapterFormat refuse every texture that asks for generated
  // mipmaps.
  caps.caps2 = caps::kCaps2CanAutoGenMipmap | caps::kCaps2FullScreenGamma;
  caps.presentationIntervals = presentinterval::kOne | presentinterval::kImmediate;
  caps.devCaps = caps::kDevCapsHwTransformAndLight | caps::kDevCapsPureDevice;
  caps.rasterCaps = caps::kRasterCapsScissorTest | caps::kRasterCapsDepthBias |
                    caps::kRasterCapsSlopeScaleDepthBias | caps::kRasterCapsAnisotropy;
  caps.zCmpCaps = 0xFF;
  caps.alphaCmpCaps = 0xFF;
  caps.srcBlendCaps = 0x3FFF;
  caps.destBlendCaps = 0x3FFF;
  // The cube and volume bits are read again by CheckAdapterFormat, which refuses that kind of
  // texture when its bit is missing.
  caps.textureCaps = caps::kTextureCapsCubeMap | caps::kTextureCapsVolumeMap | caps::kTextureCapsMipMap |
                     caps::kTextureCapsMipVolumeMap | caps::kTextureCapsMipCubeMap;
  caps.textureFilterCaps = 0x07030700;
  caps.cubeTextureFilterCaps = 0x07030700;
  caps.textureAddressCaps = 0x3F;
  caps.maxTextureWidth = 8192;
  caps.maxTextureHeight = 8192;
  caps.maxVolumeExtent = 2048;
  caps.maxTextureAspectRatio = 8192;
  caps.maxAnisotropy = 16;
  caps.stencilCaps = 0xFF | caps::kStencilCapsTwoSided;
  caps.maxUserClipPlanes = 6;
  caps.maxPrimitiveCount = 0xFFFFFF;
  caps.maxVertexIndex = 0xFFFFFF;
  caps.maxStreams = 16;
  caps.maxStreamStride = 508;
  caps.vertexShaderVersion = VertexShaderVersion(3, 0);
  caps.maxVertexShaderConst = 256;
  caps.pixelShaderVersion = PixelShaderVersion(3, 0);
  caps.numSimultaneousRTs = 4;
  caps.maxPointSize = 64.0f;
  return adapter;
}

// A format without a table entry is refused. Index formats are excluded by name because the depth
// flag does not single them out.
bool IsTextureFormat(Format format) {
  const FormatInfo* info = FindFormatInfo(format);
  return info != nullptr && !info->depth && format != Format::Index16 && format != Format::Index32;
}

// Tries to encode one pixel into a scratch buffer and keeps only the success flag, so the answer
// follows whatever the encoder supports.
bool IsRenderTargetFormat(Format format) {
  uint8_t pixel[kMaxPixelBytes];
  return EncodeColor(format, 0, pixel);
}

// The display format is judged before the back buffer, so a refused display format fails whatever
// the other arguments are. An Unknown back buffer in full screen returns kErrInvalidCall, not
// kErrNotAvailable.
HResult CheckAdapterDeviceType(const NullAdapter& adapter, DeviceType type, Format displayFormat,
                               Format backBufferFormat, bool windowed) {
  if (type != DeviceType::Hal || !IsDisplayFormat(displayFormat)) return kErrNotAvailable;
  const auto& refused = adapter.refusedDisplayFormats;
  if (std::find(refused.begin(), refused.end(), displayFormat) != refused.end()) return kErrNotAvailable;
  if (backBufferFormat == Format::Unknown) return windowed ? kOk : kErrInvalidCall;
  if (!IsBackBufferFormat(backBufferFormat)) return kErrNotAvailable;
  // A back buffer pairs with a display format of its own colour depth.
  const bool eightBit = displayFormat == Format::X8R8G8B8;
  const bool eightBitBuffer = backBufferFormat == Format::A8R8G8B8 || backBufferFormat == Format::X8R8G8B8;
  // Only full screen needs the match: an X8R8G8B8 display with a back buffer that is not 8-bit
  // fails there but passes when windowed.
  if (eightBit != eightBitBuffer && !windowed) return kErrNotAvailable;
  return kOk;
}

// Buffers are settled first, then depth-stencil requests, and the remaining checks apply to colour
// resources. Usage bits other than the three tested here do not affect the answer.
HResult CheckAdapterFormat(const NullAdapter& adapter, DeviceType type, uint32_t usage,
                           ResourceType resourceType, Format format) {
  if (type != DeviceType::Hal) return kErrNotAvailable;
  switch (resourceType) {
    case ResourceType::VertexBuffer:
      return kOk;
    case ResourceType::IndexBuffer:
      return format == Format::Index16 || format == Format::Index32 ? kOk : kErrNotAvailable;
    default:
      break;
  }
  // Has to come before the texture format test, which rejects every depth format. Only plain
  // surfaces qualify, so a depth texture is refused.
  if ((usage & usage::kDepthStencil) != 0) {
    return resourceType == ResourceType::Surface && IsClearableDepthFormat(format) ? kOk : kErrNotAvailable;
  }
  // Passing this also proves the format has a table entry, which the mipmap check below relies on
  // when it dereferences FindFormatInfo without a null test.
  if (!IsTextureFormat(format)) return kErrNotAvailable;
  // A volume texture is refused as a render target whatever its format.
  if ((usage & usage::kRenderTarget) != 0 &&
      (!IsRenderTargetFormat(format) || resourceType == ResourceType::VolumeTexture)) {
    return kErrNotAvailable;
  }
  if (resourceType == ResourceType::CubeTexture &&
      (adapter.caps.textureCaps & caps::kTextureCapsCubeMap) == 0) {
    return kErrNotAvailable;
  }
  if (resourceType == ResourceType::VolumeTexture &&
      (adapter.caps.textureCaps & caps::kTextureCapsVolumeMap) == 0) {
    return kErrNotAvailable;
  }
  // Three things can refuse generated mipmaps: the adapter's cap bit, a compressed format, or the
  // adapter's own refusal list.
  if ((usage & usage::kAutoGenMipmap) != 0) {
    const auto& refused = adapter.refusedAutoGenMipmapFormats;
    if ((adapter.caps.caps2 & caps::kCaps2CanAutoGenMipmap) == 0 || FindFormatInfo(format)->compressed ||
        std::find(refused.begin(), refused.end(), format) != refused.end()) {
      return kErrNotAvailable;
    }
  }
  return kOk;
}

}  // namespace devicekit::null
