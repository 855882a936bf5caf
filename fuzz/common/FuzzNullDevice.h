// One small device of the device kit's null back-end, made at first use and kept until exit, for
// fuzz targets that push many inputs through device objects (programs, effects): making a device
// per input would cost more than the input's own work.
#pragma once

#include "kits/device/null/NullDevice.h"

namespace qv::fuzz {

// Null when the null factory refused the device (the target then has nothing to exercise).
inline devicekit::IDevice* KeptNullDevice() {
  struct Kept {
    devicekit::IFactory* factory = devicekit::null::CreateFactory(devicekit::null::NullScript());
    devicekit::IDevice* device = nullptr;
    Kept() {
      devicekit::null::GetControl(factory)->SetLogging(false);
      devicekit::PresentParameters parameters;
      parameters.backBufferWidth = 8;
      parameters.backBufferHeight = 8;
      parameters.backBufferFormat = devicekit::Format::A8R8G8B8;
      parameters.swapEffect = devicekit::swapeffect::kCopy;
      parameters.windowed = 1;
      factory->CreateDevice(0, devicekit::DeviceType::Hal, nullptr, devicekit::create::kHardwareVertexProcessing,
                            &parameters, &device);
    }
    ~Kept() {
      if (device != nullptr) device->Release();
      factory->Release();
    }
  };
  static Kept kept;
  return kept.device;
}

}  // namespace qv::fuzz
