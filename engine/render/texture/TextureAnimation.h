// CTextureAnimation: a list of texture resources played at a fixed frame rate, the loaded object
// of a "txanm" resource. A shader parameter that names an animation draws the frame of the time
// since its render object began (ILoadedTextureAnimation, engine/render/params/TextureSources.h).
//
// File layout (little-endian):
//   0   4      magic, the bytes "KVTA"
//   4   4      version, 1
//   8   4      frame rate (frames per second)
//   12  4      name block size S
//   16  4      frame count N
//   20  S      name block: zero-terminated resource names
//   20+S 4 x N for each frame, the offset of its resource name in the name block
//
// Contract
// - Read takes the file from a stream: each frame's name is looked up (or added) in the resource
//   handle table and its handle kept with one reference. It refuses, with a reason, a wrong magic
//   or version, S or 4 x N larger than what the stream still holds, a name offset at or past S
//   a name without its terminating zero inside the block, an empty name, and a name whose
//   extension is not "tex" (its handle would load as another type, which a draw would read as a
//   texture: an animation naming itself, for one); a refused read leaves the
//   animation as a new one (frame rate 1, no frames).
// - The frame at time t is ((t x rate / 1000) mod N) in unsigned 32-bit arithmetic, so t x rate
//   wraps past 2^32 as the original timing did; an animation without frames has no frame.
// - Read and Unload on one thread at a time (the loader thread reads, the render thread unloads);
//   the queries only read and may run on any thread while neither runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/params/TextureSources.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class IStreamIn;

class CTextureAnimation final : public ILoadedTextureAnimation {
 public:
  static constexpr uint32_t kMagic = 0x4154564Bu;  // "KVTA" read as a little-endian word
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kHeaderBytes = 20;

  CTextureAnimation() = default;
  ~CTextureAnimation() = default;
  CTextureAnimation(const CTextureAnimation&) = delete;
  CTextureAnimation& operator=(const CTextureAnimation&) = delete;

  // False, with the reason in `why` (when given), for input it refuses.
  bool Read(IStreamIn& stream, std::string* why = nullptr);
  // Back to a new animation: frame rate 1, every frame handle released.
  void Unload();

  uint32_t GetFrameRate() const { return frameRate_; }
  uint32_t GetFrameCount() const { return static_cast<uint32_t>(frames_.size()); }
  // The frame's handle (no reference taken); null past the last frame.
  ResourceHandle* GetFrame(uint32_t index) const;
  // False (no frame) for an animation without frames.
  bool GetFrameIndexAtTime(uint32_t ms, uint32_t* index) const;
  ResourceHandle* GetFrameAtTime(uint32_t ms) const;

  // The device texture of the frame shown at `elapsedMs`: null while the frame's texture is not
  // loaded (its load is requested then) or the animation has no frames. Render thread.
  IDeviceTexture* GetFrameTexture(uint32_t elapsedMs) const override;

  // The handler's size of a loaded animation: 4 x N + 16.
  uint32_t GetResourceSize() const { return 4 * GetFrameCount() + 16; }

 private:
  uint32_t frameRate_ = 1;
  std::vector<ResourceHandleRef> frames_;
};

}  // namespace qv
