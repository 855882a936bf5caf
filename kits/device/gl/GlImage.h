// The pixels of a texture or stand-alone surface as the GL back-end keeps them.
//
// Two kinds of owner:
// - CPU-backed images (every texture and plain surface that is not a render target or depth
//   surface): the CPU copy (TextureMemory) is the truth. Locks and CPU operations write it and
//   mark it changed; the GL texture is a cache that the context's holder creates and refreshes
//   when the image is next used. Any thread may write the copy.
// - GPU-only images (render targets, the back buffer, depth-stencil surfaces): the GL texture or
//   renderbuffer is the truth; they are read back only by explicit copies.
//
// GL names are made lazily by the holder of the context and retired through the holder's
// deletion queue; every GL method here is called by the holder under the device's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kits/device/DeviceTypes.h"
#include "kits/device/core/TextureMemory.h"
#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlFormats.h"

namespace devicekit::gl {

class CContextHolder;

enum class ImageKind : uint8_t { Texture2D, Cube, Volume, DepthStencil };

class CGlImage {
 public:
  CGlImage() = default;
  CGlImage(const CGlImage&) = delete;
  CGlImage& operator=(const CGlImage&) = delete;

  // Checks the request against what GL holds: kErrInvalidCall for formats the back-end does not
  // hold or cannot use this way (a render target of a format GL cannot render to, a compressed
  // volume, a depth format outside depth surfaces), extents beyond `maxExtent`, or levels beyond
  // the chain; kErrOutOfVideoMemory when the image (every level, face and slice GL keeps, in GL's
  // pixels for a format converted at upload) would take more than kMaxTextureMemory, as the CPU
  // copy would. `levels` 0: the whole
  // chain (one level for the CPU side of an auto-mipmapped texture).
  HResult Init(ImageKind kind, Format format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
               uint32_t usage, Pool pool, bool srgbDecode, uint32_t maxExtent);

  ImageKind Kind() const { return kind_; }
  Format GetFormat() const { return format_; }
  const GlFormat& Gl() const { return *gl_; }
  uint32_t Width(uint32_t level = 0) const;
  uint32_t Height(uint32_t level = 0) const;
  uint32_t Depth(uint32_t level = 0) const;
  // Levels as the engine sees them (1 for an auto-mipmapped texture).
  uint32_t LevelCount() const { return levels_; }
  uint32_t Usage() const { return usage_; }
  Pool GetPool() const { return pool_; }
  bool IsRenderTarget() const { return (usage_ & usage::kRenderTarget) != 0; }
  bool IsCpuBacked() const { return cpuBacked_; }
  bool AutoGenMipmaps() const { return (usage_ & usage::kAutoGenMipmap) != 0; }
  // Bytes the image takes on the device (for the texture memory estimate).
  uint64_t DeviceBytes() const { return deviceBytes_; }

  // The CPU copy (CPU-backed images only).
  TextureMemory& Cpu() { return cpu_; }
  // Locks of the CPU copy (any thread). A lock does not begin while the holder reads the copy
  // for an upload, so what a locker writes is never read at the same time; an unlock that could
  // have written marks the copy changed.
  HResult LockRect(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags, LockedRect* locked);
  HResult LockBox(uint32_t level, const Box* box, uint32_t flags, LockedBox* locked);
  HResult Unlock(uint32_t face, uint32_t level);
  // A lock ended or a CPU operation wrote the copy: the next use uploads the changed levels.
  void MarkCpuChanged() { cpuChanged_.store(true, std::memory_order_release); }
  // Level 0 changed on the GPU side (rendering, copies): mipmaps are rebuilt before sampling.
  void MarkRendered() {
    if (AutoGenMipmaps()) mipsStale_.store(true, std::memory_order_release);
  }
  void RequestMipmaps() { mipsStale_.store(true, std::memory_order_release); }

  // ---- The holder's side (context current, device lock held)
  GLenum Target() const;
  // The GL texture or renderbuffer, made on first use.
  GLuint Materialize();
  GLuint Name() const { return name_; }
  // Materializes, uploads what changed on the CPU side and rebuilds stale mipmaps.
  GLuint PrepareForUse();
  // The GL object goes (to be made again from the CPU copy on next use); CPU-backed only.
  void Evict(CContextHolder& holder);
  // The GL object goes for good.
  void Retire(CContextHolder& holder);

 private:
  void Allocate();
  void UploadLevel(uint32_t face, uint32_t level);

  ImageKind kind_ = ImageKind::Texture2D;
  Format format_ = Format::Unknown;
  const GlFormat* gl_ = nullptr;
  GLenum internalFormat_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t depth_ = 1;
  uint32_t levels_ = 0;    // the engine's
  uint32_t glLevels_ = 0;  // GL's (the whole chain when auto-mipmapped)
  uint32_t usage_ = 0;
  Pool pool_ = Pool::Default;
  bool cpuBacked_ = false;
  uint64_t deviceBytes_ = 0;
  TextureMemory cpu_;
  std::mutex uploadLock_;
  std::atomic<bool> cpuChanged_{true};
  std::atomic<bool> mipsStale_{false};
  GLuint name_ = 0;
};

// Binds `texture` of `target` on the unit the back-end keeps for its own work (never one of the
// samplers' units), for uploads and parameter changes.
void BindForSetup(GLenum target, GLuint texture);

}  // namespace devicekit::gl
