// The shadow passes' device over the renderer's null back-end: the set binds in the shadow-map and
// mask layouts, a slot clear sets that slot's viewport, and the mask's constants, textures and the
// shadow pass's object-to-clip matrix reach the global shader constants.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/shadows/EngineShadowPassDevice.h"
#include "engine/render/shadows/ShadowMaskConstants.h"
#include "engine/render/shadows/ShadowMatrices.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/batch/FakeBatchBackend.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {
namespace {

namespace sc = shader_constants;
using devicekit::null::Call;
using devicekit::null::CallKind;

// Drives the shadow pass device against a recording null device and reads back what it leaves
// behind. Binding and clearing are judged by the set's bound layout and by the logged device
// calls, while mask settings are judged by the bytes now held in the global shader constants. The
// order matters: each layout is bound before it is used and forgotten before the next, and the log
// is emptied just before the clear under test.
template <typename T>
T ValueOf(const CGlobalShaderConstant& constant) {
  T value{};
  std::memcpy(&value, constant.GetValue(), sizeof(T));
  return value;
}

class EngineShadowDevice : public NullRenderDeviceTest {
 protected:
  // The scene member is built before this body runs and destroyed after the destructor's body, so
  // the producer claim begins and ends inside the scene's lifetime.
  EngineShadowDevice() { GetRenderCommandQueue().ClaimProducer(); }
  ~EngineShadowDevice() override { GetRenderCommandQueue().ReleaseProducer(); }
  CScopedSceneContext scene;
};

TEST_F(EngineShadowDevice, BindsClearsSlotsAndSetsTheMaskConstants) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(
      64, 64, target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kShadowMaps,
      devicekit::Format::A8R8G8B8, set.Slot()));
  // Four slots of 256 texels side by side, which gives the clear checks below their numbers: slot
  // 2 spans 2 * 256 = 512 to 768.
  ASSERT_TRUE(set->SetShadowMapSize(256, 4));
  const BoundTargetRecord record{TRenderRef<CRenderTargetSet>(set.Get()), 64, 64, IntPair{}};
  FakeBatchBackend backend;
  CRenderBatchQueue queue(backend);
  CViewState view;
  CEngineShadowPassDevice device(record, queue, view, PixelRect{0, 0, 64, 64});

  ASSERT_TRUE(device.BindShadowMapLayout());
  EXPECT_EQ(set->GetBoundLayout(), 4);
  // Drops the calls logged while creating and binding, so the next log holds only those of the
  // slot clear.
  TakeLog();
  device.ClearShadowSlot(2);
  const std::vector<Call> log = TakeLog();
  const std::vector<Call> viewports = CallsOf(log, CallKind::SetViewport);
  ASSERT_FALSE(viewports.empty());
  EXPECT_EQ(viewports.back().args[0], 512u) << "slot 2 starts two slots in";
  EXPECT_EQ(viewports.back().args[2], 256u);
  uint32_t flags = 0;
  for (const Call& clear : CallsOf(log, CallKind::Clear)) {
    EXPECT_EQ(clear.rect.left, 512);
    EXPECT_EQ(clear.rect.right, 768);
    // Flags are gathered with OR, so one clear of everything and several partial clears both give
    // 1 | 2 | 4 = 7. With no clear logged the sum stays 0 and the check fails.
    flags |= clear.args[1];
  }
  EXPECT_EQ(flags, 7u) << "colour, depth and stencil of the slot";
  device.ForgetBinding();

  ASSERT_TRUE(device.BindMaskLayout());
  EXPECT_EQ(set->GetBoundLayout(), 5);
  ShadowMaskConstants k;
  k.params = {4, 2, 0.001f, 256};
  k.falloff = {0.5f, -3.0f, 0, 0};
  // An off-diagonal element, so a transposed copy would put the 9 at [3][0] and be noticed.
  k.shadowMapMatrix.m[0][3] = 9.0f;
  Matrix4 worldToClip;
  worldToClip.m[1][1] = 3.0f;
  device.SetMaskConstants(k, worldToClip, {1, 2, 3});
  EXPECT_EQ(ValueOf<Vec4>(sc::k_vShadowMapParams).w, 256.0f);
  EXPECT_EQ(ValueOf<Vec4>(sc::k_vShadowFalloffParams).y, -3.0f);
  EXPECT_EQ(ValueOf<Matrix4>(sc::k_mShadowMapMatrix).m[0][3], 9.0f);
  EXPECT_EQ(ValueOf<Matrix4>(sc::k_mObjectToClip).m[1][1], 3.0f);
  EXPECT_EQ(ValueOf<Vec3>(sc::k_vObjectSpaceEyePos).z, 3.0f);
  device.BindShadowMapTextures(true);
  EXPECT_NE(ValueOf<void*>(sc::tShadowMapPoint), nullptr);
  // Point and linear sampling read the same shadow map, so both constants must hold one pointer.
  EXPECT_EQ(ValueOf<void*>(sc::tShadowMapPoint), ValueOf<void*>(sc::tShadowMapLinear));
  device.BindShadowMapTextures(false);
  EXPECT_EQ(ValueOf<void*>(sc::tShadowMapPoint), nullptr);
  device.ForgetBinding();

  // Without a back end the shadow pass's callback writes the global constant itself.
  ShadowDrawContext context;
  context.shadowMatrix.m[2][3] = 0.25f;
  // SetMaskConstants wrote this same constant earlier, with only [1][1] set by the test, so
  // finding 0.25 at [2][3] shows that the callback replaced it.
  ShadowDrawCallback(1, nullptr, Matrix3x4{}, nullptr, &context);
  EXPECT_EQ(ValueOf<Matrix4>(sc::k_mObjectToClip).m[2][3], 0.25f);
}

}  // namespace
}  // namespace qv::test
