// Effects around device resets run by the render-service seam's device steps: the effects are
// told the device is lost before the reset (so they let go of Default-pool textures they hold as
// values, without which the reset is refused) and that it was reset after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "kits/device/null/NullDevice.h"
#include "tests/render/effect/TestEffects.h"

namespace qv {
namespace {

TEST(EffectDeviceReset, TheDeviceStepsLoseAndRestoreEffects) {
  RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  const struct {
    const char* what;
    bool (*reset)(CStandInRenderServiceSteps& steps, const RendererRequest& request);
  } paths[] = {
      {"reset with new settings",
       [](CStandInRenderServiceSteps& steps, const RendererRequest& request) {
         DeviceSettings out;
         steps.ReleaseResetResources();
         if (!steps.ResetDevice(request, true, out)) return false;
         steps.RestoreResetResources();
         return true;
       }},
      {"restore after a loss",
       [](CStandInRenderServiceSteps& steps, const RendererRequest&) { return steps.RestoreDevice(); }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.what);
    ASSERT_TRUE(UseNullDeviceBackend(devicekit::null::NullScript()));
    CStandInRenderServiceSteps& steps = GetStandInRenderServiceSteps();
    DeviceSettings out;
    ASSERT_TRUE(steps.CreateDevice(request, true, out));
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    devicekit::null::INullControl* control = devicekit::null::GetControl(device);
    ASSERT_NE(control, nullptr);

    const std::vector<uint8_t> bytes = test::Container(test::TextureEffect(1, 0));
    CShaderEffect* effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), "shaders\\reset.fxo");
    ASSERT_NE(effect, nullptr);
    devicekit::ITexture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, devicekit::usage::kRenderTarget, devicekit::Format::A8R8G8B8,
                                    devicekit::Pool::Default, &target),
              devicekit::kOk);
    ASSERT_TRUE(effect->Begin(0, 0, nullptr, 0));
    ASSERT_TRUE(effect->BeginPass(0));
    SetMaterialValue(0, &target, sizeof target);
    effect->CommitChanges();
    effect->EndPass();
    effect->End();
    control->TakeLog();
    target->Release();  // the effect's value still holds it
    EXPECT_TRUE(path.reset(steps, request)) << "the effect kept a Default-pool texture through the reset";
    bool destroyed = false;
    for (const devicekit::null::Call& call : control->TakeLog()) {
      destroyed |= call.kind == devicekit::null::CallKind::DestroyResource && call.object == target;
    }
    EXPECT_TRUE(destroyed) << "the effect let go of its Default-pool texture";
    // The effect draws on after the reset.
    EXPECT_TRUE(effect->Begin(0, 0, nullptr, 0));
    EXPECT_TRUE(effect->BeginPass(0));
    effect->EndPass();
    effect->End();

    DestroyShaderEffect(effect);
    steps.ReleaseDevice();
    EXPECT_EQ(control->CountLiveObjects(), 0u);
  }
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

}  // namespace
}  // namespace qv
