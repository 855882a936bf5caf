// Target textures: the device-memory objects every render-target set draws into or reads back
// through. Three kinds: render-target textures (Default pool, usage render target), system-memory
// textures (the destinations of readbacks) and depth-stencil surfaces. Each keeps what it needs to
// make its device resource again, because a device reset takes every such resource away.
//
// Every target texture sits in one list, ordered by size key (width x bits per pixel / 8, height
// left out) from the largest down, a new object going in front of the first smaller one so equal
// keys keep their order of arrival. ReleaseTargetTextures drops every device resource before a
// reset and RecreateTargetTextures makes them again afterwards in that order, so the largest
// allocations are placed first.
//
// Contract
// - The Create* functions allocate the object, make its resource and link it; they answer the
//   object even when the device refused the resource (its resource is then null, which the owner
//   checks), and null only when memory runs out.
// - Deleting an object releases its resource and unlinks it.
// - Threads: render thread only (the main thread while the render thread idles around a reset);
//   the list has no lock.
#pragma once

#include <cstdint>

#include "kits/device/Device.h"

namespace qv {

class CTargetTexture {
 public:
  virtual ~CTargetTexture();
  CTargetTexture(const CTargetTexture&) = delete;
  CTargetTexture& operator=(const CTargetTexture&) = delete;

  // Makes the device resource again (dropping the old one); false leaves it null.
  virtual bool CreateResource() = 0;
  // Drops the device resource; the object stays, ready for CreateResource.
  virtual void ReleaseResource() = 0;
  virtual bool HasResource() const = 0;

  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  devicekit::Format GetFormat() const { return format_; }
  uint32_t GetSizeKey() const { return sizeKey_; }
  // The next object of the list (smaller or equal size key), null at the end.
  CTargetTexture* GetNextInList() const { return next_; }

 protected:
  CTargetTexture(uint16_t width, uint16_t height, devicekit::Format format);

 private:
  friend struct TargetTextureListAccess;

  CTargetTexture* next_ = nullptr;
  CTargetTexture* prev_ = nullptr;
  uint32_t sizeKey_;
  uint16_t width_;
  uint16_t height_;
  devicekit::Format format_;
};

// A Default-pool texture with usage render target; filled with transparent black when made.
class CRenderTargetTexture final : public CTargetTexture {
 public:
  CRenderTargetTexture(uint16_t width, uint16_t height, devicekit::Format format, bool autoMipmaps);
  ~CRenderTargetTexture() override;

  bool CreateResource() override;
  void ReleaseResource() override;
  bool HasResource() const override { return texture_ != nullptr; }

  // No reference is added; null while released.
  devicekit::ITexture* GetTexture() const { return texture_; }
  // Level 0 with a reference; null without a texture.
  devicekit::ISurface* GetSurface() const;

 private:
  devicekit::ITexture* texture_ = nullptr;
  bool autoMipmaps_;
};

// A SystemMem texture: what readbacks copy a render target into.
class CSystemMemoryTexture final : public CTargetTexture {
 public:
  CSystemMemoryTexture(uint16_t width, uint16_t height, devicekit::Format format, bool autoMipmaps);
  ~CSystemMemoryTexture() override;

  bool CreateResource() override;
  void ReleaseResource() override;
  bool HasResource() const override { return texture_ != nullptr; }

  devicekit::ITexture* GetTexture() const { return texture_; }
  devicekit::ISurface* GetSurface() const;
  // Changes whenever the texture goes or another is made (a reset does both): what was copied
  // into or locked in an earlier texture is not in the current one.
  uint32_t GetResourceGeneration() const { return generation_; }

 private:
  devicekit::ITexture* texture_ = nullptr;
  uint32_t generation_ = 0;
  bool autoMipmaps_;
};

// A depth-stencil surface, made with discard on (its contents never outlive a frame).
class CDepthSurfaceTarget final : public CTargetTexture {
 public:
  CDepthSurfaceTarget(uint16_t width, uint16_t height, devicekit::Format format, uint8_t flag);
  ~CDepthSurfaceTarget() override;

  bool CreateResource() override;
  void ReleaseResource() override;
  bool HasResource() const override { return surface_ != nullptr; }

  // No reference is added; null while released.
  devicekit::ISurface* GetSurface() const { return surface_; }
  uint8_t GetFlag() const { return flag_; }

 private:
  devicekit::ISurface* surface_ = nullptr;
  uint8_t flag_;
};

// The largest extent a target texture keeps (its fields are 16-bit).
inline constexpr uint32_t kMaxTargetExtent = 0xFFFF;

// Each answers null when memory runs out or an extent is 0 or above kMaxTargetExtent.
CRenderTargetTexture* CreateTargetTexture(uint32_t width, uint32_t height, devicekit::Format format,
                                          bool autoMipmaps);
CSystemMemoryTexture* CreateSystemMemoryTexture(uint32_t width, uint32_t height, devicekit::Format format,
                                                bool autoMipmaps);
CDepthSurfaceTarget* CreateDepthSurfaceTarget(uint32_t width, uint32_t height, devicekit::Format format,
                                              uint8_t flag);

// Before a device reset: every object's resource goes, the objects stay.
void ReleaseTargetTextures();
// After a reset: every object's resource again, largest first; false when any failed (all are
// tried).
bool RecreateTargetTextures();
// The list's first (largest) object; null when empty.
CTargetTexture* FirstTargetTexture();

}  // namespace qv
