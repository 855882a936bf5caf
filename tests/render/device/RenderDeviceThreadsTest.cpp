// The device made on the main thread, presented on the render thread, reset on the main thread
// while the render thread idles, and torn down on the main thread after the join; the renderer's
// device-memory resources given back before every reset.
#include <gtest/gtest.h>

#include <thread>

#include "engine/render/dynamic/RenderCustomDraw.h"
#include "tests/render/renderer/TestRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/render/vertex/VertexLayout.h"
#include "tests/render/device/NullDeviceFixture.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {
namespace {

// Render thread: a scene set with every target kind and a set drawing into the back buffer.
void MakeSets(CRenderTargetSet** scene, CRenderTargetSet** backBufferSet) {
  CreateRenderTargetSet(128, 64, 0xFFF & ~0x400u, devicekit::Format::A8R8G8B8, *scene);
  CreateRenderTargetSet(64, 32, 0x400 | 0x1 | 0x10 | 0x20, devicekit::Format::A8R8G8B8, *backBufferSet);
}

void ReleaseSets(CRenderTargetSet** scene, CRenderTargetSet** backBufferSet) {
  for (CRenderTargetSet** set : {scene, backBufferSet}) {
    if (*set != nullptr) (*set)->Release();
    *set = nullptr;
  }
}

TEST(RenderDeviceThreads, FramesArePresentedOnTheRenderThreadAndTheDeviceGoesAtTheStop) {
  UseNullDeviceBackend(null::NullScript());
  SetRendererThreaded(true);
  {
    TestRenderer renderer;
    DeviceSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.vsync = 0;
    ASSERT_EQ(renderer.SetVideoMode(settings), 0);
    null::INullControl* control = GetNullDeviceControl();
    ASSERT_NE(control, nullptr);
    control->SetLogging(false);
    for (int frame = 0; frame < 50; ++frame) {
      EXPECT_TRUE(renderer.DrawClearedFrame(0xff000000u | static_cast<uint32_t>(frame)));
      if (frame == 25) {
        settings.width = 640;
        ASSERT_EQ(renderer.SetVideoMode(settings), 0);
      }
    }
    renderer.Sync();
    EXPECT_EQ(control->PresentCount(), 50u);
    EXPECT_FALSE(renderer.IsDeviceLost());
    renderer.ShutdownVideo();
    EXPECT_EQ(control->CountLiveObjects(), 0u);
  }
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

// What the renderer makes in device memory while it runs (render-target sets of every kind on
// the render thread, the dynamic buffers, custom-draw buffers and a shared layout on the game
// thread) is all given back before each reset: a mode change on a threaded renderer is never
// refused by the device, and once the video is released nothing keeps a reset from succeeding.
TEST(RenderDeviceThreads, ResetsAreNeverRefusedWhileTheRendererHoldsItsResources) {
  UseNullDeviceBackend(null::NullScript());
  SetRendererThreaded(true);
  FakeClientValues values;
  values.values["Fullscreen"] = "False";
  values.values["DrawShadows"] = "1";
  values.values["ShadowMapSize"] = "256";
  SetRendererClientValues(&values);
  {
    TestRenderer renderer;
    DeviceSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.vsync = 0;
    ASSERT_EQ(renderer.SetVideoMode(settings), 0);
    null::INullControl* control = GetNullDeviceControl();
    ASSERT_NE(control, nullptr);

    CRenderTargetSet* scene = nullptr;
    CRenderTargetSet* backBufferSet = nullptr;
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    ring.PostCall(&MakeSets, &scene, &backBufferSet);
    ring.Kick();
    renderer.Sync();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(backBufferSet, nullptr);

    CWin32CustomRender& customDraw = GetWin32CustomRender();
    devicekit::IVertexBuffer* vertices = nullptr;
    devicekit::IIndexBuffer* indices = nullptr;
    CVertexLayout* layout = nullptr;
    std::thread game([&] {
      vertices = customDraw.CreateVertexBuffer(256, nullptr, nullptr);
      indices = customDraw.CreateIndexBuffer(96, nullptr, nullptr);
      const EngineVertexElement position[] = {{0, 2, 0, 0}};
      layout = customDraw.GetVertexLayout(1, position);
    });
    game.join();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    ASSERT_NE(layout, nullptr);

    control->TakeLog();
    for (uint32_t width : {640u, 800u, 320u}) {
      SCOPED_TRACE(width);
      EXPECT_TRUE(renderer.Present(0));
      settings.width = width;
      ASSERT_EQ(renderer.SetVideoMode(settings), 0);
      uint32_t resets = 0;
      for (const null::Call& call : control->TakeLog()) {
        if (call.kind != null::CallKind::Reset) continue;
        ++resets;
        EXPECT_EQ(call.args[0], static_cast<uint32_t>(devicekit::kOk)) << "a reset was refused";
      }
      EXPECT_GT(resets, 0u);
    }
    renderer.ReleaseVideo();
    EXPECT_EQ(control->CountResetBlockers(), 0u) << "something the renderer made outlived its release";
    ASSERT_EQ(renderer.RestoreVideo(), 0);
    EXPECT_TRUE(renderer.Present(0));
    renderer.Sync();

    layout->Release();
    customDraw.ReleaseVertexBuffer(vertices);
    customDraw.ReleaseIndexBuffer(indices);
    ring.PostCall(&ReleaseSets, &scene, &backBufferSet);
    ring.Kick();
    renderer.Sync();
    renderer.ShutdownVideo();
    EXPECT_EQ(control->CountLiveObjects(), 0u);
  }
  SetRendererClientValues(nullptr);
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

}  // namespace
}  // namespace qv::test
