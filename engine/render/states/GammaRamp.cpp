#include "engine/render/states/GammaRamp.h"

#include <cmath>

#include "engine/core/math/Scalar.h"
#include "engine/render/device/RenderDevice.h"

namespace qv {

namespace {

// The ramp is a calibrated one (the device may correct it for the display).
constexpr uint32_t kGammaRampCalibrate = 1;

}  // namespace

void BuildGammaRamp(float gamma, float contrast, float brightness, devicekit::GammaRamp& ramp) {
  const float exponent = 1.0f / gamma;
  for (int i = 0; i < 256; ++i) {
    const float v = FloatClamp(static_cast<float>(i) / 255.0f * contrast + brightness, 0.0f, 1.0f);
    float w = std::pow(v, exponent);
    // A float outside the entry's range must not reach the conversion.
    if (!(w >= 0.0f)) w = 0.0f;
    if (w > 1.0f) w = 1.0f;
    const auto entry = static_cast<uint16_t>(w * 65535.0f + 0.5f);
    ramp.red[i] = entry;
    ramp.green[i] = entry;
    ramp.blue[i] = entry;
  }
}

bool ApplyGammaRamp(float gamma, float contrast, float brightness) {
  devicekit::GammaRamp ramp;
  BuildGammaRamp(gamma, contrast, brightness, ramp);
  if (devicekit::IDevice* device = GetRenderDevice().GetDevice())
    device->SetGammaRamp(kGammaRampCalibrate, ramp);
  return true;
}

}  // namespace qv
