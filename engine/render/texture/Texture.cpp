/*
 * Turns a system-memory image into a managed device texture, rewrites such a texture from an
 * image, and releases it. Creation first settles which image mip becomes device level 0, then
 * makes a 2D, cube or volume texture and fills it through the matching level writer, and builds
 * the CTexture record once the writing has succeeded. Updating goes through the same writers,
 * starting at image mip 0. The writers compare a device level with its image level before locking
 * it, and a false from one of them ends the whole pass.
 */
#include "engine/render/texture/Texture.h"

#include <algorithm>
#include <limits>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/TextureLevelWrite.h"

namespace qv {

namespace {

using devicekit::CubeFace;
using devicekit::Format;
using devicekit::HResult;

// A count of 0 marks an image without levels, which ChooseFirstMip turns into -1 before it
// computes mips - 1.
uint32_t MipCount(const CTextureImage& image) {
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  return mips;
}

bool FitsDevice(const TexturePixelFormat& format, bool volume, uint32_t width, uint32_t height, uint32_t depth) {
  const devicekit::DeviceCaps& caps = GetRenderDevice().GetCaps();
  // The lower bound applies to the first uploaded mip, not to the levels below it. A block-format
  // chain of 8, 4, 2, 1 may start at 8 or 4, and the 2 and 1 levels still follow as later levels
  // of that texture.
  const uint32_t smallest = format.IsBlockFormat() ? 4 : 1;
  if (width > caps.maxTextureWidth || height > caps.maxTextureHeight || width < smallest || height < smallest) {
    return false;
  }
  // A volume has a limit of its own on every side (the device refuses a larger one), so a mip
  // within it is taken instead.
  return !volume || (width <= caps.maxVolumeExtent && height <= caps.maxVolumeExtent && depth <= caps.maxVolumeExtent);
}

// One level of the image (face, mip) as bytes, or false when the image has no such level.
bool ImageLevel(const CTextureImage& image, uint32_t face, uint32_t mip, LevelBytes* level) {
  void* data = nullptr;
  if (!image.GetLevel(face, mip, &level->width, &level->height, &level->rowBytes, &data)) return false;
  level->data = static_cast<const uint8_t*>(data);
  // A level without bytes counts as missing, so the row copies are not handed a null source.
  return level->data != nullptr;
}

// The device level and the image level agree in format and size: a smaller device level, or one
// of fewer bytes per texel, would take more bytes than it holds.
bool SameShape(const devicekit::SurfaceDesc& desc, const TexturePixelFormat& format,
               const LevelBytes& level) {
  return desc.format == GetD3DFormat(format) && desc.width == level.width && desc.height == level.height;
}

// The shape check comes before the lock because the row copy sizes its writes from the image
// level, not from the device level.
bool WriteLevel(devicekit::ITexture* texture, uint32_t level, const TexturePixelFormat& format,
                const LevelBytes& source, bool blur) {
  devicekit::SurfaceDesc desc;
  if (texture->GetLevelDesc(level, &desc) != devicekit::kOk || !SameShape(desc, format, source)) return false;
  devicekit::LockedRect locked;
  if (texture->LockRect(level, &locked, nullptr, 0) != devicekit::kOk) return false;
  uint8_t* bits = static_cast<uint8_t*>(locked.bits);
  // Block formats have no texels to average: they are written as they stand.
  const bool written = blur && !format.IsBlockFormat() ? BlurLevelRows(format, source, bits, locked.pitch)
                                                       : CopyLevelRows(format, source, bits, locked.pitch);
  // Unlocks after a refused copy too, so a failure does not leave the level locked.
  texture->UnlockRect(level);
  return written;
}

// The level description is asked without a face, as the six faces of a cube share one size and
// format. The face number is cast straight to CubeFace, so the image must store its faces in the
// order of that enum.
bool WriteCubeLevel(devicekit::ICubeTexture* texture, uint32_t face, uint32_t level,
                    const TexturePixelFormat& format, const LevelBytes& source) {
  devicekit::SurfaceDesc desc;
  if (texture->GetLevelDesc(level, &desc) != devicekit::kOk || !SameShape(desc, format, source)) return false;
  devicekit::LockedRect locked;
  const auto cubeFace = static_cast<CubeFace>(face);
  if (texture->LockRect(cubeFace, level, &locked, nullptr, 0) != devicekit::kOk) return false;
  const bool written = CopyLevelRows(format, source, static_cast<uint8_t*>(locked.bits), locked.pitch);
  texture->UnlockRect(cubeFace, level);
  return written;
}

bool WriteVolumeLevel(devicekit::IVolumeTexture* texture, uint32_t level, const TexturePixelFormat& format,
                      const CTextureImage& image, uint32_t mip) {
  uint32_t width = 0, height = 0, slices = 0, rowBytes = 0, sliceBytes = 0;
  void* data = nullptr;
  if (!image.GetVolumeLevel(mip, &width, &height, &slices, &rowBytes, &sliceBytes, &data) ||
      data == nullptr) {
    return false;
  }
  devicekit::VolumeDesc desc;
  if (texture->GetLevelDesc(level, &desc) != devicekit::kOk || desc.format != GetD3DFormat(format) ||
      desc.width != width || desc.height != height || desc.depth != slices) {
    return false;
  }
  devicekit::LockedBox locked;
  if (texture->LockBox(level, &locked, nullptr, 0) != devicekit::kOk) return false;
  // The slice pitch is signed: a negative one is refused here, before the cast to size_t below
  // would turn it into a huge offset.
  bool written = locked.slicePitch >= 0;
  for (uint32_t slice = 0; slice < slices && written; ++slice) {
    // Source slices lie sliceBytes apart and device slices slicePitch apart, and the two may
    // differ. With sliceBytes 256 and slicePitch 512, slice 2 is read from byte 512 and written at
    // byte 1024. Widening to size_t before multiplying keeps large offsets from wrapping at 32
    // bits.
    const LevelBytes source{static_cast<const uint8_t*>(data) + static_cast<size_t>(slice) * sliceBytes,
                            width, height, rowBytes};
    uint8_t* destination = static_cast<uint8_t*>(locked.bits) +
                           static_cast<size_t>(slice) * static_cast<size_t>(locked.slicePitch);
    written = CopyLevelRows(format, source, destination, locked.rowPitch);
  }
  texture->UnlockBox(level);
  return written;
}

// Device level n takes image mip firstMip + n, so with firstMip 2 device level 0 holds image mip
// 2. The device texture's own level count sets the range, and the image must supply a mip for all
// of it. Levels written before a failure keep their new content.
bool Write2DLevels(devicekit::ITexture* texture, const CTextureImage& image, uint32_t firstMip, bool blur) {
  const TexturePixelFormat& format = image.GetFormat();
  for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
    LevelBytes source;
    if (!ImageLevel(image, 0, firstMip + level, &source) ||
        !WriteLevel(texture, level, format, source, blur)) {
      return false;
    }
  }
  return true;
}

// A cube made with a single level takes six faces of firstMip and nothing more, because the loop
// follows the device's level count rather than the image's.
bool WriteCubeLevels(devicekit::ICubeTexture* texture, const CTextureImage& image, uint32_t firstMip) {
  const TexturePixelFormat& format = image.GetFormat();
  for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
    for (uint32_t face = 0; face < 6; ++face) {
      LevelBytes source;
      if (!ImageLevel(image, face, firstMip + level, &source) ||
          !WriteCubeLevel(texture, face, level, format, source)) {
        return false;
      }
    }
  }
  return true;
}

