// Shared pieces of the dynamic-texture tests: the renderer's device on the null back-end with a
// chosen largest texture side, the process ring driven one command at a time from the test's own
// thread, and the texels of a device texture read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/image/TexturePixelFormat.h"
#include "engine/render/params/TextureSources.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "kits/device/Device.h"
#include "tests/render/dynamic/NullRenderDevice.h"

namespace qv::test {

inline devicekit::null::NullScript LargestTexture(uint32_t side) {
  devicekit::null::NullScript script;
  script.adapters[0].caps.maxTextureWidth = side;
  script.adapters[0].caps.maxTextureHeight = side;
  return script;
}

// The process ring out of single-thread mode, its commands run only when the test steps it; the
// test's thread is the game thread in between and the render thread while it steps.
class SteppedRing {
 public:
  SteppedRing() : ring_(GetRenderCommandQueue()) { ring_.SetSingleThreadMode(false); }
  ~SteppedRing() {
    RunAll();
    ring_.SetSingleThreadMode(true);
  }
  SteppedRing(const SteppedRing&) = delete;
  SteppedRing& operator=(const SteppedRing&) = delete;

  bool Idle() const { return ring_.IsDrained(); }
  // Runs the oldest command as the render thread; fails the test when there is none.
  void Step() {
    ASSERT_FALSE(ring_.IsDrained()) << "nothing was posted";
    AsRenderThread([this] { ring_.ExecuteOne(); });
  }
  void RunAll() {
    while (!ring_.IsDrained()) Step();
  }
  // Runs `work` with the calling thread counted as the render thread.
  template <typename Work>
  static void AsRenderThread(Work work) {
    const int kind = CRenderCommandQueue::GetThreadKind();
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    work();
    CRenderCommandQueue::SetThreadKind(kind);
  }

 private:
  CRenderCommandQueue& ring_;
};

// The texels of level 0 of a 2D device texture in A8R8G8B8, row after row.
inline std::vector<uint32_t> ReadTexels(IDeviceTexture* texture, uint32_t width, uint32_t height) {
  std::vector<uint32_t> texels;
  auto* plain = static_cast<devicekit::ITexture*>(texture);
  devicekit::LockedRect locked;
  if (plain == nullptr || plain->LockRect(0, &locked, nullptr, 0) != devicekit::kOk) return texels;
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t texel = 0;
      std::memcpy(&texel, row + 4 * x, 4);
      texels.push_back(texel);
    }
  }
  plain->UnlockRect(0);
  return texels;
}

// Every texel of an A8R8G8B8 image `width` texels wide set to `value`.
inline void Fill(void* pixels, uint32_t rowBytes, uint32_t width, uint32_t height, uint32_t value) {
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, &value, 4);
  }
}

}  // namespace qv::test
