// The renderer's device made the way start-up makes it (the real CRenderDevice::Create) over the
// null back-end, for the target and render-state tests: a 640 x 480 windowed back buffer, the
// client's renderer settings in a plain map, and the null device's call log.
//
// A test that ends with target textures still listed or slot bits still held failed to give its
// sets back: the fixture checks both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/targets/TargetTexture.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/null/NullDevice.h"
#include "tests/render/targets/SetHolder.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

inline constexpr uint32_t kBackBufferWidth = 640;
inline constexpr uint32_t kBackBufferHeight = 480;

class NullRenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clientValues.values["ShadowMapSize"] = "1024";
    clientValues.values["DrawShadows"] = "1";
    SetRendererClientValues(&clientValues);
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = kBackBufferWidth;
    request.settings.height = kBackBufferHeight;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
    device = GetRenderDevice().GetDevice();
    ASSERT_NE(device, nullptr);
    control = devicekit::null::GetControl(device);
    ASSERT_NE(control, nullptr);
    TakeLog();
  }

  void TearDown() override {
    EXPECT_EQ(FirstTargetTexture(), nullptr) << "a target texture outlived its sets";
    EXPECT_EQ(GetTargetSetSlotMask(), 0u) << "a slot bit outlived its set";
    GetRenderDevice().Release();
    SetRendererClientValues(nullptr);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  // The calls since the last take. Every take goes through here, so the resource creations the
  // null device has counted are known (AllowMoreCreations).
  std::vector<devicekit::null::Call> TakeLog() {
    std::vector<devicekit::null::Call> log = control->TakeLog();
    for (const devicekit::null::Call& call : log) {
      if (call.kind == devicekit::null::CallKind::CreateResource) ++created_;
    }
    return log;
  }

  // The device makes `count` more resources from now on, then refuses every further one (out of
  // video memory); AllowMoreCreations with no limit lifts it.
  void AllowMoreCreations(uint32_t count) {
    TakeLog();
    control->Script().resourceCreatesAllowed = created_ + count;
  }
  void AllowAllCreations() { control->Script().resourceCreatesAllowed = 0xFFFFFFFFu; }

  // The calls of one kind, oldest first.
  static std::vector<devicekit::null::Call> CallsOf(const std::vector<devicekit::null::Call>& log,
                                                    devicekit::null::CallKind kind) {
    std::vector<devicekit::null::Call> calls;
    for (const devicekit::null::Call& call : log) {
      if (call.kind == kind) calls.push_back(call);
    }
    return calls;
  }

  FakeClientValues clientValues;
  devicekit::IDevice* device = nullptr;
  devicekit::null::INullControl* control = nullptr;

 private:
  uint32_t created_ = 0;
};

}  // namespace qv::test
