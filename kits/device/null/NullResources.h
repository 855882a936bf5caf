// The null device's resources: textures (2D, cube, volume) and their level surfaces, stand-alone
// surfaces (depth-stencil, off-screen plain, the back buffer and automatic depth surface),
// vertex and index buffers. Each keeps CPU memory (kits/device/core) and logs its locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/core/BufferMemory.h"
#include "kits/device/core/ResourceObject.h"
#include "kits/device/core/TextureMemory.h"
#include "kits/device/null/NullObject.h"

namespace devicekit::null {

enum class SurfaceKind : uint8_t {
  Level,           // a level (or cube face level) of a texture
  DepthStencil,    // CreateDepthStencilSurface or the automatic depth surface
  OffscreenPlain,  // CreateOffscreenPlainSurface
  BackBuffer,
};

// What the device needs of any surface it is given.
class NullSurface : public NullObject<ResourceObject<ISurface>> {
 public:
  HResult GetDesc(SurfaceDesc* desc) override;
  HResult LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
  HResult UnlockRect() override;

  SurfaceKind Kind() const { return kind_; }
  uint32_t Usage() const { return usage_; }
  Format GetFormat() const { return Memory().GetFormat(); }
  uint32_t Width() const { return Memory().Layout(Level()).width; }
  uint32_t Height() const { return Memory().Layout(Level()).height; }
  SurfaceRegion Region() { return Memory().Region(Face(), Level()); }
  bool IsDepthStencil() const { return (usage_ & usage::kDepthStencil) != 0; }
  bool IsRenderTarget() const { return (usage_ & usage::kRenderTarget) != 0; }
  void MarkChanged() { Memory().MarkChanged(Face(), Level()); }

  virtual TextureMemory& Memory() = 0;
  virtual const TextureMemory& Memory() const = 0;
  virtual uint32_t Face() const { return 0; }
  virtual uint32_t Level() const { return 0; }

 protected:
  NullSurface(NullObjectSetup setup, SurfaceKind kind, Pool pool, uint32_t usage)
      : NullObject(std::move(setup), ResourceType::Surface, pool), kind_(kind), usage_(usage) {}
  virtual HResult CheckLock(uint32_t flags) const = 0;

 private:
  const SurfaceKind kind_;
  const uint32_t usage_;
};

// A depth-stencil, off-screen plain or back-buffer surface with memory of its own.
class NullPlainSurface final : public NullSurface {
 public:
  NullPlainSurface(NullObjectSetup setup, SurfaceKind kind, Pool pool, uint32_t usage, bool lockable,
                   std::unique_ptr<TextureMemory> memory)
      : NullSurface(std::move(setup), kind, pool, usage), lockable_(lockable), memory_(std::move(memory)) {}
  HResult GetContainer(IBaseTexture** texture) override;
  TextureMemory& Memory() override { return *memory_; }
  const TextureMemory& Memory() const override { return *memory_; }

 protected:
  HResult CheckLock(uint32_t flags) const override;

 private:
  const bool lockable_;  // depth: a lockable format; back buffer: made lockable
  const std::unique_ptr<TextureMemory> memory_;
};

// The part all textures share (found from an IBaseTexture by a cross cast).
class NullTextureParts {
 public:
  TextureMemory& Memory() { return *memory_; }
  const TextureMemory& Memory() const { return *memory_; }
  uint32_t Usage() const { return usage_; }
  Pool TexturePool() const { return pool_; }
  const std::shared_ptr<NullDeviceShared>& TextureOwner() const { return owner_; }
  IBaseTexture* AsBaseTexture() const { return self_; }
  // The pointer the caller holds, as the log names the texture.
  const void* TextureLogName() const { return self_; }
  // The surface of a level (created on first use, kept until the texture goes), with a caller
  // reference; its counts are the texture's.
  ISurface* ShareLevelSurface(uint32_t face, uint32_t level);
  HResult LockLevel(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags, LockedRect* locked);
  HResult UnlockLevel(uint32_t face, uint32_t level);
  HResult LevelDesc(uint32_t level, SurfaceDesc* desc) const;

