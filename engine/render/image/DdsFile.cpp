// Reading and writing DDS files: "DDS ", a 124-byte header (with its 32-byte pixel format), then
// the pixels: for each face (cube) its mips, or for each mip its slices (volume), every level
// packed without padding. Every field is read and written one by one, little-endian.
#include <cstdint>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/render/image/MipChain.h"
#include "engine/render/image/TextureImage.h"

namespace qv {

namespace {

// The four characters read as a little-endian number: 'D' is the lowest byte.
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;

constexpr uint32_t kFlagsRequired = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;

constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;

constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipmap = 0x400000;

constexpr uint32_t kCaps2CubeMap = 0x200;
// One bit for each of the six faces, 0x400 to 0x8000.
constexpr uint32_t kCaps2AllFaces = 0xfc00;
constexpr uint32_t kCaps2Volume = 0x200000;

// Limits on what a file may ask for, so sizes stay far from overflow and allocations stay sane.
constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kMaxDepth = 2048;

// The first character goes into the lowest byte, matching how the header words are read: DXT1
// becomes 0x31545844. The casts through uint8_t keep a negative char from smearing its sign over
// the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kFourCCDxt1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t kFourCCDxt3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t kFourCCDxt5 = FourCC('D', 'X', 'T', '5');
constexpr uint32_t kFourCCDxn = FourCC('D', 'X', 'N', ' ');

// These are 31 words of 4 bytes, which make up the 124 of kHeaderSize. The zero defaults matter
// when saving: whatever the writer does not set goes out as 0.
struct DdsHeader {
  uint32_t size = 0;
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t pitchOrLinearSize = 0;
  uint32_t depth = 0;
  uint32_t mipCount = 0;
  uint32_t reserved1[11] = {};
  uint32_t pfSize = 0;
  uint32_t pfFlags = 0;
  uint32_t pfFourCC = 0;
  uint32_t pfBitCount = 0;
  uint32_t pfMasks[4] = {};
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t caps3 = 0;
  uint32_t caps4 = 0;
  uint32_t reserved2 = 0;
};

// The header's fields in file order, so reading and writing walk the same list.
template <typename Visit>
void ForEachField(DdsHeader& h, Visit&& visit) {
  // The order of these calls is the file layout. Moving, adding or dropping one shifts every later
  // field for both the loader and the writer.
  visit(h.size);
  visit(h.flags);
  visit(h.height);
  visit(h.width);
  visit(h.pitchOrLinearSize);
  visit(h.depth);
  visit(h.mipCount);
  for (uint32_t& word : h.reserved1) visit(word);
  visit(h.pfSize);
  visit(h.pfFlags);
  visit(h.pfFourCC);
  visit(h.pfBitCount);
  for (uint32_t& mask : h.pfMasks) visit(mask);
  visit(h.caps);
  visit(h.caps2);
  visit(h.caps3);
  visit(h.caps4);
  visit(h.reserved2);
}

// A FourCC takes precedence over the colour masks, and an unknown one fails instead of falling
// back to them. `format` is written only on success.
bool ReadPixelFormat(const DdsHeader& header, TexturePixelFormat* format) {
  if ((header.pfFlags & kPfFourCC) != 0) {
    switch (header.pfFourCC) {
      case kFourCCDxt1:
        *format = GetDxt1PixelFormat();
        return true;
      case kFourCCDxt3:
        *format = GetDxt3PixelFormat();
        return true;
      case kFourCCDxt5:
        *format = GetDxt5PixelFormat();
        return true;
      case kFourCCDxn:
        *format = GetDxnPixelFormat();
        return true;
      default:
        return false;
    }
  }
  if ((header.pfFlags & kPfRgb) == 0) return false;
  // Whole bytes only: a pixel is read as a little-endian number of its byte count.
  if (header.pfBitCount % 8 != 0) return false;
  // A bit count of 0 passes the test above, since 0 % 8 is 0, and is refused by the range check
  // here.
  const uint32_t bytes = header.pfBitCount / 8;
  if (bytes < 1 || bytes > 4) return false;
  // The fourth mask counts only when the alpha flag is set; otherwise the format is made without
  // alpha, whatever the file stores there.
  const uint32_t alpha = (header.pfFlags & kPfAlphaPixels) != 0 ? header.pfMasks[3] : 0;
  *format = TexturePixelFormat::FromMasks(static_cast<uint16_t>(bytes), header.pfMasks[0], header.pfMasks[1],
                                          header.pfMasks[2], alpha);
  return true;
}

// The file's levels in its order, as (width, height) with a repeat count: faces x mips for 2D
// and cubes, mips x slices for volumes. Calls visit(mip, width, height) once per level.
template <typename Visit>
void ForEachFileLevel(TextureImageKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t mips,
                      Visit&& visit) {
  // The first argument of `visit` is the slice here and the face below. A false answer from
  // `visit` ends the whole walk, not just the current mip. All slices of one mip come before the
  // next mip, and the slice count is worked out anew for each mip.
  if (kind == TextureImageKind::kVolume) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      const uint32_t slices = SideAtMip(depth, mip);
      for (uint32_t slice = 0; slice < slices; ++slice) {
        if (!visit(slice, mip, SideAtMip(width, mip), SideAtMip(height, mip))) return;
      }
    }
    return;
  }
  // All mips of one face come before the next face: a cube with 3 mips gives 18 calls, the first
  // three for face 0.
  const uint32_t faces = kind == TextureImageKind::kCube ? 6 : 1;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      if (!visit(face, mip, SideAtMip(width, mip), SideAtMip(height, mip))) return;
    }
  }
}

}  // namespace

