// The player's plane textures: creation, release around device resets, locks for the decoder
// and uploads of decoded frames.
#include <cstring>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/movie/MoviePlayer.h"

namespace qv {
namespace {

// Returns a reference into the set, so what LockPlanes and UnlockPlanes write through it lands in
// buffers_ itself. An index other than chroma blue, chroma red or Y gives alpha.
videokit::PlaneBuffer& PlaneOf(videokit::PlaneSet& set, uint32_t plane) {
  switch (plane) {
    case kMoviePlaneChromaBlue: return set.chromaBlue;
    case kMoviePlaneChromaRed: return set.chromaRed;
    case kMoviePlaneY: return set.y;
    default: return set.alpha;
  }
}

bool IsChroma(uint32_t plane) { return plane == kMoviePlaneChromaBlue || plane == kMoviePlaneChromaRed; }

// Takes the pointer by reference to null the caller's slot; a second release of the same slot then
// does nothing.
void ReleaseTexture(devicekit::ITexture*& texture) {
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}

}  // namespace

// Builds two kinds of texture per plane: one system-memory texture per buffer set, which the
// decoder writes through LockPlanes, and one texture in planes_, which UploadRects fills. With
// defaultPoolOnly the system-memory ones are left as they are, so the frames already decoded in
// them can be uploaded again after a device reset.
void CMoviePlayer::CreateTextures(bool defaultPoolOnly) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || buffers_.bufferSetCount == 0) return;
  for (uint32_t plane = 0; plane < kMoviePlaneCount; ++plane) {
    const uint32_t width = IsChroma(plane) ? buffers_.chromaWidth : buffers_.yWidth;
    const uint32_t height = IsChroma(plane) ? buffers_.chromaHeight : buffers_.yHeight;
    // Set 0 answers for all sets: a plane it does not allocate gets no texture in any of them.
    if (!PlaneOf(buffers_.sets[0], plane).allocate) continue;
    if (!defaultPoolOnly) {
      for (uint32_t set = 0; set < buffers_.bufferSetCount; ++set) {
        devicekit::ITexture*& texture = system_[set][plane];
        ReleaseTexture(texture);
        if (device->CreateTexture(width, height, 1, 0, devicekit::Format::L8, devicekit::Pool::SystemMem, &texture) !=
            devicekit::kOk) {
          texture = nullptr;
          // A failed texture leaves a null slot and the loop goes on; LockPlanes and UploadRects
          // skip null slots.
          continue;
        }
        devicekit::LockedRect locked;
        if (texture->LockRect(0, &locked, nullptr, 0) == devicekit::kOk) {
          // Cleared row by row because the pitch may be larger than the width: with width 100 and
          // pitch 128, row 2 starts at byte 256 and only its 100 pixels are written.
          for (uint32_t y = 0; y < height; ++y) {
            std::memset(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, 0, width);
          }
          texture->UnlockRect(0);
        }
      }
    }
    devicekit::ITexture*& texture = planes_[plane];
    ReleaseTexture(texture);
    const bool mipmaps = (openFlags_ & kMovieMipmaps) != 0 &&
                         GetRenderDevice().CanAutoGenMipmaps(devicekit::Format::L8, false, false, false);
    // The second call runs only when the first fails, and asks for a single-level system-memory
    // texture instead. The slot ends up null only when both fail.
    if (device->CreateTexture(width, height, mipmaps ? 0 : 1, mipmaps ? devicekit::usage::kAutoGenMipmap : 0,
                              devicekit::Format::L8, devicekit::Pool::Default, &texture) != devicekit::kOk &&
        device->CreateTexture(width, height, 1, 0, devicekit::Format::L8, devicekit::Pool::SystemMem, &texture) !=
            devicekit::kOk) {
      texture = nullptr;
    }
  }
  texturesReady_ = true;
}

