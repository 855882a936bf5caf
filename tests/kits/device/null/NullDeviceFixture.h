// A null factory and a device made through it, as the engine makes one: windowed, no window,
// a 64 x 48 A8R8G8B8 back buffer with a D24S8 automatic depth surface.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kits/device/null/NullDevice.h"

namespace devicekit::null {

inline PresentParameters WindowedParameters(uint32_t width = 64, uint32_t height = 48) {
  PresentParameters p;
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = Format::A8R8G8B8;
  p.backBufferCount = 1;
  p.swapEffect = swapeffect::kCopy;
  p.windowed = 1;
  p.enableAutoDepthStencil = 1;
  p.autoDepthStencilFormat = Format::D24S8;
  p.presentationInterval = presentinterval::kImmediate;
  return p;
}

class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeDevice(NullScript()); }

  void MakeDevice(const NullScript& script) {
    TearDown();
    factory_ = CreateFactory(script);
    control_ = GetControl(factory_);
    PresentParameters parameters = WindowedParameters();
    ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing,
                                     &parameters, &device_),
              kOk);
  }

  void TearDown() override {
    if (device_ != nullptr) device_->Release();
    device_ = nullptr;
    if (factory_ != nullptr) factory_->Release();
    factory_ = nullptr;
  }

  // Calls of one kind from the log taken now.
  std::vector<Call> TakeCalls(CallKind kind) {
    std::vector<Call> calls;
    for (Call& call : control_->TakeLog()) {
      if (call.kind == kind) calls.push_back(std::move(call));
    }
    return calls;
  }

  IFactory* factory_ = nullptr;
  IDevice* device_ = nullptr;
  INullControl* control_ = nullptr;
};

}  // namespace devicekit::null
