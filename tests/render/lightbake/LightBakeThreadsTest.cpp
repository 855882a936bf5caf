// The light-bake tool called from a game thread while the main thread keeps drawing frames of the
// six-coloured room on GL: each slot runs on the render thread between frames, the caller waits
// for it, and the lightmap comes out as when nothing else draws (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/lightbake/LightBake.h"
#include "tests/render/capture/ColouredRoomFixture.h"

namespace qv::test {
namespace {

using LightBakeThreadsTest = ColouredRoomTest;

TEST_F(LightBakeThreadsTest, GameThreadSlotsRunBetweenTheMainThreadsFrames) {
  LoadRoom();
  if (HasFatalFailure()) return;
  CStaticLightVolumeBaker* tool = renderer.handle.GetLightBakeTool();
  ASSERT_NE(tool, nullptr);

  std::atomic<bool> done{false};
  bool created = false;
  bool written = false;
  std::thread game([&] {
    // The floor, wound so that its view looks up at the ceiling.
    const LightBakeVertex floor[4] = {
        {{-4, 0, -4}, 0, 0}, {{4, 0, -4}, 1, 0}, {{4, 0, 4}, 1, 1}, {{-4, 0, 4}, 0, 1}};
    LightBakeState* state = tool->Create(4, 4, 32);
    created = state != nullptr;
    if (created) {
      for (int i = 0; i < 3; ++i) tool->Sample(state, FlatRoomParams(), 1.0f, 0.05f, 50.0f, 4, floor);
      written = tool->Write(state, 1, false, "maps\\threads.dds");
      tool->Destroy(state);
    }
    done.store(true, std::memory_order_release);
  });
  // Frames until the game thread is through; each frame's sync lets its waiting slot in.
  const RigidTransform camera(kRoomCentre, MakeRotationFromAxes({1, 0, 0}, {0, 1, 0}));
  int frames = 0;
  while (!done.load(std::memory_order_acquire)) {
    DrawFrame(camera);
    ++frames;
  }
  game.join();
  EXPECT_GT(frames, 0);
  ASSERT_TRUE(created);
  ASSERT_TRUE(written);

  const std::vector<uint8_t> bytes = ReadUserFile("maps/threads.dds");
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), bytes.size()));
  CTextureImage image;
  ASSERT_TRUE(in != nullptr && LoadTextureImageDds(*in, image));
  uint32_t width = 0, height = 0, rowBytes = 0;
  void* data = nullptr;
  ASSERT_TRUE(image.GetLevel(0, 0, &width, &height, &rowBytes, &data));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(data) + y * rowBytes + x * 4;  // B, G, R, A
      EXPECT_LE(p[0], 2) << x << "," << y;
      EXPECT_GE(p[1], 253) << x << "," << y;
      EXPECT_LE(p[2], 2) << x << "," << y;
    }
  }
}

// A state the game still holds when the renderer shuts its video down is given back afterwards.
TEST_F(LightBakeThreadsTest, AStateOutlivingTheVideoIsGivenBackSafely) {
  CStaticLightVolumeBaker* tool = renderer.handle.GetLightBakeTool();
  ASSERT_NE(tool, nullptr);
  LightBakeState* state = tool->Create(4, 4, 16);
  ASSERT_NE(state, nullptr);
  renderer.Sync();
  renderer.ShutdownVideo();
  tool->Destroy(state);
}

}  // namespace
}  // namespace qv::test
