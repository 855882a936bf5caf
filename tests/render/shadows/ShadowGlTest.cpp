// The shadow map on the GL device: a slot clear leaves exactly that slot's R32F texels at the far
// end (1.0) and the other slots as they were, and the set binds in the shadow-map and mask layouts
// without a GL error.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/shadows/EngineShadowPassDevice.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/batch/FakeBatchBackend.h"
#include "tests/render/targets/GlRenderDevice.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

constexpr uint32_t kSlot = 64;

class ShadowGlTest : public test::GlRenderDeviceTest {};

TEST_F(ShadowGlTest, ASlotClearWhitensThatSlotOnly) {
  test::SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(
      32, 32, target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kShadowMaps,
      devicekit::Format::A8R8G8B8, set.Slot()));
  ASSERT_TRUE(set->SetShadowMapSize(kSlot, 4));
  const BoundTargetRecord record{TRenderRef<CRenderTargetSet>(set.Get()), 32, 32, IntPair{}};
  test::FakeBatchBackend backend;
  CRenderBatchQueue queue(backend);
  CViewState view;
  CEngineShadowPassDevice shadows(record, queue, view, PixelRect{0, 0, 32, 32});

  ASSERT_TRUE(shadows.BindShadowMapLayout());
  ASSERT_TRUE(SetDeviceViewport(PixelRect{0, 0, 4 * kSlot, kSlot}));
  ASSERT_EQ(device->Clear(0, nullptr, devicekit::clear::kTarget, 0x00000000u, 1.0f, 0), devicekit::kOk);
  shadows.ClearShadowSlot(2);
  shadows.ForgetBinding();

  const std::vector<uint8_t> bytes = ReadBytes(set->GetTexture9(), 4);
  ASSERT_EQ(bytes.size(), size_t{4} * kSlot * kSlot * 4);
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSlot; ++y) {
    for (uint32_t x = 0; x < 4 * kSlot; ++x) {
      float depth = 0.0f;
      std::memcpy(&depth, bytes.data() + (static_cast<size_t>(y) * 4 * kSlot + x) * 4, 4);
      const float expected = x / kSlot == 2 ? 1.0f : 0.0f;
      wrong += depth != expected ? 1u : 0u;
    }
  }
  EXPECT_EQ(wrong, 0u);

  ASSERT_TRUE(shadows.BindMaskLayout());
  shadows.BindShadowMapTextures(true);
  shadows.BindShadowMapTextures(false);
  shadows.ForgetBinding();
}

}  // namespace
}  // namespace qv
