// The capabilities, identity and format answers of a GL adapter, made from what its context
// offers: vertex and pixel shaders 3.0, hardware transform and lighting, cube and volume mipmaps,
// auto-generated mipmaps, the context's texture size and anisotropy, four targets and six clip
// planes.
#pragma once

#include <string>

#include "kits/device/DeviceTypes.h"
#include "kits/device/gl/GlApi.h"

namespace devicekit::gl {

struct GlIdentity {
  std::string renderer;
  std::string vendor;
  std::string version;
};

// Reads the strings of the current context.
GlIdentity ReadGlIdentity();

DeviceCaps SynthesizeCaps(const GlFeatures& features, uint32_t adapter);

// Description from the renderer, driver from vendor and version, a device identifier hashed
// from vendor and renderer (the same machine always answers the same), device name
// "\\.\DISPLAYn" for adapter n - 1.
AdapterIdentifier MakeAdapterIdentifier(const GlIdentity& identity, uint32_t adapter);

// CheckDeviceFormat's answer: kOk or kErrNotAvailable.
HResult CheckFormatSupport(const GlFeatures& features, uint32_t usage, ResourceType resourceType, Format format);

}  // namespace devicekit::gl
