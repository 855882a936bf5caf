// The headless renderer's frames over the real device on the null back-end: the render state
// machine's states through a frame the game opens (frame, back-buffer target, views, clear, and
// back), the frame a present draws when the game opened none, and the back buffer's target set,
// which follows the back buffer across a device reset and goes before the device at stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/device/RenderDeviceReport.h"
#include "engine/render/headless/HeadlessRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/targets/TargetTexture.h"
#include "engine/render/thread/RendererStart.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/device/NullDeviceFixture.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {
namespace {

constexpr uint32_t kFrameColour = 0xff204060u;
constexpr uint32_t kGameColour = 0xff805010u;

PresentClock StillClock() {
  return PresentClock{[] { return 0.0; }, [](uint32_t) {}};
}

// What the render thread saw when a probe command ran there.
struct Seen {
  RenderMachineState state = RenderMachineState::kIdle;
  uint32_t targetFlags = 0;
  uint32_t targetWidth = 0;
  uint32_t targetHeight = 0;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

void Look() {
  const CRenderStateMachine& machine = GetRenderStateMachine();
  Seen seen;
  seen.state = machine.GetState();
  if (const CRenderTargetSet* set = machine.GetTarget().set.Get()) {
    seen.targetFlags = set->GetFlags();
    seen.targetWidth = set->GetWidth();
    seen.targetHeight = set->GetHeight();
  }
  g_seen.push_back(seen);
}

class InterimFrameTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    values.values["Fullscreen"] = "False";
    SetRendererClientValues(&values);
    g_seen.clear();
    renderer.SetFrameClearColour(kFrameColour);
    ASSERT_EQ(renderer.SetVideoMode(SettingsOf(640, 480, 0)), 0);
  }
  void TearDown() override {
    renderer.ShutdownVideo();
    SetRendererClientValues(nullptr);
    NullDeviceTest::TearDown();
  }

  static void PostLook() {
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    ring.PostCall(&Look);
    ring.Kick();
  }

  FakeClientValues values;
  CHeadlessRenderer renderer{StillClock()};
};

TEST_F(InterimFrameTest, AFrameTheGameOpensRunsThroughEveryState) {
  const RigidTransform camera;
  const NormalisedRect whole;
  using S = RenderMachineState;
  constexpr uint32_t kBack = target_flags::kBackBuffer;
  Control().TakeLog();

  PostLook();
  ASSERT_TRUE(renderer.BeginFrame());
  PostLook();
  ASSERT_TRUE(renderer.BeginTarget(nullptr, 0, 0, nullptr, 0));
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_TRUE(renderer.GetTargetSize(&width, &height));
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  PostLook();
  ASSERT_TRUE(renderer.BeginScreenView(whole));
  PostLook();
  ASSERT_TRUE(renderer.Clear(devicekit::clear::kTarget, kGameColour));
  ASSERT_TRUE(renderer.EndView());
  PostLook();
  ASSERT_TRUE(renderer.BeginPerspectiveView(camera, 1.2f, 0.9f, whole, 1.0f, 1000.0f));
  PostLook();
  ASSERT_TRUE(renderer.EndView());
  ASSERT_TRUE(renderer.EndTarget(0));
  EXPECT_FALSE(renderer.GetTargetSize(&width, &height));
  PostLook();
  ASSERT_TRUE(renderer.EndFrame());
  PostLook();
  ASSERT_TRUE(renderer.Present(0));
  renderer.Sync();

  EXPECT_EQ(g_seen, (std::vector<Seen>{
                        {S::kDeviceReady, 0, 0, 0},
                        {S::kInFrame, 0, 0, 0},
                        {S::kTargetBound, kBack, 640, 480},
                        {S::kViewSet, kBack, 640, 480},
                        {S::kTargetBound, kBack, 640, 480},
                        {S::kViewSet, kBack, 640, 480},
                        {S::kInFrame, 0, 0, 0},
                        {S::kDeviceReady, 0, 0, 0},
                    }));
  EXPECT_EQ(Control().PresentCount(), 1u);
  // The game's clear is the frame's only one: the present drew no frame of its own.
  const std::vector<null::Call> clears = CallsOf(Control().TakeLog(), null::CallKind::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].args[2], kGameColour);
  uint32_t centre = 0;
  ASSERT_TRUE(ReadBackBufferCentre(&centre));
  EXPECT_EQ(centre, kGameColour);
}

