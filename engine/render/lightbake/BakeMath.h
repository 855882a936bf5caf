// The small numeric rules the light bakes share: the byte-to-linear gamma table, the bake's
// luminance and its scale rule, the luminance divisor taken from the bloom block, and the grid
// point positions of a static light volume.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

// t[i] = (i / 255)^power for i = 0..255.
void MakeGammaTable(float table[256], float power);

// The power of the static-light-volume bake's table, and of the light-bake tool's table and output.
inline constexpr float kBakeGammaPower = 0.45454544f;
inline constexpr float kLightMapInputPower = 2.2f;
inline constexpr float kLightMapOutputPower = 0.45454543f;

// q = exposure / luminance weight; false (q untouched) unless both are finite and above 0: a
// weight of 0 would make every pixel's luminance 0 and its scale huge, an exposure of 0 would
// divide by zero.
bool GetLuminanceDivisor(float exposure, float luminanceWeight, float* divisor);

// Y = (0.3 r + 0.59 g + 0.11 b) / q.
float BakeLuminance(float r, float g, float b, float divisor);

// s = max(a / max(Y, 0.00001), 1): a pixel's alpha carries how much brighter than its stored
// colour the scene was, so a pixel brighter than its luminance is scaled up to it.
float LuminanceScale(float alpha, float luminance);

// Each dimension needs at least two points: the spacing divides by N - 1.
bool IsBakeGridValid(uint32_t x, uint32_t y, uint32_t z);

// The local position of grid point `index` of a box of half extents h with `count` points per
// axis: -h + (2h / (N - 1)) x index on each axis, corner to corner.
Vec3 BakeGridPosition(const Vec3& halfExtents, const uint32_t count[3], const uint32_t index[3]);

}  // namespace qv
