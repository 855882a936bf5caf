// A game thread locking, filling and committing a dynamic texture while a real render thread runs
// the uploads and, between them, reads the current device texture back as a draw would: every
// frame the render side sees is whole (one value in every texel) and one the game committed, and
// the thread sanitizer sees the hand-over through the ring and the pending flags.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/render/texture/DynamicTexture.h"
#include "engine/render/texture/manager/TextureManager.h"
#include "tests/render/params/ProcessRenderThread.h"
#include "tests/render/texture/DynamicTextureSupport.h"

namespace qv::test {
namespace {

constexpr uint32_t kSide = 16;
constexpr uint32_t kFrames = 300;

struct DrawCheck {
  CDynamicTexture* texture = nullptr;
  std::atomic<uint32_t> draws{0};
  std::atomic<uint32_t> torn{0};
  std::atomic<uint32_t> highestSeen{0};

  // On the render thread, as a draw binding the texture would; the draw holds a reference, as a
  // parameter value does, and gives it back here.
  void Draw() {
    Look();
    texture->Release();
  }
  void Look() {
    IDeviceTexture* current = texture->GetCurrentTexture();
    if (current == nullptr) return;
    const std::vector<uint32_t> texels = ReadTexels(current, kSide, kSide);
    ++draws;
    for (uint32_t texel : texels) {
      if (texel != texels[0]) {
        ++torn;
        return;
      }
    }
    if (texels[0] > highestSeen.load()) highestSeen.store(texels[0]);
  }
};

TEST(DynamicTextureThreadsTest, GameThreadCommitsAgainstRenderThreadUploads) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  const uint64_t uploadsBefore = CDynamicTexture::CountUploads();
  DrawCheck check;
  uint32_t committed = 0;
  uint32_t lastFrame = 0;
  {
    ProcessRenderThread renderThread;
    std::thread game([&] {
      IRenderDynamicTexture* made = nullptr;
      GetTextureMgr().CreateDynamicTexture(&made, kSide, kSide, GetDefaultPixelFormat(), 2, false);
      check.texture = static_cast<CDynamicTexture*>(made);
      ASSERT_NE(made, nullptr);
      for (uint32_t frame = 1; committed < kFrames; ++frame) {
        uint32_t row = 0;
        void* pixels = made->Lock(&row);
        if (pixels == nullptr) {
          std::this_thread::yield();
          continue;
        }
        Fill(pixels, row, kSide, kSide, frame);
        made->Commit();
        ++committed;
        lastFrame = frame;
        made->AddRef();
        PostOnProcessRing([&](CRenderCommandQueue& ring) { ring.PostCall(&check, &DrawCheck::Draw); });
      }
      made->Release();  // the destruction follows every posted upload and draw
    });
    game.join();
    renderThread.Stop();
  }
  EXPECT_EQ(committed, kFrames);
  EXPECT_EQ(check.torn.load(), 0u) << "a draw saw an image half written";
  EXPECT_GT(check.draws.load(), 0u);
  EXPECT_EQ(check.highestSeen.load(), lastFrame) << "the last draw follows the last upload";
  EXPECT_GT(CDynamicTexture::CountUploads() - uploadsBefore, 0u);
  EXPECT_LE(CDynamicTexture::CountUploads() - uploadsBefore, kFrames);
}

}  // namespace
}  // namespace qv::test
