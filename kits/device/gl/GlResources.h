// The GL back-end's resources: textures (2D, cube, volume), surfaces (texture levels and faces,
// depth-stencil, off-screen plain and the back buffer) and vertex and index buffers. Each is a
// descriptor with CPU-side state (CGlImage, CGlBufferStore); GL objects are made by the holder of
// the context when the device first needs them.
//
// Lifetime: objects count references as the core does (caller's and device's). Each holds a
// device reference, so the device outlives its resources; when both counts of a resource reach 0
// its GL objects go to the holder's deletion queue. The surfaces of a texture's levels share the
// texture's counts, as the design expects of a level: a reference on the surface keeps the
// texture alive.
#pragma once

#include <memory>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/ResetBlockers.h"
#include "kits/device/core/ResourceObject.h"
#include "kits/device/gl/GlBufferStore.h"
#include "kits/device/gl/GlImage.h"

namespace devicekit::gl {

class CGlDevice;

// What every GL resource adds to the core's resource object: the device it belongs to, the
// reset-rule accounting of its caller references, and deferred deletion.
template <class Interface>
class GlResource : public ResourceObject<Interface> {
 public:
  CGlDevice* Device() const { return device_; }

 protected:
  // `blocker`: what the caller's references count as for the reset rule (none: nullptr).
  GlResource(CGlDevice* device, ResourceType type, Pool pool, const ResetBlockerKind* blocker, uint32_t external,
             uint32_t internal);
  ~GlResource() override = default;

  void OnExternalAcquired() override;
  void OnExternalReleased() override;
  void OnFinalRelease() override;
  // Hands the GL objects to the device's deletion queue (device lock taken by the caller).
  virtual void RetireGl() = 0;

 private:
  CGlDevice* device_;
  bool blocks_ = false;
  ResetBlockerKind blocker_ = ResetBlockerKind::DefaultResource;
};

class CGlSurface;

// A texture level, a cube face level, or a stand-alone surface.
class CGlSurface final : public GlResource<ISurface> {
 public:
  // A level (and face) of a texture, sharing its counts.
  CGlSurface(CGlDevice* device, IBaseTexture* container, CountedBase* containerCounts, CGlImage* image, uint32_t face,
             uint32_t level);
  // A stand-alone surface owning its image. `ownedByDevice`: the back buffer and automatic depth
  // surface, held by the device, whose caller references block Reset.
  CGlSurface(CGlDevice* device, std::unique_ptr<CGlImage> image, bool ownedByDevice);

  uint32_t AddRef() override;
  uint32_t Release() override;
  void AddInternalRef() override;
  void ReleaseInternalRef() override;

  HResult GetDesc(SurfaceDesc* desc) override;
  HResult LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
  HResult UnlockRect() override;
  HResult GetContainer(IBaseTexture** texture) override;

  CGlImage& Image() { return *image_; }
  uint32_t Face() const { return face_; }
  uint32_t Level() const { return level_; }
  uint32_t Width() const { return image_->Width(level_); }
  uint32_t Height() const { return image_->Height(level_); }
  bool IsStandAlone() const { return container_ == nullptr; }

 protected:
  void RetireGl() override;

 private:
  IBaseTexture* container_ = nullptr;
  CountedBase* containerCounts_ = nullptr;
  std::unique_ptr<CGlImage> owned_;
  CGlImage* image_ = nullptr;
  uint32_t face_ = 0;
  uint32_t level_ = 0;
};

// What the three texture kinds share.
template <class Interface>
class GlTextureBase : public GlResource<Interface> {
 public:
  uint32_t GetLevelCount() const override { return image_->LevelCount(); }
  void GenerateMipSubLevels() override { image_->RequestMipmaps(); }
  CGlImage& Image() { return *image_; }

 protected:
  GlTextureBase(CGlDevice* device, ResourceType type, std::unique_ptr<CGlImage> image);
  void RetireGl() override;
  HResult LevelDesc(uint32_t level, SurfaceDesc* desc);

  std::unique_ptr<CGlImage> image_;
};

class CGlTexture final : public GlTextureBase<ITexture> {
 public:
  CGlTexture(CGlDevice* device, std::unique_ptr<CGlImage> image);
  HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) override { return LevelDesc(level, desc); }
  HResult GetSurfaceLevel(uint32_t level, ISurface** surface) override;
  HResult LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
  HResult UnlockRect(uint32_t level) override;

 private:
  std::vector<std::unique_ptr<CGlSurface>> surfaces_;
};

class CGlCubeTexture final : public GlTextureBase<ICubeTexture> {
 public:
  CGlCubeTexture(CGlDevice* device, std::unique_ptr<CGlImage> image);
  HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) override { return LevelDesc(level, desc); }
  HResult GetCubeMapSurface(CubeFace face, uint32_t level, ISurface** surface) override;
  HResult LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
  HResult UnlockRect(CubeFace face, uint32_t level) override;

 private:
  std::vector<std::unique_ptr<CGlSurface>> surfaces_;  // face-major
};

class CGlVolumeTexture final : public GlTextureBase<IVolumeTexture> {
 public:
  CGlVolumeTexture(CGlDevice* device, std::unique_ptr<CGlImage> image);
  HResult GetLevelDesc(uint32_t level, VolumeDesc* desc) override;
  HResult LockBox(uint32_t level, LockedBox* locked, const Box* box, uint32_t flags) override;
  HResult UnlockBox(uint32_t level) override;
};

// The image behind any texture of this back-end (null for another back-end's object), or, with
// a device, behind a texture of that device only.
CGlImage* TextureImage(IBaseTexture* texture);
CGlImage* TextureImage(IBaseTexture* texture, const CGlDevice* device);

class CGlVertexBuffer final : public GlResource<IVertexBuffer> {
 public:
  CGlVertexBuffer(CGlDevice* device, uint32_t fvf, Pool pool);
  CGlBufferStore& Store() { return store_; }
  HResult GetDesc(BufferDesc* desc) override;
  HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return store_.Lock(offset, size, data, flags);
  }
  HResult Unlock() override { return store_.Unlock(); }

 protected:
  void RetireGl() override;

 private:
  CGlBufferStore store_;
  uint32_t fvf_;
};

class CGlIndexBuffer final : public GlResource<IIndexBuffer> {
 public:
  CGlIndexBuffer(CGlDevice* device, Format format, Pool pool);
  CGlBufferStore& Store() { return store_; }
  Format IndexFormat() const { return format_; }
  HResult GetDesc(BufferDesc* desc) override;
  HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return store_.Lock(offset, size, data, flags);
  }
  HResult Unlock() override { return store_.Unlock(); }

 protected:
  void RetireGl() override;

 private:
  CGlBufferStore store_;
  Format format_;
};

}  // namespace devicekit::gl
