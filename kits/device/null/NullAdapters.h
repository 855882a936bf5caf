// What the null factory answers about an adapter's formats.
#pragma once

#include "kits/device/core/PresentParameterRules.h"  // IsDisplayFormat, IsBackBufferFormat
#include "kits/device/null/NullDevice.h"

namespace devicekit::null {

// Formats a texture can hold (every known colour, luminance, bump, float and compressed one).
bool IsTextureFormat(Format format);
// Colour formats a render target can hold (those the CPU clear writes).
bool IsRenderTargetFormat(Format format);

// CheckDeviceType: the HAL device, a display format of the adapter, a back buffer format that
// goes with it (Unknown when windowed). kErrNotAvailable otherwise.
HResult CheckAdapterDeviceType(const NullAdapter& adapter, DeviceType type, Format displayFormat,
                               Format backBufferFormat, bool windowed);
// CheckDeviceFormat: whether a resource of the kind, usage and format can be made.
HResult CheckAdapterFormat(const NullAdapter& adapter, DeviceType type, uint32_t usage,
                           ResourceType resourceType, Format format);

}  // namespace devicekit::null