// Menus and loading screens draw no frame: the present draws one (a clear to the frame colour
// in a screen view of the back buffer) and leaves the state machine ready for the next.
TEST_F(InterimFrameTest, APresentWithoutAGameFrameDrawsItsOwn) {
  Control().TakeLog();
  ASSERT_TRUE(renderer.Present(0));
  PostLook();
  renderer.Sync();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].state, RenderMachineState::kDeviceReady);
  EXPECT_EQ(Control().PresentCount(), 1u);
  const std::vector<null::Call> log = Control().TakeLog();
  const std::vector<null::Call> clears = CallsOf(log, null::CallKind::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].args[2], kFrameColour);
  const std::vector<null::Call> viewports = CallsOf(log, null::CallKind::SetViewport);
  ASSERT_FALSE(viewports.empty());
  EXPECT_EQ((std::vector<uint32_t>(viewports.back().args, viewports.back().args + 4)),
            (std::vector<uint32_t>{0, 0, 640, 480}));
  EXPECT_EQ(CallsOf(log, null::CallKind::BeginScene).size(), 1u);
  EXPECT_EQ(CallsOf(log, null::CallKind::EndScene).size(), 1u);

  // A frame the game opened and one it did not, alternating: each present draws its own only
  // when no BeginFrame came since the previous present.
  ASSERT_TRUE(renderer.BeginFrame());
  ASSERT_TRUE(renderer.EndFrame());
  ASSERT_TRUE(renderer.Present(0));
  ASSERT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_EQ(CallsOf(Control().TakeLog(), null::CallKind::Clear).size(), 1u);
  EXPECT_EQ(Control().PresentCount(), 3u);
}

// A frame left open is not shown: the present shows only frames that closed their brackets.
TEST_F(InterimFrameTest, AFrameLeftOpenIsNotPresented) {
  ASSERT_TRUE(renderer.BeginFrame());
  ASSERT_TRUE(renderer.BeginTarget(nullptr, 0, 0, nullptr, 0));
  ASSERT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_EQ(Control().PresentCount(), 0u);
  ASSERT_TRUE(renderer.EndTarget(0));
  ASSERT_TRUE(renderer.EndFrame());
  renderer.Sync();
}

// The back buffer's set has the back buffer's size: a reset to another mode releases it, and the
// next frame makes it again at the new size; the stop releases it before the device goes.
TEST_F(InterimFrameTest, TheBackBufferSetFollowsTheBackBufferAcrossAReset) {
  EXPECT_EQ(renderer.GetBackBufferSet(), nullptr) << "made by the first frame that needs it";
  ASSERT_TRUE(renderer.Present(0));
  renderer.Sync();
  const CRenderTargetSet* first = renderer.GetBackBufferSet();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetFlags(), target_flags::kBackBuffer);
  EXPECT_EQ(first->GetWidth(), 640u);
  EXPECT_EQ(first->GetHeight(), 480u);

  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(800, 600, 0)), 0);
  EXPECT_EQ(renderer.GetBackBufferSet(), nullptr) << "released around the reset";
  EXPECT_EQ(FirstTargetTexture(), nullptr) << "its colour texture went with it";

  ASSERT_TRUE(renderer.BeginFrame());
  ASSERT_TRUE(renderer.BeginTarget(nullptr, 0, 0, nullptr, 0));
  PostLook();
  ASSERT_TRUE(renderer.EndTarget(0));
  ASSERT_TRUE(renderer.EndFrame());
  ASSERT_TRUE(renderer.Present(0));
  renderer.Sync();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0], (Seen{RenderMachineState::kTargetBound, target_flags::kBackBuffer, 800, 600}));
  EXPECT_EQ(Control().PresentCount(), 2u);

  // A release for a lost device lets it go as well.
  renderer.ReleaseVideo();
  EXPECT_EQ(renderer.GetBackBufferSet(), nullptr);
  ASSERT_EQ(renderer.RestoreVideo(), 0);

  ASSERT_TRUE(renderer.Present(0));
  renderer.Sync();
  ASSERT_NE(renderer.GetBackBufferSet(), nullptr);
  renderer.ShutdownVideo();
  EXPECT_EQ(renderer.GetBackBufferSet(), nullptr);
  EXPECT_EQ(FirstTargetTexture(), nullptr);
  EXPECT_EQ(GetTargetSetSlotMask(), 0u);
  EXPECT_EQ(Control().CountLiveObjects(), 0u) << "the stop released everything";
}

}  // namespace
}  // namespace qv::test
