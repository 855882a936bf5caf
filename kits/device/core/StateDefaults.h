// The power-on value of every render state and sampler state the kit knows (the values a device
// has after creation and after Reset).
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

struct RenderStateDefault {
  RenderState state;
  uint32_t value;
};

// Every known render state with its power-on value, in id order. ZEnable's entry is for a device
// with an automatic depth surface; DefaultRenderState answers 0 for it otherwise.
const RenderStateDefault* RenderStateDefaults(uint32_t* count);

bool IsKnownRenderState(uint32_t id);
// The power-on value (0 for an unknown id).
uint32_t DefaultRenderState(RenderState state, bool autoDepthStencil = true);

bool IsKnownSamplerState(uint32_t id);
uint32_t DefaultSamplerState(SamplerState state);

}  // namespace devicekit