// With defaultPoolOnly the system-memory textures stay and texturesReady_ keeps its value, so only
// the planes_ textures have to be made again.
void CMoviePlayer::ReleaseTextures(bool defaultPoolOnly) {
  for (devicekit::ITexture*& texture : planes_) ReleaseTexture(texture);
  if (defaultPoolOnly) return;
  for (auto& set : system_) {
    for (devicekit::ITexture*& texture : set) ReleaseTexture(texture);
  }
  texturesReady_ = false;
}

// Points the decoder's plane buffers at the locked memory of the system textures. UnlockPlanes is
// the counterpart and must run before that memory is uploaded or released.
void CMoviePlayer::LockPlanes() {
  videokit::FrameBuffersInfo current;
  decoder_.GetFrameBuffersInfo(current);
  for (uint32_t set = 0; set < buffers_.bufferSetCount; ++set) {
    for (uint32_t plane = 0; plane < kMoviePlaneCount; ++plane) {
      videokit::PlaneBuffer& buffer = PlaneOf(buffers_.sets[set], plane);
      // Cleared before the two early exits, so a missing texture or a failed lock leaves null,
      // which UnlockPlanes takes as "not locked".
      buffer.buffer = nullptr;
      buffer.pitch = 0;
      devicekit::ITexture* texture = system_[set][plane];
      if (texture == nullptr) continue;
      devicekit::LockedRect locked;
      // Only the set holding the current frame is locked without kNoSysLock: with two sets and
      // frameNumber 1, set 0 gets the flag and set 1 gets 0.
      const uint32_t flags = set == current.frameNumber ? 0 : devicekit::lock::kNoSysLock;
      if (texture->LockRect(0, &locked, nullptr, flags) != devicekit::kOk) continue;
      buffer.buffer = static_cast<uint8_t*>(locked.bits);
      buffer.pitch = static_cast<uint32_t>(locked.pitch);
    }
  }
  // Registered after the loop, so the decoder receives the addresses and pitches of this lock in
  // one go.
  decoder_.RegisterFrameBuffers(buffers_);
}

void CMoviePlayer::UnlockPlanes() {
  for (uint32_t set = 0; set < buffers_.bufferSetCount; ++set) {
    for (uint32_t plane = 0; plane < kMoviePlaneCount; ++plane) {
      videokit::PlaneBuffer& buffer = PlaneOf(buffers_.sets[set], plane);
      if (buffer.buffer != nullptr && system_[set][plane] != nullptr) system_[set][plane]->UnlockRect(0);
      buffer.buffer = nullptr;
      buffer.pitch = 0;
    }
  }
  // Hands the decoder the cleared buffers, so it keeps no address into memory that is no longer
  // locked.
  decoder_.RegisterFrameBuffers(buffers_);
}

// The device kit updates whole levels, so a frame's dirty rectangles (the decoder reports the
// whole frame) come down to which planes to copy: all of them whenever anything changed.
void CMoviePlayer::UploadRects(bool all) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || !decoder_.IsOpen()) return;
  videokit::DirtyRect rect;
  // Room for one rectangle is enough, since only a count of zero matters here. With `all` set the
  // decoder is not asked, and the current frame is copied even if nothing changed.
  if (!all && decoder_.GetRects(std::span<videokit::DirtyRect>(&rect, 1)) == 0) return;
  videokit::FrameBuffersInfo current;
  decoder_.GetFrameBuffersInfo(current);
  // The frame number indexes system_, so a value outside the array falls back to set 0.
  const uint32_t set = current.frameNumber < videokit::kMaxBufferSets ? current.frameNumber : 0;
  for (uint32_t plane = 0; plane < kMoviePlaneCount; ++plane) {
    if (planes_[plane] != nullptr && system_[set][plane] != nullptr && planes_[plane] != system_[set][plane]) {
      device->UpdateTexture(system_[set][plane], planes_[plane]);
    }
  }
}

}  // namespace qv
