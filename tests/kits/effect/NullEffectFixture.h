// A null device made through devicekit's null factory, and effects made on it from payload
// descriptions. TearDown releases what a test left and checks that the device holds no object
// any more (an effect that leaks a program or a texture reference shows here).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/device/null/NullDevice.h"
#include "kits/effect/Effect.h"
#include "tests/kits/effect/TestEffect.h"

namespace effectkit::test {

class NullEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = devicekit::null::CreateFactory();
    control_ = devicekit::null::GetControl(factory_);
    devicekit::PresentParameters p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 48;
    p.backBufferFormat = devicekit::Format::A8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = devicekit::swapeffect::kCopy;
    p.windowed = 1;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = devicekit::Format::D24S8;
    p.presentationInterval = devicekit::presentinterval::kImmediate;
    ASSERT_EQ(factory_->CreateDevice(0, devicekit::DeviceType::Hal, nullptr,
                                     devicekit::create::kHardwareVertexProcessing, &p, &device_),
              devicekit::kOk);
  }

  void TearDown() override {
    for (IEffect* effect : effects_) effect->Release();
    effects_.clear();
    if (device_ != nullptr) {
      device_->SetShaderProgram(nullptr);
      for (uint32_t unit = 0; unit < devicekit::kSamplerCount; ++unit) device_->SetTexture(unit, nullptr);
      EXPECT_EQ(control_->CountLiveObjects(), 0u) << "an object outlived its effect";
      device_->Release();
    }
    if (factory_ != nullptr) factory_->Release();
  }

  // The effect (released at TearDown), or null with the log in `log`.
  IEffect* Make(const qv::tools::EffectPayloadDescription& description, std::string* log = nullptr,
                IEffectPool* pool = nullptr) {
    const std::vector<uint8_t> bytes = Payload(description);
    return MakeFromBytes(bytes, log, pool);
  }
  IEffect* MakeFromBytes(const std::vector<uint8_t>& bytes, std::string* log = nullptr, IEffectPool* pool = nullptr) {
    char text[1024] = {};
    IEffect* effect = nullptr;
    const HResult result = CreateEffect(device_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, pool, &effect,
                                        text, sizeof text);
    if (log != nullptr) *log = text;
    if (devicekit::Failed(result)) {
      EXPECT_EQ(effect, nullptr);
      return nullptr;
    }
    EXPECT_NE(effect, nullptr);
    if (effect != nullptr) effects_.push_back(effect);
    return effect;
  }

  // Calls of one kind from the log taken now.
  std::vector<devicekit::null::Call> TakeCalls(devicekit::null::CallKind kind) {
    std::vector<devicekit::null::Call> calls;
    for (devicekit::null::Call& call : control_->TakeLog()) {
      if (call.kind == kind) calls.push_back(std::move(call));
    }
    return calls;
  }

  devicekit::ITexture* MakeTexture(devicekit::Pool pool = devicekit::Pool::Managed) {
    devicekit::ITexture* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, devicekit::Format::A8R8G8B8, pool, &texture), devicekit::kOk);
    return texture;
  }

  devicekit::IFactory* factory_ = nullptr;
  devicekit::IDevice* device_ = nullptr;
  devicekit::null::INullControl* control_ = nullptr;
  std::vector<IEffect*> effects_;
};

// A texture's reference count, read without changing it.
inline uint32_t CountReferences(devicekit::IObject* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace effectkit::test
