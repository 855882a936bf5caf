// The render device over the null back-end for tests: a script per test, a fake millisecond
// clock that only the device's sleeps move, and everything put back afterwards (the device
// released, the back-end automatic again, the resource-list handlers and sampler settings empty).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderDeviceClock.h"
#include "engine/render/device/RenderSamplerSettings.h"
#include "kits/device/null/NullDevice.h"

namespace qv::test {

namespace null = devicekit::null;

// The fake clock: a sleep of n ms moves it n ms; a yield (0 ms) moves it kYieldStepMs.
struct FakeDeviceClock {
  static constexpr uint32_t kYieldStepMs = 7;
  static inline uint32_t now = 0;
  static inline std::vector<uint32_t> sleeps;

  static uint32_t Milliseconds() { return now; }
  static void Sleep(uint32_t ms) {
    sleeps.push_back(ms);
    now += ms == 0 ? kYieldStepMs : ms;
  }
  static uint32_t CountSleepsOf(uint32_t ms) {
    uint32_t count = 0;
    for (uint32_t slept : sleeps) count += slept == ms ? 1 : 0;
    return count;
  }
};

inline null::NullAdapter AdapterNamed(const char* deviceName, const char* description) {
  null::NullAdapter adapter = null::DefaultNullAdapter();
  std::snprintf(adapter.identifier.deviceName, sizeof adapter.identifier.deviceName, "%s", deviceName);
  std::snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "%s", description);
  return adapter;
}

inline DeviceSettings SettingsOf(uint32_t width, uint32_t height, uint32_t vsync = 1, const char* name = "") {
  DeviceSettings settings;
  settings.width = width;
  settings.height = height;
  settings.vsync = vsync;
  std::snprintf(settings.deviceName, sizeof settings.deviceName, "%s", name);
  return settings;
}

class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDeviceClock::now = 1000;
    FakeDeviceClock::sleeps.clear();
    SetRenderDeviceClock(RenderDeviceClock{&FakeDeviceClock::Milliseconds, &FakeDeviceClock::Sleep});
    UseNullDeviceBackend(null::NullScript());
  }
  void TearDown() override {
    GetRenderDevice().Release();
    for (uint32_t list = 0; list < kDeviceResourceListCount; ++list)
      SetDeviceResourceHandlers(static_cast<DeviceResourceList>(list), DeviceResourceHandlers{});
    SetRenderSamplerSettings(RenderSamplerSettings{});
    SetRenderDeviceClock(RenderDeviceClock{});
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  // A new script: the device of an earlier case goes first (the back-end stays while one lives).
  static void Use(const null::NullScript& script) {
    GetRenderDevice().Release();
    EXPECT_TRUE(UseNullDeviceBackend(script));
  }
  static null::INullControl& Control() {
    null::INullControl* control = GetNullDeviceControl();
    EXPECT_NE(control, nullptr);
    return *control;
  }

  // Creates the device for the settings; the result record is kept in `result`.
  bool Create(const DeviceSettings& settings, bool windowed) {
    RendererRequest request;
    request.settings = settings;
    return GetRenderDevice().Create(request, windowed, result);
  }
  bool Reset(const DeviceSettings& settings, bool windowed) {
    RendererRequest request;
    request.settings = settings;
    return GetRenderDevice().Reset(request, windowed, result);
  }

  // The calls of one kind in the log taken now.
  static std::vector<null::Call> CallsOf(const std::vector<null::Call>& log, null::CallKind kind) {
    std::vector<null::Call> found;
    for (const null::Call& call : log)
      if (call.kind == kind) found.push_back(call);
    return found;
  }

  DeviceSettings result;
};

}  // namespace qv::test
