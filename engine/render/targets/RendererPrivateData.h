// The renderer's key for private data on device textures. One key serves every part of the
// renderer that marks a texture for another: the render-target sets store 0 or 1 on their
// second-format scene buffer as they hand it out as kind 6 or 7, the textures write it when they
// are made, and the effects read it to choose how a texture is sampled. The value is always
// 4 bytes.
#pragma once

#include "kits/device/DeviceTypes.h"

namespace qv {

// {0A6B4738-61B6-48D8-9CBC-35D16311F760}
inline constexpr devicekit::Guid kRendererPrivateDataGuid{
    0x0A6B4738u, 0x61B6u, 0x48D8u, {0x9Cu, 0xBCu, 0x35u, 0xD1u, 0x63u, 0x11u, 0xF7u, 0x60u}};

}  // namespace qv
