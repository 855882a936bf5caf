// CDynamicTexture: a texture the game writes at run time. One or two system-memory images are
// written by the game thread (Lock, fill, Commit) and uploaded on the render thread into one of
// two device textures, so the renderer draws with one texture while the next frame's pixels go
// into the other; or one device texture made from an image (InitFromImage). A shader parameter
// draws with the current device texture (IDynamicTexture, engine/render/params/TextureSources.h).
//
// Contract
// - Counted: made with a count of 1; AddRef and Release on any thread. The last release destroys
//   the texture at once on the render thread and posts the destruction there from any other
//   thread (RenderThreadDestroy.h). Every posted upload and device-side creation holds a
//   reference of its own, so the object outlives the commands posted for it.
// - Create, on any thread: the buffer count is clamped to 1..2 (0 means 1); each image is 2D, one
//   mip, filled with zeros (the count stops at the first image that cannot be made). The device
//   side (two textures made from the first image, drop 0, the count stopping at the first
//   failure) is made at once on the render thread and posted there from any other thread; while
//   that posted creation reads the first image, the image counts as pending.
// - Images replaced by a later Create (or InitFromImage, or the destruction) are freed by
//   whichever comes last: the replacement or the last upload posted for them, so a posted upload
//   never reads freed memory, and nobody waits. An upload posted for an image of an earlier
//   Create only clears its flag; it never writes the newer device textures.
// - Lock: the current image's pixels and row size; null without images or while the current
//   image waits for its upload (the pending flags are released by the render thread and acquired
//   here).
// - Commit: with images, the current one is uploaded at once on the render thread; from another
//   thread its flag is set and its upload posted. Then the next image becomes current. A Commit
//   while the current image is still pending does nothing: nothing could have been written into
//   it, and a second upload would read it while the game writes it again.
// - Upload (render thread): into the device texture after the current one, which becomes current
//   when UpdateTexture succeeds; without device textures nothing is written. Either way the
//   image's pending flag is cleared.
// - InitFromImage and GetCurrentTexture: render thread only.
// - Lock, Commit and Create of one texture from more than one thread at a time are serialised by
//   a lock of the texture's own; a locked image belongs to its locker until it commits.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/render/renderer/RenderServices.h"

namespace qv {

class CTexture;
class CTextureImage;
struct TexturePixelFormat;

class CDynamicTexture final : public IRenderDynamicTexture {
 public:
  static constexpr uint32_t kMaxBuffers = 2;

  // Count 1, no images, no device textures.
  CDynamicTexture() = default;
  CDynamicTexture(const CDynamicTexture&) = delete;
  CDynamicTexture& operator=(const CDynamicTexture&) = delete;

  void AddRef() override;
  void Release() override;
  void* Lock(uint32_t* rowBytes) override;
  void Commit() override;
  IDeviceTexture* GetCurrentTexture() override;

  bool Create(uint32_t width, uint32_t height, const TexturePixelFormat& format, uint32_t bufferCount, bool blur);
  // Render thread. Takes the image over (frees it) when `takeOwnership` is set.
  void InitFromImage(CTextureImage* image, bool takeOwnership);

  // Queries for reports and tests (any thread for the image count; render thread for the rest).
  uint32_t GetImageCount();
  uint32_t GetTextureCount() const { return textureCount_; }
  const CTexture* GetTexture(uint32_t index) const { return index < textureCount_ ? textures_[index] : nullptr; }
  uint32_t GetCurrentTextureIndex() const { return currentTexture_; }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

  // Counts over every dynamic texture of the process since start: commits that posted or ran an
  // upload, and uploads that rewrote a device texture. Any thread.
  static uint64_t CountCommits();
  static uint64_t CountUploads();

 private:
  // One system-memory image with its pending flag. Freed by the last of its holders: the texture
  // and each posted upload or device-side creation.
  struct Buffer {
    CTextureImage* image = nullptr;
    uint32_t generation = 0;
    std::atomic<bool> pending{false};
    std::atomic<int32_t> holders{1};
  };
  static void ReleaseBuffer(Buffer* buffer);
  static void Destroy(CDynamicTexture* texture);
  ~CDynamicTexture();

  // Render thread.
  void Upload(Buffer* buffer);
  void CreateDeviceSide(Buffer* first, uint32_t generation);
  void DestroyDeviceSide();
  // Hands the images to the caller; under the lock.
  void TakeBuffersLocked(Buffer* out[kMaxBuffers]);

  std::atomic<int32_t> refs_{1};

  // The system-memory side: under mutex_.
  std::mutex mutex_;
  Buffer* buffers_[kMaxBuffers] = {};
  uint32_t bufferCount_ = 0;
  uint32_t currentBuffer_ = 0;
  // Raised by every Create and InitFromImage; an upload for an older generation writes nothing.
  uint32_t generation_ = 0;
  std::atomic<bool> blur_{false};

  // The device side: render thread only.
  CTexture* textures_[kMaxBuffers] = {};
  uint32_t textureCount_ = 0;
  uint32_t currentTexture_ = 0;
  uint32_t deviceGeneration_ = 0;
};

}  // namespace qv
