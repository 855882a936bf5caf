// The render device on the GL back-end without a display (EGL surfaceless, llvmpipe here):
// created for a small back buffer, cleared, presented and read back at its centre. Skipped where
// no EGL display can be made.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/device/GlDeviceBackend.h"
#include "engine/render/device/RenderDeviceReport.h"
#include "tests/render/device/NullDeviceFixture.h"

namespace qv::test {
namespace {

TEST(GlRenderDevice, HeadlessDeviceClearsPresentsAndReadsBack) {
  std::string error;
  devicekit::IFactory* probe = CreateGlDeviceFactory(true, &error);
  if (probe == nullptr) GTEST_SKIP() << "the GL device cannot start here: " << error;
  probe->Release();

  UseDeviceBackend(DeviceBackendKind::kGl);
  RendererRequest request;
  request.settings = SettingsOf(64, 48, 0);
  DeviceSettings result;
  CRenderDevice& device = GetRenderDevice();
  ASSERT_TRUE(device.Create(request, true, result));
  EXPECT_EQ(result.width, 64u);
  EXPECT_EQ(result.height, 48u);
  ASSERT_TRUE(device.BeginScene());
  EXPECT_EQ(device.GetDevice()->Clear(0, nullptr, devicekit::clear::kTarget, 0xff336699u, 1.0f, 0), devicekit::kOk);
  EXPECT_TRUE(device.EndScene());
  EXPECT_TRUE(device.Present());
  uint32_t centre = 0;
  ASSERT_TRUE(ReadBackBufferCentre(&centre));
  EXPECT_EQ(centre, 0xff336699u);
  device.Release();
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

}  // namespace
}  // namespace qv::test