bool LoadTextureImageDds(IStreamIn& stream, CTextureImage& image) {
  if (ReadU32LE(stream) != kMagic || stream.HasError()) return false;
  DdsHeader header;
  // All 31 words are read before the single error check below, so nothing in the header may be
  // used until that check has passed.
  ForEachField(header, [&](uint32_t& field) { field = ReadU32LE(stream); });
  if (stream.HasError()) return false;
  // Every required flag must be present, but extra ones are accepted. The pitch or linear size is
  // not looked at: level sizes are computed from the format instead.
  if (header.size != kHeaderSize || (header.flags & kFlagsRequired) != kFlagsRequired ||
      (header.caps & kCapsTexture) == 0 || header.pfSize != kPixelFormatSize) {
    return false;
  }
  TexturePixelFormat format;
  if (!ReadPixelFormat(header, &format)) return false;

  const uint32_t width = header.width;
  const uint32_t height = header.height;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;

  TextureImageKind kind = TextureImageKind::k2D;
  uint32_t depth = 1;
  // Volume is tested first, so a file that sets both bits is read as a volume. Without the depth
  // flag, or with a stored depth of 0 or 1, it has one slice.
  if ((header.caps2 & kCaps2Volume) != 0) {
    kind = TextureImageKind::kVolume;
    if ((header.flags & kFlagDepth) != 0 && header.depth > 1) depth = header.depth;
    if (depth > kMaxDepth) return false;
  } else if ((header.caps2 & kCaps2CubeMap) != 0) {
    // The level walk counts on six faces, so a cube file with some of them absent is refused.
    if ((header.caps2 & kCaps2AllFaces) != kCaps2AllFaces) return false;
    // A cube image has square faces; a file with other faces would be read into the wrong places.
    if (width != height) return false;
    kind = TextureImageKind::kCube;
  }

  // The stored count is believed only when the flag and both caps bits agree; otherwise one level
  // is read. The writer below sets all three for the same reason.
  uint32_t fileMips = 1;
  if ((header.flags & kFlagMipCount) != 0 && (header.caps & (kCapsMipmap | kCapsComplex)) == (kCapsMipmap | kCapsComplex) &&
      header.mipCount > 1) {
    fileMips = header.mipCount;
  }
  // No more mips than a full chain down to one texel (in every dimension the image has).
  const uint32_t longestChain = kind == TextureImageKind::kVolume
                                    ? std::max(ChainToOne(std::max(width, height)), ChainToOne(depth))
                                    : ChainToOne(std::max(width, height));
  // This also bounds the loops below, which would otherwise run as often as a 32-bit number from
  // the file says.
  if (fileMips > longestChain) return false;

  // The whole pixel data the file claims must be in the stream before anything is allocated.
  uint64_t fileBytes = 0;
  // The sum is 64-bit and uses the same walk as the reading below, so both agree on the levels. A
  // DXT1 image of 8 x 8 with a second mip of 4 x 4 needs 32 + 8 = 40 bytes.
  ForEachFileLevel(kind, width, height, depth, fileMips, [&](uint32_t, uint32_t, uint32_t w, uint32_t h) {
    fileBytes += format.LevelBytes(w, h);
    return true;
  });
  // Bytes after the pixels are allowed; only too few are an error.
  if (fileBytes > StreamBytesLeft(stream)) return false;

  bool created = false;
  switch (kind) {
    case TextureImageKind::k2D:
      created = image.Create2D(format, width, height, fileMips);
      break;
    case TextureImageKind::kCube:
      // One side is enough, as width and height were checked to be equal.
      created = image.CreateCube(format, width, fileMips);
      break;
    case TextureImageKind::kVolume:
      created = image.Create3D(format, width, height, depth, fileMips);
      break;
    // `kind` is one of the other three by now; were it not, `created` would stay false and the
    // load would fail.
    case TextureImageKind::kEmpty:
      break;
  }
  if (!created) return false;

  // The image may hold fewer mips than it was asked for, so the count is read back before choosing
  // how to read the pixels.
  uint32_t keptMips = 0;
  image.GetExtents(nullptr, nullptr, nullptr, &keptMips);
  // With equal counts the image's buffer has the file's order and packing, so one read fills it.
  if (keptMips == fileMips) {
    void* buffer = nullptr;
    uint64_t bytes = 0;
    image.GetBuffer(&buffer, &bytes);
    return stream.Read(buffer, static_cast<size_t>(bytes)) == 0;
  }
  bool ok = true;
  // Here the dropped mips lie between the kept ones of successive faces, so each level is read or
  // skipped in turn. With 6 mips in the file and 4 kept, mips 4 and 5 of every face are skipped.
  ForEachFileLevel(kind, width, height, depth, fileMips, [&](uint32_t face, uint32_t mip, uint32_t w, uint32_t h) {
    const uint64_t levelBytes = format.LevelBytes(w, h);
    if (mip < keptMips) {
      void* data = nullptr;
      // The read happens only if the level exists, and a failure of either one stops the walk
      // through the returned `ok`.
      ok = image.GetLevel(face, mip, nullptr, nullptr, nullptr, &data) &&
           stream.Read(data, static_cast<size_t>(levelBytes)) == 0;
    } else {
      // Skipping keeps the stream in step; without it the next face would start in the middle of
      // this one's small mips.
      ok = SkipBytes(stream, levelBytes) == 0;
    }
    return ok;
  });
  return ok && !stream.HasError();
}

