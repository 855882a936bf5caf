/*
 * Passes pixels from the game's system-memory images to the device textures the renderer draws
 * with. Lock hands out the current image, Commit marks it pending and sends it to Upload on the
 * render thread, and Upload writes the next device texture, makes it current and clears the mark
 * so the image can be locked again. The mutex guards the image side, while the device side is left
 * to the render thread without a lock. Holder counts keep replaced images alive for work already
 * posted, and generation numbers stop that work from writing newer textures.
 */
#include "engine/render/texture/DynamicTexture.h"

#include <algorithm>
#include <cstring>

#include "engine/render/dynamic/PostToRenderThread.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/RenderThreadDestroy.h"
#include "engine/render/texture/Texture.h"

namespace qv {

namespace {

std::atomic<uint64_t> g_commits{0};
std::atomic<uint64_t> g_uploads{0};

}  // namespace

uint64_t CDynamicTexture::CountCommits() { return g_commits.load(std::memory_order_relaxed); }
uint64_t CDynamicTexture::CountUploads() { return g_uploads.load(std::memory_order_relaxed); }

CDynamicTexture::~CDynamicTexture() = default;

void CDynamicTexture::AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

void CDynamicTexture::Release() {
  // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  DestroyOnRenderThread(this, &CDynamicTexture::Destroy);
}

void CDynamicTexture::Destroy(CDynamicTexture* texture) {
  texture->DestroyDeviceSide();
  Buffer* old[kMaxBuffers] = {};
  {
    std::lock_guard<std::mutex> lock(texture->mutex_);
    texture->TakeBuffersLocked(old);
  }
  for (Buffer* buffer : old) ReleaseBuffer(buffer);
  delete texture;
}

void CDynamicTexture::ReleaseBuffer(Buffer* buffer) {
  if (buffer == nullptr || buffer->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  delete buffer->image;
  delete buffer;
}

// Moves the pointers without changing the holder counts: the caller inherits the texture's hold on
// each image and must pass each to ReleaseBuffer, best after leaving the lock.
void CDynamicTexture::TakeBuffersLocked(Buffer* out[kMaxBuffers]) {
  for (uint32_t i = 0; i < kMaxBuffers; ++i) {
    out[i] = buffers_[i];
    buffers_[i] = nullptr;
  }
  bufferCount_ = 0;
  currentBuffer_ = 0;
}

bool CDynamicTexture::Create(uint32_t width, uint32_t height, const TexturePixelFormat& format, uint32_t bufferCount,
                             bool blur) {
  const uint32_t count = std::clamp<uint32_t>(bufferCount, 1, kMaxBuffers);
  blur_.store(blur, std::memory_order_relaxed);
  Buffer* fresh[kMaxBuffers] = {};
  uint32_t made = 0;
  // The images are built before the lock is taken, so Lock and Commit on other threads do not wait
  // for allocation and clearing. If the second image fails, made stays 1 and the texture works
  // with one.
  for (; made < count; ++made) {
    auto* image = new CTextureImage();
    if (!image->Create2D(format, width, height, 1)) {
      delete image;
      break;
    }
    void* pixels = nullptr;
    uint64_t bytes = 0;
    image->GetBuffer(&pixels, &bytes);
    if (pixels != nullptr) std::memset(pixels, 0, static_cast<size_t>(bytes));
    fresh[made] = new Buffer();
    fresh[made]->image = image;
  }

  Buffer* old[kMaxBuffers] = {};
  uint32_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    TakeBuffersLocked(old);
    // Raised in the same locked step that swaps the images, so an image's stamp always matches the
    // set it belongs to.
    generation = ++generation_;
    for (uint32_t i = 0; i < made; ++i) {
      fresh[i]->generation = generation;
      buffers_[i] = fresh[i];
    }
    bufferCount_ = made;
    // The device side reads the first image: it is not the game's until then.
    if (made != 0) {
      fresh[0]->pending.store(true, std::memory_order_relaxed);
      fresh[0]->holders.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // A posted upload may still hold an old image: it frees it when done.
  for (Buffer* buffer : old) ReleaseBuffer(buffer);

  // Taken before the call, because the render thread may finish and release it before the call
  // returns.
  AddRef();  // the device-side creation's
  // Sent even when no image could be made: fresh[0] is then null and the device side only drops
  // its old textures. If the call is refused, the pending mark, the extra hold and the reference
  // are all taken back here.
  if (!RunOnRenderThread(this, &CDynamicTexture::CreateDeviceSide, fresh[0], generation)) {
    if (fresh[0] != nullptr) {
      fresh[0]->pending.store(false, std::memory_order_release);
      ReleaseBuffer(fresh[0]);
    }
    Release();
  }
  return made != 0;
}

void CDynamicTexture::CreateDeviceSide(Buffer* first, uint32_t generation) {
  DestroyDeviceSide();
  deviceGeneration_ = generation;
  if (first != nullptr) {
    // Tries for two device textures even with a single image, so that an upload can write one
    // while the other is drawn.
    for (uint32_t i = 0; i < kMaxBuffers; ++i) {
      CTexture* texture = CreateTextureFromImage(*first->image, 0);
      if (texture == nullptr) break;
      textures_[textureCount_++] = texture;
    }
    first->pending.store(false, std::memory_order_release);
    ReleaseBuffer(first);
  }
  // Must stay last, since this may be the final reference and destroy the object.
  Release();  // the one Create took for this
}

void CDynamicTexture::DestroyDeviceSide() {
  for (uint32_t i = 0; i < textureCount_; ++i) {
    DestroyTexture(textures_[i]);
    textures_[i] = nullptr;
  }
  textureCount_ = 0;
  currentTexture_ = 0;
}

// Leaves no system-memory images, so Lock then answers null and Commit does nothing. Raising the
// generation makes uploads still posted for the old images skip the new texture.
void CDynamicTexture::InitFromImage(CTextureImage* image, bool takeOwnership) {
  Buffer* old[kMaxBuffers] = {};
  uint32_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    TakeBuffersLocked(old);
    generation = ++generation_;
  }
  for (Buffer* buffer : old) ReleaseBuffer(buffer);
  DestroyDeviceSide();
  deviceGeneration_ = generation;
  if (image == nullptr) return;
  if (CTexture* texture = CreateTextureFromImage(*image, 0)) {
    textures_[0] = texture;
    textureCount_ = 1;
  }
  if (takeOwnership) delete image;
}

void* CDynamicTexture::Lock(uint32_t* rowBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bufferCount_ == 0) return nullptr;
  const Buffer* buffer = buffers_[currentBuffer_];
  // The acquire pairs with the release store made after an upload, so the render thread has
  // finished reading the pixels before the game writes them again.
  if (buffer->pending.load(std::memory_order_acquire)) return nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t row = 0;
  void* pixels = nullptr;
  if (!buffer->image->GetLevelByIndex(0, &width, &height, &row, &pixels)) return nullptr;
  if (rowBytes != nullptr) *rowBytes = row;
  return pixels;
}

void CDynamicTexture::Commit() {
  Buffer* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bufferCount_ == 0) return;
    buffer = buffers_[currentBuffer_];
    if (buffer->pending.load(std::memory_order_acquire)) return;
    // Relaxed is enough here, because Lock and Commit read the flag under the same mutex.
    buffer->pending.store(true, std::memory_order_relaxed);
    // Held before the lock is dropped, or a Create on another thread could free the image before
    // it is uploaded.
    buffer->holders.fetch_add(1, std::memory_order_relaxed);
    // With two images the index goes 0, 1, 0. With one it stays 0, and Lock answers null until the
    // upload is done.
    currentBuffer_ = (currentBuffer_ + 1) % bufferCount_;
  }
  AddRef();  // the upload's
  // At once on the render thread; otherwise the ring's publication hands the written pixels over.
  if (RunOnRenderThread(this, &CDynamicTexture::Upload, buffer)) {
    g_commits.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  buffer->pending.store(false, std::memory_order_release);
  ReleaseBuffer(buffer);
  Release();
}

void CDynamicTexture::Upload(Buffer* buffer) {
  // An image stamped 3 that arrives after the device side moved to generation 4 is skipped, as its
  // size or format may differ.
  if (textureCount_ != 0 && buffer->generation == deviceGeneration_) {
    const uint32_t next = (currentTexture_ + 1) % textureCount_;
    if (UpdateTexture(*textures_[next], *buffer->image, blur_.load(std::memory_order_relaxed))) {
      // Moves on only after a successful write, so a failed upload leaves the previous picture on
      // show.
      currentTexture_ = next;
      g_uploads.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Cleared whatever happened above, or the image could never be locked again.
  buffer->pending.store(false, std::memory_order_release);
  // The image goes before the reference, because Release may destroy the texture and nothing of it
  // may be touched afterwards.
  ReleaseBuffer(buffer);
  Release();  // the one Commit took for this
}

IDeviceTexture* CDynamicTexture::GetCurrentTexture() {
  return textureCount_ != 0 ? textures_[currentTexture_]->GetDeviceTexture() : nullptr;
}

uint32_t CDynamicTexture::GetImageCount() {
  // Create may be swapping the images on another thread, so the count is read under the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return bufferCount_;
}

}  // namespace qv