bool WriteVolumeLevels(devicekit::IVolumeTexture* texture, const CTextureImage& image, uint32_t firstMip) {
  for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
    if (!WriteVolumeLevel(texture, level, image.GetFormat(), image, firstMip + level)) return false;
  }
  return true;
}

// Takes the pointer by reference and clears it, so that after a failed write `made` becomes null
// and CreateTextureFromImage answers null.
template <typename T>
void ReleaseKitTexture(T*& texture) {
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}

}  // namespace

int32_t ChooseFirstMip(const CTextureImage& image, uint32_t mipsToDrop) {
  const uint32_t mips = MipCount(image);
  if (mips == 0) return -1;
  const TexturePixelFormat& format = image.GetFormat();
  const bool volume = image.GetKind() == TextureImageKind::kVolume;
  auto fits = [&](uint32_t mip) {
    uint32_t width = 0, height = 0, slices = 0;
    return image.GetMipExtents(mip, &width, &height, &slices) && FitsDevice(format, volume, width, height, slices);
  };
  // A drop past the end of the chain is cut to the last mip: 12 asked of 10 mips starts at mip 9.
  const uint32_t start = std::min(mipsToDrop, mips - 1);
  // Going towards smaller mips finds the largest one the device takes: with a limit of 4096, an
  // 8192-wide image and no drop give mip 1.
  for (uint32_t mip = start; mip < mips; ++mip) {
    if (fits(mip)) return static_cast<int32_t>(mip);
  }
  // The condition tests before it decrements, so the walk runs from start - 1 down to 0 without
  // the unsigned index wrapping into the body. A 16 x 16 block-format image with 5 mips and a drop
  // of 4 finds mips 4 and 3 too small and settles on mip 2, which is 4 x 4.
  for (uint32_t mip = start; mip-- > 0;) {
    if (fits(mip)) return static_cast<int32_t>(mip);
  }
  return -1;
}

