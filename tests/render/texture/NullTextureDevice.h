// The renderer's device made by the real CRenderDevice::Create over the null back-end, with its
// textures limited to 1024 x 1024, for the texture tests; and the "tex" resource type run the way
// the resource manager runs it (load from a memory stream, then finalise).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/texture/Texture.h"
#include "engine/render/texture/TextureLoadReport.h"
#include "engine/render/texture/TextureResourceType.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/ResourceType.h"
#include "kits/device/null/NullDevice.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

inline constexpr uint32_t kDeviceTextureLimit = 1024;

class NullTextureDeviceTest : public ::testing::Test {
 protected:
  // Tests that need other capabilities change the script before SetUp runs.
  virtual void ScriptCaps(devicekit::DeviceCaps& caps) { (void)caps; }

  void SetUp() override {
    SetRendererClientValues(&clientValues);
    devicekit::null::NullScript script;
    devicekit::DeviceCaps& caps = script.adapters[0].caps;
    caps.maxTextureWidth = kDeviceTextureLimit;
    caps.maxTextureHeight = kDeviceTextureLimit;
    ScriptCaps(caps);
    UseNullDeviceBackend(script);
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
    device = GetRenderDevice().GetDevice();
    control = devicekit::null::GetControl(device);
    ASSERT_NE(control, nullptr);
    control->TakeLog();
    type = CreateTextureResourceType();
    ClearTextureLoads();
  }

  void TearDown() override {
    if (type != nullptr) type->Release();
    ClearTextureLoads();
    GetRenderDevice().Release();
    SetRendererClientValues(nullptr);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }

  // The "tex" handler's load of the bytes; null when it refuses them.
  void* Load(const std::vector<uint8_t>& bytes) {
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* data = type->Load(*stream);
    stream->Release();
    return data;
  }
  // Load then finalise: the texture, or null when either step refused.
  CTexture* LoadTexture(const std::vector<uint8_t>& bytes, const char* name = "textures\\test.tex") {
    void* data = Load(bytes);
    if (data == nullptr) return nullptr;
    void* finished = type->Finalize(data, name);
    return finished != nullptr ? static_cast<CTexture*>(static_cast<ILoadedTexture*>(finished)) : nullptr;
  }
  void Unload(CTexture* texture) {
    if (texture != nullptr) type->Destroy(static_cast<ILoadedTexture*>(texture));
  }

  // The calls of one kind since the last take.
  std::vector<devicekit::null::Call> TakeCalls(devicekit::null::CallKind kind) {
    std::vector<devicekit::null::Call> calls;
    for (const devicekit::null::Call& call : control->TakeLog()) {
      if (call.kind == kind) calls.push_back(call);
    }
    return calls;
  }

  FakeClientValues clientValues;
  devicekit::IDevice* device = nullptr;
  devicekit::null::INullControl* control = nullptr;
  CResourceType* type = nullptr;
};

// Level `level` of a 2D device texture, rows packed (`rowBytes` each, `rows` of them).
inline std::vector<uint8_t> ReadLevel(IDeviceTexture* base, uint32_t level, uint32_t rowBytes, uint32_t rows) {
  auto* texture = static_cast<devicekit::ITexture*>(base);
  std::vector<uint8_t> bytes;
  devicekit::LockedRect locked;
  if (texture->LockRect(level, &locked, nullptr, devicekit::lock::kReadOnly) != devicekit::kOk) return bytes;
  for (uint32_t y = 0; y < rows; ++y) {
    const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  texture->UnlockRect(level);
  return bytes;
}

}  // namespace qv::test
