// Which lights a view draws and how bright: the per-light decisions the deferred light lists are
// built from (DeferredLights.h draws them).
//
// - LightIntensity: the light's intensity x the bloom block's luminance weight (while bloom is on)
//   x alpha / 255 x a distance fade. The two fade distances b (first) and c (second) fade the light
//   in with distance when b > c (0 at c, 1 from b on) and out otherwise (1 up to b, 0 from c on); a
//   fade whose far end is 0 or less is off (1). A fade band of zero width is a step at its end.
// - ShouldDrawLight: no lights at light detail 3 or below the light's minimum detail level; a
//   first-list light too dim to change a pixel (each colour byte / 255 x intensity below 1/255) is
//   skipped; a light that is not directional needs a range of at least 0.01; unknown types never
//   draw, nor does a light whose intensity is not a finite number, nor one that cannot be placed (a
//   position, rotation or scale, or the range of one that is not directional, not finite).
// - LightCastsShadow: no shadows at shadow detail 3, nor for a light whose two shadow detail bytes
//   are both 3.
//
// Threads: pure functions; the render thread calls them.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

class CSceneLight;
struct RenderSceneParams;

inline constexpr uint32_t kNoLightsDetailLevel = 3;
inline constexpr uint32_t kNoShadowsDetailLevel = 3;
// Below this range a point, spot, cube or static-volume light lights nothing.
inline constexpr float kLightMinimumRange = 0.01f;

// The factor bloom puts on every light: its luminance weight while its enable byte is set, else 1.
float BloomLightScale(const RenderSceneParams& params);
// The fade of a light at distance `distance` from the eye with fade distances first, second.
float LightDistanceFade(float first, float second, float distance);
float LightIntensity(const RenderSceneParams& params, const CSceneLight& light, const Vec3& eye);
bool ShouldDrawLight(uint32_t lightDetail, const CSceneLight& light, float intensity);
bool LightCastsShadow(uint32_t shadowDetail, const CSceneLight& light);

// The light's colour bytes (red, green, blue, alpha) from its colour word.
struct LightColourBytes {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
};
LightColourBytes LightColourOf(uint32_t colourWord);

}  // namespace qv