// The caller owns the returned record and ends it with DestroyTexture.
CTexture* CreateTextureFromImage(const CTextureImage& image, uint32_t mipsToDrop) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  const Format format = GetD3DFormat(image.GetFormat());
  if (device == nullptr || format == Format::Unknown) return nullptr;
  const int32_t chosen = ChooseFirstMip(image, mipsToDrop);
  if (chosen < 0) return nullptr;
  const auto first = static_cast<uint32_t>(chosen);
  // The rest of the chain is uploaded: 10 mips starting at mip 2 make 8 levels.
  const uint32_t levels = MipCount(image) - first;
  uint32_t width = 0, height = 0, depth = 0;
  if (!image.GetMipExtents(first, &width, &height, &depth) || width == 0 || height == 0) return nullptr;
  // The record keeps 16-bit sides; the device's limits are far below.
  constexpr uint32_t kMaxSide = std::numeric_limits<uint16_t>::max();
  if (width > kMaxSide || height > kMaxSide || depth > kMaxSide) return nullptr;

  IDeviceTexture* made = nullptr;
  TextureKind kind = TextureKind::k2D;
  switch (image.GetKind()) {
    case TextureImageKind::k2D: {
      devicekit::ITexture* texture = nullptr;
      if (device->CreateTexture(width, height, levels, 0, format, devicekit::Pool::Managed, &texture) !=
          devicekit::kOk) {
        return nullptr;
      }
      if (!Write2DLevels(texture, image, first, false)) ReleaseKitTexture(texture);
      made = texture;
      depth = 1;
      break;
    }
    case TextureImageKind::kCube: {
      if (width != height) return nullptr;
      // Without this capability the cube is created with one level, and the byte count further
      // down follows the level count the texture really has.
      const bool mipCubes =
          (GetRenderDevice().GetCaps().textureCaps & devicekit::caps::kTextureCapsMipCubeMap) != 0;
      devicekit::ICubeTexture* texture = nullptr;
      if (device->CreateCubeTexture(width, mipCubes ? levels : 1, 0, format, devicekit::Pool::Managed,
                                    &texture) != devicekit::kOk) {
        return nullptr;
      }
      if (!WriteCubeLevels(texture, image, first)) ReleaseKitTexture(texture);
      made = texture;
      kind = TextureKind::kCube;
      depth = 1;
      break;
    }
    case TextureImageKind::kVolume: {
      devicekit::IVolumeTexture* texture = nullptr;
      if (device->CreateVolumeTexture(width, height, depth, levels, 0, format, devicekit::Pool::Managed,
                                      &texture) != devicekit::kOk) {
        return nullptr;
      }
      if (!WriteVolumeLevels(texture, image, first)) ReleaseKitTexture(texture);
      made = texture;
      kind = TextureKind::kVolume;
      break;
    }
    case TextureImageKind::kEmpty:
      return nullptr;
  }
  // Null here means that a level could not be written and the texture has already been released.
  if (made == nullptr) return nullptr;
  auto* record = new CTexture();
  // The record takes over the reference the create call returned; DestroyTexture gives it back.
  record->texture_ = made;
  record->kind_ = kind;
  // The kMaxSide check above guarantees that these casts lose no bits.
  record->width_ = static_cast<uint16_t>(width);
  record->height_ = static_cast<uint16_t>(height);
  record->depth_ = static_cast<uint16_t>(depth);
  // The bytes of the levels the device texture holds (a cube without mip levels keeps one).
  const uint32_t madeLevels = made->GetLevelCount();
  // Subtracting the bytes past the last made level leaves those in between. For mips of 64, 16 and
  // 4 bytes with one level made from mip 0, that is 84 - 20 = 64.
  const uint64_t bytes = image.CountBytesFrom(first) - image.CountBytesFrom(first + madeLevels);
  // A size beyond 32 bits is held at the largest value instead of wrapping to a small one.
  record->byteSize_ = static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
  return record;
}

// The image has to match the texture level by level from mip 0. A texture created from a later mip
// of a larger image is refused with that same image, since the sizes differ at level 0. Cube and
// volume textures ignore `blur`.
bool UpdateTexture(CTexture& texture, const CTextureImage& image, bool blur) {
  if (GetD3DFormat(image.GetFormat()) == Format::Unknown || texture.texture_ == nullptr) return false;
  // kind_ was set in the branch that created the texture, which is what makes these downcasts
  // valid.
  switch (texture.kind_) {
    case TextureKind::k2D:
      return Write2DLevels(static_cast<devicekit::ITexture*>(texture.texture_), image, 0, blur);
    case TextureKind::kCube:
      return WriteCubeLevels(static_cast<devicekit::ICubeTexture*>(texture.texture_), image, 0);
    case TextureKind::kVolume:
      return WriteVolumeLevels(static_cast<devicekit::IVolumeTexture*>(texture.texture_), image, 0);
  }
  return false;
}

// Drops the record's one reference to the device texture before freeing the record. The signature
// fits the destroy routine that DestroyOnRenderThread takes.
void DestroyTexture(CTexture* texture) {
  if (texture == nullptr) return;
  if (texture->texture_ != nullptr) texture->texture_->Release();
  delete texture;
}

}  // namespace qv
