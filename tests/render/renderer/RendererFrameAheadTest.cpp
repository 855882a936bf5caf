// With a render thread running the process ring, the game thread's frame start waits until the
// render thread has finished the previous frame: the game runs at most one frame ahead.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "tests/render/renderer/RecordingRenderSide.h"

namespace qv {
namespace {

// A render side whose frame end waits for the test's gate.
class GatedSide final : public IRendererRenderSide {
 public:
  // Installed by construction, so the test makes it before starting the render thread and joins
  // that thread before it goes out of scope.
  GatedSide() { SetRendererRenderSide(this); }
  ~GatedSide() override { SetRendererRenderSide(nullptr); }

  // The gate is never closed again, so later frame ends pass straight through.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag makes this return at once if the frame end came first, so an early notification is
    // not lost. It is never reset, so it only marks the first frame end.
    changed_.wait(lock, [this] { return entered_; });
  }
  int EndedFrames() const { return ended_.load(); }

  // Runs on the render thread: it announces its arrival, then holds the frame unfinished until the
  // gate opens. Waiting gives up the mutex, which Open needs. Both waits share one condition
  // variable, hence notify_all and a predicate on each.
  bool EndFrame() override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    // Counted after the gate, so a held frame does not show as ended.
    ended_.fetch_add(1);
    return true;
  }
  bool BeginFrame(double) override { return true; }
  bool SetTarget(CRenderTargetSet*, int32_t, uint32_t, const IntPair&, uint8_t) override { return true; }
  bool EndTarget(uint32_t) override { return true; }
  bool CopyViewToLastFrame() override { return true; }
  bool SetPerspectiveView(const RigidTransform&, float, float, const NormalisedRect&, float, float) override {
    return true;
  }
  bool SetOrthoView(const RigidTransform&, const ViewPair&, const NormalisedRect&, float, float) override {
    return true;
  }
  bool SetScreenView(const NormalisedRect&) override { return true; }
  bool EndView() override { return true; }
  void Clear(uint32_t, uint32_t) override {}
  bool PresentFindsDeviceLost(uint8_t) override { return false; }
  bool RenderSceneView(CSceneObject* const*, uint32_t, const float*, const RenderSceneParams&) override {
    return true;
  }
  bool CaptureCubeMapToFile(double, const Vec3&, uint32_t, float, float, const RenderSceneParams&,
                            const char*) override {
    return true;
  }
  bool CaptureSphereMapToFile(double, const Vec3&, const Vec3&, const Vec3&, const Vec3&, uint32_t, uint32_t, uint32_t,
                              float, float, const RenderSceneParams&, const char*) override {
    return true;
  }
  bool CaptureTiledViewToFile(double, const RigidTransform&, float, float, float, float, const RenderSceneParams&,
                              uint32_t, uint32_t, uint32_t, uint32_t, const char*) override {
    return true;
  }
  bool CaptureOrthoViewToFile(double, const RigidTransform&, float, float, const RenderSceneParams&, float, float,
                              uint32_t, uint32_t, const char*) override {
    return true;
  }
  bool SaveTargetSetToFile(const char*, CRenderTargetSet*) override { return true; }
  bool SaveFrontBufferToFile(const char*) override { return true; }
  bool BakeStaticLightVolume(const RigidTransform&, const Vec3&, uint32_t, uint32_t, uint32_t, uint32_t, float, float,
                             const RenderSceneParams&, const char*) override {
    return true;
  }
  bool UpdateGammaRamp(float, float, float) override { return true; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
  std::atomic<int> ended_{0};
};

// The first frame is held in its end on the render thread while this thread starts the second. A
// helper thread opens the gate, since this one is expected to be blocked by then.
TEST(RendererFrameAhead, TheNextFrameStartWaitsForTheRenderThreadToFinishThePreviousFrame) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  GatedSide side;
  // In single-thread mode the frame end would run on this thread and wait at the gate before the
  // opener exists, and the test would hang.
  ring.SetSingleThreadMode(false);
  std::thread render([&ring] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    // Runs until ExecuteOne answers false, which the stop posted at the end brings about.
    while (ring.ExecuteOne()) {
    }
  });

  CRendererHandle& renderer = GetRendererHandle();
  ASSERT_TRUE(renderer.BeginFrame());
  renderer.EndFrame();
  renderer.Present(0);

  std::atomic<bool> opened{false};
  std::thread opener([&] {
    side.WaitUntilEntered();
    // Give a frame start that does not wait every chance to return first.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    // Set before the gate opens: in the other order the frame start could return and read false
    // although it had waited.
    opened.store(true);
    side.Open();
  });
  ASSERT_TRUE(renderer.BeginFrame());
  EXPECT_TRUE(opened.load()) << "the frame start returned while the previous frame was still running";
  // Exactly one: the second frame has started but its end is not posted yet.
  EXPECT_EQ(side.EndedFrames(), 1);
  opener.join();

  renderer.EndFrame();
  // Posted behind the second frame's end, so that command still runs before the loop stops. The
  // join then makes the count final.
  ring.PostStop();
  render.join();
  EXPECT_EQ(side.EndedFrames(), 2);
}

}  // namespace
}  // namespace qv
