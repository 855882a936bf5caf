// The headless renderer's present posts the frame in which renderer kinds of resources
// (finalisation queue 1) are attached to their handles; a sync waits for that frame.
#include "engine/render/headless/HeadlessRenderer.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

TEST_F(ResourceCoreTest, PresentFinalisesTheRenderQueue) {
  folder.WriteFile("wall.rtx", "v1");
  ResourceHandle* handle = Lock("wall.rtx");
  Serve();
  Finalise(-1.0, kFinalizeQueueMain);
  EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoadRequested);

  CHeadlessRenderer renderer(PresentClock{[] { return 0.0; }, [](uint32_t) {}});
  DeviceSettings settings;
  settings.vsync = 0;
  ASSERT_EQ(renderer.SetVideoMode(settings), 0);
  EXPECT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoaded);
  EXPECT_EQ(AttachedText(handle), "v1");
  renderer.ShutdownVideo();
}

}  // namespace
}  // namespace qv::test
