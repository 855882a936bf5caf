// The renderer's device made the way start-up makes it, for fixtures that build their own base:
// over the null back-end (its call log through Control), or over GL at 256 x 256 on llvmpipe (EGL
// surfaceless), which skips the test with the reason where no EGL display can be made.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/null/NullDevice.h"
#include "tests/render/drawprim/DrawPrimScene.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

class DrawPrimDevice {
 public:
  bool Made() const { return device != nullptr; }
  void Release() {
    if (device != nullptr) GetRenderDevice().Release();
    device = nullptr;
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    SetRendererClientValues(nullptr);
  }

  devicekit::IDevice* device = nullptr;

 protected:
  bool Create() {
    clientValues.values["ShadowMapSize"] = "256";
    clientValues.values["DrawShadows"] = "1";
    SetRendererClientValues(&clientValues);
    RendererRequest request;
    request.settings.width = kSceneSize;
    request.settings.height = kSceneSize;
    DeviceSettings result;
    if (!GetRenderDevice().Create(request, true, result)) return false;
    device = GetRenderDevice().GetDevice();
    return true;
  }

  FakeClientValues clientValues;
};

class NullDrawPrimDevice : public DrawPrimDevice {
 public:
  void Make() {
    UseNullDeviceBackend(devicekit::null::NullScript());
    ASSERT_TRUE(Create());
  }
  devicekit::null::INullControl* Control() const { return devicekit::null::GetControl(device); }
};

class GlDrawPrimDevice : public DrawPrimDevice {
 public:
  void Make() {
    // llvmpipe's rasteriser threads: few and fixed on a shared machine.
    setenv("LP_NUM_THREADS", "2", 0);
    UseDeviceBackend(DeviceBackendKind::kGl);
    if (!Create()) GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
  }
};

}  // namespace qv::test
