// The constant values of the post effects, as pure functions of their settings, and the writers
// that put them into the global shader constants and the shared parameter blocks.
//
// Every 1/(end - start) and 1/b the shaders receive is guarded the same way: a span (or fog
// distance) too small to divide by gives 1e9 instead of an infinity, which the shaders would turn
// into NaN pixels.
//
// Threads: the Compute* functions are pure (any thread); the Set* writers touch global constants
// and shared blocks, so they run on the render thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"
#include "engine/render/post/PostSettings.h"

namespace qv {

inline constexpr float kGuardedInverse = 1e9f;
inline constexpr float kGuardedSpan = 1e-5f;

// 1 / span, or kGuardedInverse when |span| < 1e-5 or span is not finite.
float GuardedInverse(float span);

struct FogConstants {
  bool on = false;
  Vec3 colour;
  Vec4 parameters;
  // Set only while fog is on.
  Vec3 lightColour;
  Vec4 lightParameters;
  Vec3 lightDirection;
};
// Mode 1: colours / 255, (a, 1/b, c, d) with 1/b = 1e9 when b < 1e-5, the direction. Any other
// mode: colour (0, 0, 0) and parameters (farZ, 0, 0, 1).
FogConstants ComputeFogConstants(const FogSettings& fog, float farZ);

struct BloomConstants {
  Vec4 luminanceWeights;  // (0.3/e, 0.59/e, 0.11/e, L)
  Vec4 bloomParams;       // (e, 1/e, 1/e, 16)
  Vec4 bloomParams2;      // (x, y, z, 0)
  Vec4 imageWeight;       // (1 - t, t, 0, I), t the image blend clamped to 0..1
  float filterScale = 0.0f;
  Vec4 radialParams;
};
BloomConstants ComputeBloomConstants(const BloomSettings& bloom);

struct DepthOfFieldConstants {
  Vec4 nearParams;  // (start, 1/(end - start), value, 0), or (0, 1, 0, 0) when disabled
  Vec4 farParams;
  Vec4 boxBlurParams;   // (start, 1/(end - start), value 1, value 2), or (2, 1, 0, 1)
  Vec4 vignetteParams;  // (start, 1/(end - start), value, 0), or (2, 1, 1, 0)
  bool vignetteColourSet = false;
  Vec3 vignetteColour;     // (red, green, blue) / 255 while the vignette is enabled
  uint32_t technique = 0;  // 1 when box blur or vignette is enabled
};
DepthOfFieldConstants ComputeDepthOfFieldConstants(const DepthOfFieldSettings& depthOfField,
                                                   const BoxBlurSettings& boxBlur,
                                                   const VignetteSettings& vignette);

// The velocity technique: both motions 1, camera only 3, object only 2, neither 0 (no pass).
uint32_t VelocityTechnique(bool cameraMotion, bool objectMotion);

// The radial-blur light in texture space: (light, 1) through the matrix, divided by w, then
// ((x + 1) / 2, (1 - y) / 2, 0, 0). A light whose division is not finite (w = 0) sits at the
// screen's centre.
Vec4 RadialBlurLightOnScreen(const Matrix4& matrix, const Vec3& light);

// ---- Writers (render thread).
// Fog on: the five fog constants; answers true. Fog off: the colour and parameters only; false.
bool ApplyFogConstants(const FogConstants& fog);
// The four HDR constants, the filter scale and radial values in the bloom block; keeps the radial
// enable and light position for the post chain.
void SetBloomConstants(const BloomSettings& bloom);
void SetBloomConstants(const RenderSceneParams& params);
// k_fSampleScale in the velocity block (1 for a value that is not finite).
void SetVelocityConstants(float sampleScale);
// The matrix that places the radial-blur light on screen; kept until set again.
void SetRadialBlurMatrix(const Matrix4& matrix);

// What SetBloomConstants and SetRadialBlurMatrix kept.
struct RadialBlurState {
  bool enable = false;
  Vec3 light;
  Matrix4 matrix;
};
const RadialBlurState& GetRadialBlurState();

}  // namespace qv
