// The occlusion-query slot on the GL device (llvmpipe through EGL): a quad behind a wall reports
// about 0 of it visible, one in front about 1. The pair is drawn as the custom-draw path draws it
// (query 0 with the depth test, query 1 with every depth test passing) and read a frame late by
// polling, never by waiting for the GPU; and drawn by the custom-draw path itself, whose two
// passes the slot measures.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/render/customdraw/CustomDrawInvoke.h"
#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/world/OcclusionQuerySlot.h"
#include "tests/render/targets/GlRenderDevice.h"

namespace qv {
namespace {

using namespace devicekit;

class OcclusionSlotGl : public test::GlRenderDeviceTest {
 protected:
  // One frame: the wall at depth 0.3 over the whole target, then the slot's two draws of a
  // 16 x 16 pixel quad at depth z.
  void DrawFrame(COcclusionQuerySlot& slot, float z) {
    device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(RenderState::ZEnable, 1);
    device->SetRenderState(RenderState::ZWriteEnable, 1);
    device->SetRenderState(RenderState::ZFunc, cmp::kLess);
    UseSolid(0.5f, 0.5f, 0.5f, 1.0f);
    DrawFullScreen(0.3f);
    const float half = 16.0f / test::kGlBackBufferSize;
    slot.Flip();
    slot.Begin(0);
    DrawQuad(-half, -half, half, half, z);
    slot.End(0);
    device->SetRenderState(RenderState::ZFunc, cmp::kAlways);
    slot.Begin(1);
    DrawQuad(-half, -half, half, half, z);
    slot.End(1);
    slot.ClearPending();
    device->SetRenderState(RenderState::ZFunc, cmp::kLess);
  }

  // The same frame with the quad as a custom-draw object drawn in two passes around the slot.
  void DrawFrameThroughCustomDraw(COcclusionQuerySlot& slot, float z) {
    device->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(RenderState::ZEnable, 1);
    device->SetRenderState(RenderState::ZWriteEnable, 1);
    device->SetRenderState(RenderState::ZFunc, cmp::kLess);
    UseSolid(0.5f, 0.5f, 0.5f, 1.0f);
    DrawFullScreen(0.3f);
    const float half = 16.0f / test::kGlBackBufferSize;
    QuadCallback quad([&] { DrawQuad(-half, -half, half, half, z); });
    CustomDrawObject object;
    object.callback = &quad;
    CCustomDrawMemory memory;
    CDynamicBufferManager buffers;
    DrawCustomObjectTwoPass(memory, buffers, Vec3{}, object, slot);
    uint32_t zfunc = 0;
    device->GetRenderState(RenderState::ZFunc, &zfunc);
    EXPECT_EQ(zfunc, cmp::kLess) << "the depth function is put back";
  }

  class QuadCallback final : public ICustomDrawCallback {
   public:
    explicit QuadCallback(std::function<void()> draw) : draw_(std::move(draw)) {}
    void Update(const CustomDrawUpdate&, CustomDrawUse&) override {}
    void Draw(IDynamicBuffers&, const Vec3&, const CustomDrawData&) override { draw_(); }

   private:
    std::function<void()> draw_;
  };
};

TEST_F(OcclusionSlotGl, AQuadBehindAWallReportsAbout0AndAVisibleOneAbout1) {
  struct Case {
    const char* name;
    float z;
    float expected;
    bool customDraw;
  };
  const Case cases[] = {{"behind the wall", 0.6f, 0.0f, false},
                        {"in front of the wall", 0.1f, 1.0f, false},
                        {"behind the wall, drawn by the custom-draw path", 0.6f, 0.0f, true},
                        {"in front of the wall, drawn by the custom-draw path", 0.1f, 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COcclusionQuerySlot slot;
    ASSERT_TRUE(slot.CreateQueries());
    for (int frame = 0; frame < 2; ++frame) {
      if (c.customDraw) {
        DrawFrameThroughCustomDraw(slot, c.z);
      } else {
        DrawFrame(slot, c.z);
      }
    }
    // The previous frame's pair: polled until the GPU finished it (generous deadline).
    const uint32_t previous = 1 - slot.GetParity();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (slot.IsIssued(previous) && std::chrono::steady_clock::now() < deadline) {
      slot.Update();
      std::this_thread::yield();
    }
    ASSERT_FALSE(slot.IsIssued(previous)) << "the pair never became available";
    EXPECT_NEAR(slot.GetResult(), c.expected, 0.02f);
    slot.ReleaseQueries();
  }
}

}  // namespace
}  // namespace qv
