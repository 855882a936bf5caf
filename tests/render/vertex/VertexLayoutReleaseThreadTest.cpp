// The last reference of a vertex layout may go on any thread; the layout (and its declaration)
// dies on the render thread, after every command already posted for it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/vertex/VertexLayout.h"
#include "tests/render/dynamic/NullRenderDevice.h"
#include "tests/render/params/ProcessRenderThread.h"

namespace qv::test {
namespace {

// Tells which thread destroyed it.
class ObservedLayout final : public CVertexLayout {
 public:
  explicit ObservedLayout(std::atomic<std::thread::id>* destroyedOn) : destroyedOn_(destroyedOn) {}
  ~ObservedLayout() override { destroyedOn_->store(std::this_thread::get_id()); }

 private:
  std::atomic<std::thread::id>* destroyedOn_;
};

const EngineVertexElement kPosition[] = {{0, 2, 0, 0}};

TEST(VertexLayoutReleaseThreadTest, LastReleaseElsewherePostsTheDestruction) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  std::atomic<std::thread::id> destroyedOn{};
  auto* layout = new ObservedLayout(&destroyedOn);
  ASSERT_TRUE(layout->Create(1, kPosition));
  const uint32_t liveWithLayout = device.Control()->CountLiveObjects();
  {
    ProcessRenderThread render;
    RenderGate gate;
    gate.Post();  // the render thread now waits inside a command
    std::thread game([layout] { layout->Release(); });
    game.join();
    // Posted behind the held command, not run: the layout and its declaration still live.
    EXPECT_EQ(destroyedOn.load(), std::thread::id{});
    EXPECT_EQ(device.Control()->CountLiveObjects(), liveWithLayout);
    gate.Open();
    render.Stop();
    EXPECT_EQ(destroyedOn.load(), render.Id());
  }
  EXPECT_EQ(device.Control()->CountLiveObjects(), liveWithLayout - 1);
}

// Run on the render thread: the release destroys at once, before the command returns.
void ReleaseAndCheck(CVertexLayout* layout, std::atomic<std::thread::id>* destroyedOn,
                     std::atomic<bool>* atOnce) {
  layout->Release();
  atOnce->store(destroyedOn->load() == std::this_thread::get_id());
}

TEST(VertexLayoutReleaseThreadTest, LastReleaseOnTheRenderThreadDestroysAtOnce) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  std::atomic<std::thread::id> destroyedOn{};
  std::atomic<bool> atOnce{false};
  auto* layout = new ObservedLayout(&destroyedOn);
  ASSERT_TRUE(layout->Create(1, kPosition));
  ProcessRenderThread render;
  PostOnProcessRing([&](CRenderCommandQueue& ring) {
    ring.PostCall(&ReleaseAndCheck, static_cast<CVertexLayout*>(layout), &destroyedOn, &atOnce);
  });
  render.Stop();
  EXPECT_TRUE(atOnce.load());
}

}  // namespace
}  // namespace qv::test
