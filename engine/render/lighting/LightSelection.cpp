#include "engine/render/lighting/LightSelection.h"

#include <algorithm>
#include <cmath>

#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/scene/SceneLights.h"

namespace qv {
namespace {

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsPlaceable(const CSceneLight& light) {
  const ScaledTransform& t = light.GetTransform();
  const Quaternion& q = t.rotation;
  return IsFinite(t.position) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
         std::isfinite(q.w) && std::isfinite(t.scale) &&
         (light.GetLightType() == kSceneLightDirectional || std::isfinite(light.GetRange()));
}

}  // namespace

float BloomLightScale(const RenderSceneParams& params) {
  return params.bloom.enable != 0 ? params.bloom.luminanceWeight : 1.0f;
}

float LightDistanceFade(float first, float second, float distance) {
  if (first > second) {
    // Fading in: nothing at `second`, full from `first` on.
    if (first <= 0.0f) return 1.0f;
    return (std::clamp(distance, second, first) - second) / (first - second);
  }
  // Fading out: full up to `first`, nothing from `second` on.
  if (second <= 0.0f) return 1.0f;
  if (second == first) return distance < first ? 1.0f : 0.0f;  // no band to divide by
  return 1.0f - (std::clamp(distance, first, second) - first) / (second - first);
}

LightColourBytes LightColourOf(uint32_t colourWord) {
  return LightColourBytes{static_cast<uint8_t>(colourWord >> 16), static_cast<uint8_t>(colourWord >> 8),
                          static_cast<uint8_t>(colourWord), static_cast<uint8_t>(colourWord >> 24)};
}

float LightIntensity(const RenderSceneParams& params, const CSceneLight& light, const Vec3& eye) {
  const float alpha = static_cast<float>(LightColourOf(light.GetColour()).alpha) / 255.0f;
  const float distance = light.GetTransform().position.Distance(eye);
  const float fade = LightDistanceFade(light.GetIntensityFadeNear(), light.GetIntensityFadeFar(), distance);
  return light.GetIntensity() * BloomLightScale(params) * alpha * fade;
}

bool ShouldDrawLight(uint32_t lightDetail, const CSceneLight& light, float intensity) {
  if (lightDetail == kNoLightsDetailLevel || lightDetail < light.GetMinimumDetailLevel()) return false;
  // A light whose intensity is not a number (a NaN weight or placement) would put NaNs into every
  // pixel it touches.
  if (!std::isfinite(intensity)) return false;
  // Nor can a light that cannot be placed: its volume and its constants come from its transform
  // and range, and with no fade band its intensity stays finite wherever it is.
  if (!IsPlaceable(light)) return false;
  if (light.GetListSelector() != 0) {
    const LightColourBytes c = LightColourOf(light.GetColour());
    const float least = 1.0f / 255.0f;
    auto dim = [&](uint8_t byte) { return static_cast<float>(byte) / 255.0f * intensity < least; };
    if (dim(c.red) && dim(c.green) && dim(c.blue)) return false;
  }
  const uint8_t type = light.GetLightType();
  if (type != kSceneLightDirectional && !(light.GetRange() >= kLightMinimumRange)) return false;
  // Each type's switch is built in and on.
  return type <= kSceneLightStaticVolume;
}

bool LightCastsShadow(uint32_t shadowDetail, const CSceneLight& light) {
  if (shadowDetail == kNoShadowsDetailLevel) return false;
  return !(light.GetSectionShadowLevel() == 3 && light.GetObjectShadowLevel() == 3);
}

}  // namespace qv