 protected:
  NullTextureParts(std::shared_ptr<NullDeviceShared> owner, IBaseTexture* self, CountedBase* counts,
                   Pool pool, uint32_t usage, std::unique_ptr<TextureMemory> memory)
      : owner_(std::move(owner)),
        self_(self),
        counts_(counts),
        pool_(pool),
        usage_(usage),
        memory_(std::move(memory)) {}
  ~NullTextureParts();

 private:
  class LevelSurface;

  std::shared_ptr<NullDeviceShared> owner_;
  IBaseTexture* const self_;
  CountedBase* const counts_;
  const Pool pool_;
  const uint32_t usage_;
  const std::unique_ptr<TextureMemory> memory_;
  std::mutex levelsMutex_;
  std::vector<LevelSurface*> levels_;  // face-major, made on demand
};

class NullTexture final : public NullObject<ResourceObject<ITexture>>, public NullTextureParts {
 public:
  NullTexture(NullObjectSetup setup, Pool pool, uint32_t usage, std::unique_ptr<TextureMemory> memory);
  uint32_t GetLevelCount() const override;
  void GenerateMipSubLevels() override {}
  HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) override { return LevelDesc(level, desc); }
  HResult GetSurfaceLevel(uint32_t level, ISurface** surface) override;
  HResult LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override {
    return LockLevel(0, level, rect, flags, locked);
  }
  HResult UnlockRect(uint32_t level) override { return UnlockLevel(0, level); }
};

class NullCubeTexture final : public NullObject<ResourceObject<ICubeTexture>>, public NullTextureParts {
 public:
  NullCubeTexture(NullObjectSetup setup, Pool pool, uint32_t usage, std::unique_ptr<TextureMemory> memory);
  uint32_t GetLevelCount() const override;
  void GenerateMipSubLevels() override {}
  HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) override { return LevelDesc(level, desc); }
  HResult GetCubeMapSurface(CubeFace face, uint32_t level, ISurface** surface) override;
  HResult LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                   uint32_t flags) override {
    return LockLevel(static_cast<uint32_t>(face), level, rect, flags, locked);
  }
  HResult UnlockRect(CubeFace face, uint32_t level) override {
    return UnlockLevel(static_cast<uint32_t>(face), level);
  }
};

class NullVolumeTexture final : public NullObject<ResourceObject<IVolumeTexture>>, public NullTextureParts {
 public:
  NullVolumeTexture(NullObjectSetup setup, Pool pool, uint32_t usage, std::unique_ptr<TextureMemory> memory);
  uint32_t GetLevelCount() const override;
  void GenerateMipSubLevels() override {}
  HResult GetLevelDesc(uint32_t level, VolumeDesc* desc) override;
  HResult LockBox(uint32_t level, LockedBox* locked, const Box* box, uint32_t flags) override;
  HResult UnlockBox(uint32_t level) override { return UnlockLevel(0, level); }
};

// Vertex and index buffers.
template <class Interface>
class NullBuffer final : public NullObject<ResourceObject<Interface>> {
 public:
  NullBuffer(NullObjectSetup setup, ResourceType type, Pool pool, uint32_t usage, Format format, uint32_t fvf,
             std::unique_ptr<BufferMemory> memory)
      : NullObject<ResourceObject<Interface>>(std::move(setup), type, pool),
        usage_(usage),
        format_(format),
        fvf_(fvf),
        memory_(std::move(memory)) {}

  HResult GetDesc(BufferDesc* desc) override;
  HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  HResult Unlock() override;

  BufferMemory& Memory() { return *memory_; }
  Format GetFormat() const { return format_; }
  uint32_t Usage() const { return usage_; }

 private:
  const uint32_t usage_;
  const Format format_;
  const uint32_t fvf_;
  const std::unique_ptr<BufferMemory> memory_;
};

using NullVertexBuffer = NullBuffer<IVertexBuffer>;
using NullIndexBuffer = NullBuffer<IIndexBuffer>;

}  // namespace devicekit::null