// Every refusal of the image or its format comes before the first write, so in those cases the
// stream has received nothing. A failed write can leave a partial file.
bool SaveTextureImageDds(const CTextureImage& image, IStreamOut& stream) {
  const TextureImageKind kind = image.GetKind();
  if (kind == TextureImageKind::kEmpty || image.GetLevelCount() == 0) return false;
  const TexturePixelFormat& format = image.GetFormat();

  DdsHeader header;
  header.size = kHeaderSize;
  header.flags = kFlagsRequired;
  header.caps = kCapsTexture;
  header.pfSize = kPixelFormatSize;
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  header.width = width;
  header.height = height;
  // A single level leaves the count at 0 and the flag unset, which the loader reads as one mip.
  if (mips > 1) {
    header.flags |= kFlagMipCount;
    header.mipCount = mips;
    header.caps |= kCapsMipmap | kCapsComplex;
  }

  uint32_t topWidth = 0, topHeight = 0, topRowBytes = 0;
  // Only the top level's measures are wanted, for the pitch or linear size field; the null skips
  // the data pointer.
  image.GetLevelByIndex(0, &topWidth, &topHeight, &topRowBytes, nullptr);
  switch (format.kind) {
    case PixelFormatKind::kDxt1:
      header.pfFourCC = kFourCCDxt1;
      break;
    case PixelFormatKind::kDxt3:
      header.pfFourCC = kFourCCDxt3;
      break;
    case PixelFormatKind::kDxt5:
      header.pfFourCC = kFourCCDxt5;
      break;
    case PixelFormatKind::kDxn:
      header.pfFourCC = kFourCCDxn;
      break;
    case PixelFormatKind::kUncompressed:
      // The same 1 to 4 bytes that ReadPixelFormat accepts.
      if (format.bytesPerPixel < 1 || format.bytesPerPixel > 4) return false;
      header.pfFlags = kPfRgb;
      header.pfBitCount = 8u * format.bytesPerPixel;
      header.pfMasks[0] = format.masks[0];
      header.pfMasks[1] = format.masks[1];
      header.pfMasks[2] = format.masks[2];
      // The flag and the mask go together, since the loader ignores the mask without the flag.
      if (format.masks[3] != 0) {
        header.pfFlags |= kPfAlphaPixels;
        header.pfMasks[3] = format.masks[3];
      }
      header.flags |= kFlagPitch;
      header.pitchOrLinearSize = topRowBytes;
      break;
    default:
      return false;
  }
  if (format.IsBlockFormat()) {
    header.pfFlags = kPfFourCC;
    header.flags |= kFlagLinearSize;
    // Block formats store the byte size of the whole top level instead of a row's: 64 x 64 in DXT1
    // is 16 * 16 blocks of 8 bytes, 2048.
    header.pitchOrLinearSize = static_cast<uint32_t>(format.LevelBytes(topWidth, topHeight));
  }
  if (kind == TextureImageKind::kCube) {
    header.caps |= kCapsComplex;
    header.caps2 = kCaps2CubeMap | kCaps2AllFaces;
  } else if (kind == TextureImageKind::kVolume) {
    // The depth field wants the slices of mip 0, which the extents fetched above do not include.
    uint32_t slices = 0;
    image.GetMipExtents(0, nullptr, nullptr, &slices);
    header.caps |= kCapsComplex;
    header.caps2 = kCaps2Volume;
    header.flags |= kFlagDepth;
    header.depth = slices;
  }

  // Magic and header take 128 bytes, filled exactly by 32 calls of `put`. `put` checks no bound,
  // so a field added to ForEachField would write past the end.
  uint8_t bytes[4 + kHeaderSize];
  size_t at = 0;
  auto put = [&](uint32_t value) {
    // Lowest byte first on any host, so kMagic comes out as the characters "DDS ".
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(kMagic);
  ForEachField(header, put);
  void* pixels = nullptr;
  uint64_t pixelBytes = 0;
  // The buffer is written as it stands, without a walk over the levels: this relies on the image
  // keeping them packed in file order, as the loader's single read does.
  image.GetBuffer(&pixels, &pixelBytes);
  if (stream.Write(bytes, sizeof(bytes)) != 0) return false;
  if (stream.Write(pixels, static_cast<size_t>(pixelBytes)) != 0) return false;
  return !stream.HasError();
}

}  // namespace qv
