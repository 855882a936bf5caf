// The renderer's device made for a test over the null back-end, through the real path: the null
// back-end chosen with a script, then CRenderDevice::Create; released again at the end. The null
// device's control reads its call log.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/null/NullDevice.h"

namespace qv::test {

class NullRenderDevice {
 public:
  explicit NullRenderDevice(const devicekit::null::NullScript& script = devicekit::null::NullScript()) {
    UseNullDeviceBackend(script);
    RendererRequest request;
    request.settings.width = 640;
    request.settings.height = 480;
    DeviceSettings result;
    created_ = GetRenderDevice().Create(request, /*windowed=*/true, result);
    if (Control() != nullptr) {
      for (const devicekit::null::Call& call : Control()->TakeLog()) {
        creationsAtStart_ += call.kind == devicekit::null::CallKind::CreateResource ? 1 : 0;
      }
    }
  }
  ~NullRenderDevice() { GetRenderDevice().Release(); }
  NullRenderDevice(const NullRenderDevice&) = delete;
  NullRenderDevice& operator=(const NullRenderDevice&) = delete;

  bool Created() const { return created_; }
  // Resources the device made while it was created (what the script's creation limit counts).
  uint32_t CreationsAtStart() const { return creationsAtStart_; }
  devicekit::IDevice* Device() const { return GetRenderDevice().GetDevice(); }
  devicekit::null::INullControl* Control() const { return GetNullDeviceControl(); }
  std::vector<devicekit::null::Call> TakeLog() const { return Control()->TakeLog(); }

  // Draws need a shader program bound (effects bind theirs); one that reads nothing will do.
  static bool BindEmptyProgram() {
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    if (device == nullptr) return false;
    devicekit::ShaderProgramDesc desc;
    desc.name = "empty";
    desc.vertexSource = desc.fragmentSource = "void main() {}";
    devicekit::IShaderProgram* program = nullptr;
    if (device->CreateShaderProgram(desc, &program, nullptr, 0) != devicekit::kOk) return false;
    const bool bound = device->SetShaderProgram(program) == devicekit::kOk;
    program->Release();  // the device keeps it while bound
    return bound;
  }

 private:
  bool created_ = false;
  uint32_t creationsAtStart_ = 0;
};

inline std::vector<devicekit::null::Call> CallsOf(const std::vector<devicekit::null::Call>& log,
                                                  devicekit::null::CallKind kind) {
  std::vector<devicekit::null::Call> calls;
  for (const auto& call : log) {
    if (call.kind == kind) calls.push_back(call);
  }
  return calls;
}

}  // namespace qv::test
