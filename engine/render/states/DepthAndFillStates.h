// Depth bias, depth test and write modes, and the fill mode, as the passes set them.
//
// Threads: render thread only. Without a device nothing is set (false).
#pragma once

#include <cstdint>

namespace qv {

// DEPTHBIAS = bias and SLOPESCALEDEPTHBIAS = slope scale (their float bits), in depth units.
bool SetDepthBias(float bias, float slopeScale);
// 0: no test, no write; 1: write only; 2: test only; 3: both. Other modes change nothing (false).
bool SetDepthMode(uint32_t mode);
// Wireframe when on, else solid.
bool SetWireframe(bool on);

}  // namespace qv
