/*
 * Turns what a GL context reports into the capability, identity and format answers of an adapter.
 * Reading the identity queries GL and so needs a current context; the other answers are built from
 * the features and strings passed in, without GL calls of their own. Capabilities mix fixed values
 * with the context's limits, while a format must pass a chain of refusals before it is supported.
 */
#include "kits/device/gl/GlCaps.h"

#include <cstdio>
#include <cstring>

#include "kits/device/gl/GlFormats.h"

namespace devicekit::gl {

namespace {

// Filter, comparison, blend, stencil and address capability bits as the engine reads them.
constexpr uint32_t kFilterMinPoint = 0x100;
constexpr uint32_t kFilterMinLinear = 0x200;
constexpr uint32_t kFilterMinAnisotropic = 0x400;
constexpr uint32_t kFilterMipPoint = 0x10000;
constexpr uint32_t kFilterMipLinear = 0x20000;
constexpr uint32_t kFilterMagPoint = 0x1000000;
constexpr uint32_t kFilterMagLinear = 0x2000000;
constexpr uint32_t kFilterMagAnisotropic = 0x4000000;
constexpr uint32_t kAllComparisons = 0xFF;
constexpr uint32_t kBlendFactorsWithoutBoth = 0x27FF;  // zero .. src alpha sat, blend factor
constexpr uint32_t kAllStencilOps = 0xFF;
constexpr uint32_t kAllAddressModes = 0x3F;  // wrap, mirror, clamp, border, independent uv, mirror once
constexpr uint32_t kPresentIntervalOne = 0x1;

// Cuts text that does not fit and always ends it with a zero: a room of 32 takes at most 31
// characters. The room must be at least 1, because room - 1 is unsigned and would wrap at 0.
void CopyText(char* destination, size_t room, const std::string& text) {
  const size_t n = text.size() < room - 1 ? text.size() : room - 1;
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
}

// The seed is a parameter so that one text can give two different hashes. Bytes are taken as
// unsigned char, since a negative char would be sign-extended and flip the upper bits of the hash.
uint64_t Fnv1a(const std::string& text, uint64_t seed) {
  uint64_t hash = seed;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// glGetString answers null on an error, and a std::string must not be built from null, so that
// case becomes an empty string.
std::string GlString(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text != nullptr ? text : "";
}

}  // namespace

GlIdentity ReadGlIdentity() { return GlIdentity{GlString(GL_RENDERER), GlString(GL_VENDOR), GlString(GL_VERSION)}; }

DeviceCaps SynthesizeCaps(const GlFeatures& features, uint32_t adapter) {
  DeviceCaps c;
  c.deviceType = DeviceType::Hal;
  c.adapterOrdinal = adapter;
  c.caps2 = caps::kCaps2CanAutoGenMipmap | caps::kCaps2FullScreenGamma;
  c.presentationIntervals = kPresentIntervalOne | presentinterval::kImmediate;
  c.devCaps = caps::kDevCapsHwTransformAndLight | caps::kDevCapsPureDevice;
  c.rasterCaps = caps::kRasterCapsScissorTest | caps::kRasterCapsDepthBias | caps::kRasterCapsSlopeScaleDepthBias |
                 (features.anisotropy ? caps::kRasterCapsAnisotropy : 0);
  c.zCmpCaps = kAllComparisons;
  c.alphaCmpCaps = kAllComparisons;
  c.srcBlendCaps = kBlendFactorsWithoutBoth;
  c.destBlendCaps = kBlendFactorsWithoutBoth;
  c.textureCaps = caps::kTextureCapsCubeMap | caps::kTextureCapsVolumeMap | caps::kTextureCapsMipMap |
                  caps::kTextureCapsMipVolumeMap | caps::kTextureCapsMipCubeMap;
  uint32_t filters = kFilterMinPoint | kFilterMinLinear | kFilterMipPoint | kFilterMipLinear | kFilterMagPoint |
                     kFilterMagLinear;
  if (features.anisotropy) filters |= kFilterMinAnisotropic | kFilterMagAnisotropic;
  c.textureFilterCaps = filters;
  c.cubeTextureFilterCaps = filters;
  c.textureAddressCaps = kAllAddressModes;
  c.maxTextureWidth = static_cast<uint32_t>(features.maxTextureSize);
  c.maxTextureHeight = static_cast<uint32_t>(features.maxTextureSize);
  c.maxVolumeExtent = static_cast<uint32_t>(features.max3dTextureSize);
  c.maxTextureAspectRatio = static_cast<uint32_t>(features.maxTextureSize);
  // The cast drops any fraction; without the extension the answer is 1, in step with the
  // anisotropic filter bits left out above.
  c.maxAnisotropy = features.anisotropy ? static_cast<uint32_t>(features.maxAnisotropy) : 1;
  c.stencilCaps = kAllStencilOps | caps::kStencilCapsTwoSided;
  c.maxUserClipPlanes = 6;
  c.maxPrimitiveCount = 0xFFFFFF;
  c.maxVertexIndex = 0xFFFFFF;
  c.maxStreams = kStreamCount;
  c.maxStreamStride = 508;
  c.vertexShaderVersion = VertexShaderVersion(3, 0);
  c.maxVertexShaderConst = 256;
  c.pixelShaderVersion = PixelShaderVersion(3, 0);
  // The context's draw buffer count, capped at 4: a context with 8 answers 4, one with 2 answers
  // 2.
  c.numSimultaneousRTs = features.maxDrawBuffers < 4 ? static_cast<uint32_t>(features.maxDrawBuffers) : 4;
  c.maxPointSize = 64.0f;
  return c;
}

AdapterIdentifier MakeAdapterIdentifier(const GlIdentity& identity, uint32_t adapter) {
  AdapterIdentifier id;
  CopyText(id.description, sizeof id.description, identity.renderer);
  CopyText(id.driver, sizeof id.driver, identity.vendor + " " + identity.version);
  char deviceName[32];
  std::snprintf(deviceName, sizeof deviceName, "\\\\.\\DISPLAY%u", adapter + 1);
  CopyText(id.deviceName, sizeof id.deviceName, deviceName);
  // The line break keeps the two strings apart, so "ab" with "c" and "a" with "bc" give different
  // keys. The version is left out, so a driver update that changes only the version keeps the
  // identifier.
  const std::string key = identity.vendor + "\n" + identity.renderer;
  const uint64_t high = Fnv1a(key, 0xCBF29CE484222325ull);
  // The same key with the two halves of the first seed swapped gives the other 64 bits of the
  // identifier.
  const uint64_t low = Fnv1a(key, 0x84222325CBF29CE4ull);
  id.deviceIdentifier.data1 = static_cast<uint32_t>(high >> 32);
  // The narrowing cast keeps bits 16 to 31 of the hash; the next line keeps bits 0 to 15.
  id.deviceIdentifier.data2 = static_cast<uint16_t>(high >> 16);
  id.deviceIdentifier.data3 = static_cast<uint16_t>(high);
  // Highest byte first: i = 0 shifts by 56, i = 7 by 0.
  for (int i = 0; i < 8; ++i) id.deviceIdentifier.data4[i] = static_cast<uint8_t>(low >> (56 - 8 * i));
  int major = 0;
  int minor = 0;
  // Reads the leading numbers and ignores the rest: a version starting "4.5" gives
  // 0x0004000500000000. Unless both numbers parse, driverVersion keeps its initial value.
  if (std::sscanf(identity.version.c_str(), "%d.%d", &major, &minor) == 2) {
    id.driverVersion = (static_cast<int64_t>(major) << 48) | (static_cast<int64_t>(minor) << 32);
  }
  return id;
}

HResult CheckFormatSupport(const GlFeatures& features, uint32_t usage, ResourceType resourceType, Format format) {
  const GlFormat* gl = FindGlFormat(format);
  if (gl == nullptr) return kErrNotAvailable;
  const bool texture = resourceType == ResourceType::Texture || resourceType == ResourceType::CubeTexture ||
                       resourceType == ResourceType::VolumeTexture;
  if (!texture && resourceType != ResourceType::Surface) return kErrNotAvailable;
  // Compressed formats depend on the S3TC extension and are refused for volumes even with it.
  if (gl->compressed && (!features.s3tc || resourceType == ResourceType::VolumeTexture)) return kErrNotAvailable;
  const bool depthUsage = (usage & usage::kDepthStencil) != 0;
  // Depth formats are depth surfaces only (never sampled).
  if (gl->depth != depthUsage) return kErrNotAvailable;
  // Here the format and the usage agree on depth, so this refuses a depth format asked for as a
  // texture.
  if (depthUsage && resourceType != ResourceType::Surface) return kErrNotAvailable;
  if ((usage & usage::kRenderTarget) != 0 &&
      (!gl->renderTarget || resourceType == ResourceType::VolumeTexture)) {
    return kErrNotAvailable;
  }
  // Usage bits add up: a request with both render target and automatic mipmaps must pass this test
  // and the one above. A plain surface or a volume is refused here whatever its format.
  if ((usage & usage::kAutoGenMipmap) != 0 &&
      (!gl->renderTarget || gl->compressed || (resourceType != ResourceType::Texture &&
                                               resourceType != ResourceType::CubeTexture))) {
    return kErrNotAvailable;
  }
  return kOk;
}

}  // namespace devicekit::gl
