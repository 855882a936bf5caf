// CTexture: a device texture made from a system-memory image (engine/render/image) on the render
// thread: the loaded object of a "tex" resource, and the GPU side of a dynamic texture. Its device
// texture lives in the managed pool, so it survives a device reset without being made again.
//
// Contract
// - Render thread only, with the render device created (CRenderDevice::GetDevice non-null).
// - CreateTextureFromImage starts at the first mip that fits the device at or beyond the mips to
//   drop (ChooseFirstMip); it answers null for an image whose format has no device format (DXN),
//   a cube that is not square, a chain no level of which fits, or a device call that fails (what
//   was made is released).
// - UpdateTexture rewrites every level of the texture from the image, from image mip 0 on.
// - The record answers the kit's texture as ILoadedTexture (engine/render/params/TextureSources.h).
#pragma once

#include <cstdint>

#include "engine/render/params/TextureSources.h"

namespace qv {

class CTextureImage;

enum class TextureKind : uint16_t { k2D = 0, kCube = 1, kVolume = 2 };

class CTexture final : public ILoadedTexture {
 public:
  IDeviceTexture* GetDeviceTexture() const override { return texture_; }
  TextureKind GetKind() const { return kind_; }
  uint16_t GetWidth() const { return width_; }
  uint16_t GetHeight() const { return height_; }
  uint16_t GetDepth() const { return depth_; }
  // The image bytes of the levels the device texture holds, from the first uploaded mip on (a
  // cube on a device without mipmapped cubes holds only that mip).
  uint32_t GetByteSize() const { return byteSize_; }

 private:
  friend CTexture* CreateTextureFromImage(const CTextureImage& image, uint32_t mipsToDrop);
  friend bool UpdateTexture(CTexture& texture, const CTextureImage& image, bool blur);
  friend void DestroyTexture(CTexture* texture);
  CTexture() = default;
  ~CTexture() = default;

  IDeviceTexture* texture_ = nullptr;
  TextureKind kind_ = TextureKind::k2D;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  uint16_t depth_ = 0;
  uint32_t byteSize_ = 0;
};

// The first mip to upload for a requested drop: the first mip at or beyond min(drop, mips - 1)
// whose sides are within the device's largest texture (and, for a volume, all three within its
// largest volume side) and at least 1 (4 for block formats); when none is there, the last fitting
// one before it; -1 when none fits.
int32_t ChooseFirstMip(const CTextureImage& image, uint32_t mipsToDrop);
CTexture* CreateTextureFromImage(const CTextureImage& image, uint32_t mipsToDrop);
// False when the image's format has no device format or a device call fails. `blur` softens the
// 2D levels as they are written (a per-channel average of each texel and its four neighbours).
bool UpdateTexture(CTexture& texture, const CTextureImage& image, bool blur);
// Releases the device texture and the record; null is ignored.
void DestroyTexture(CTexture* texture);

}  // namespace qv
