// The device-scene bracket starts the dynamic buffers' frame before the device's scene, and the
// reset lists release the dynamic buffers before a device reset and make them again after it.
#include <gtest/gtest.h>

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/dynamic/DeviceSceneBracket.h"
#include "engine/render/dynamic/DynamicBufferResetHandlers.h"
#include "tests/render/dynamic/DynamicBufferFixture.h"

namespace qv::test {
namespace {

using devicekit::null::CallKind;

TEST(DeviceSceneTest, BeginStartsTheBuffersFrameThenTheScene) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  CDynamicBufferManager& manager = GetDynamicBufferManager();
  ASSERT_TRUE(manager.Create());
  manager.ReserveVertexBytes(100);
  const uint32_t frames = manager.GetFrameCount();
  const uint32_t index = manager.GetCurrentBufferIndex();
  device.TakeLog();

  EXPECT_TRUE(BeginDeviceScene());
  EXPECT_EQ(manager.GetFrameCount(), frames + 1);
  EXPECT_EQ(manager.GetCurrentBufferIndex(), index ^ 1);
  EXPECT_EQ(manager.GetReservedVertexBytes(), 0u);
  EXPECT_EQ(CallsOf(device.TakeLog(), CallKind::BeginScene).size(), 1u);
  EXPECT_TRUE(EndDeviceScene());
  EXPECT_EQ(CallsOf(device.TakeLog(), CallKind::EndScene).size(), 1u);
  // No scene open: nothing to end, and that is no failure.
  EXPECT_TRUE(EndDeviceScene());
  EXPECT_TRUE(CallsOf(device.TakeLog(), CallKind::EndScene).empty());
  manager.ReleaseAll();
}

TEST(DeviceSceneTest, ResetListsReleaseAndRemakeTheDynamicBuffers) {
  InstallDynamicBufferResetHandlers();
  {
    // Creation runs the restore lists: the buffers exist as soon as the device does.
    NullRenderDevice device;
    ASSERT_TRUE(device.Created());
    CDynamicBufferManager& manager = GetDynamicBufferManager();
    EXPECT_NE(manager.GetDynamicVertexBuffer(0), nullptr);
    EXPECT_EQ(manager.GetVertexBufferSize(), 4194304u);
    // The default-pool buffers keep a reset from succeeding until the lists release them.
    EXPECT_GT(device.Control()->CountResetBlockers(), 0u);
    device.Control()->LoseDevice();
    GetRenderDevice().OnLostDevice();
    EXPECT_EQ(manager.GetDynamicVertexBuffer(0), nullptr);
    EXPECT_EQ(device.Control()->CountResetBlockers(), 0u);
    EXPECT_TRUE(GetRenderDevice().ResetSamePresentation());
    GetRenderDevice().OnResetDevice();
    EXPECT_NE(manager.GetDynamicVertexBuffer(0), nullptr);
    EXPECT_NE(manager.GetShapeVertexBuffer(), nullptr);
    manager.ReleaseAll();
  }
  SetDeviceResourceHandlers(DeviceResourceList::kDynamicBuffers, DeviceResourceHandlers{});
}

}  // namespace
}  // namespace qv::test
