// The three settings the render device's default sampler states come from: the mip-map
// level-of-detail bias, the trilinear switch and the maximum anisotropy. All start at zero
// (linear minification, point mip filtering, no bias); nothing in the engine changes them, and
// they take effect at the next creation or reset of the device.
//
// Threads: main thread, while no device is made or reset.
#pragma once

#include <cstdint>

namespace qv {

struct RenderSamplerSettings {
  float mipLodBias = 0.0f;
  bool trilinear = false;
  uint32_t maxAnisotropy = 0;  // 2 or more: anisotropic minification
};

void SetRenderSamplerSettings(const RenderSamplerSettings& settings);
const RenderSamplerSettings& GetRenderSamplerSettings();

}  // namespace qv
