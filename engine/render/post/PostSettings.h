// The post effects' settings as records of their own, read out of a scene's RenderSceneParams
// (its bloom, fog, depth-of-field, box-blur and vignette blocks and the motion-blur and
// ambient-occlusion switches). Every pass reads its settings through these readers and nowhere
// else, so the scene record's layout is known to the post effects in this one place. The records'
// defaults are those of a fresh RenderSceneParams; a value of the record that is not finite reads
// as its field's default, so none reaches a shader constant.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

struct BloomSettings {
  bool enable = false;
  float exposure = 4.0f;
  float luminanceWeight = 1.0f;
  float imageBlend = 0.0f;
  float imageWeight = 1.0f;
  float z = 1.0f;
  float y = 2.2f;
  float x = 1.0f;
  bool radialBlur = false;
  Vec3 radialLight;
  float filterScale = 0.2f;
  float radialValues[4] = {0.5f, 1.0f, 0.95f, 0.0f};

  bool operator==(const BloomSettings&) const = default;
};

// One of the two fog curves (the fog itself and its light).
struct FogCurve {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  float a = 100.0f;
  float b = 1000.0f;
  float c = 0.0f;
  float d = 1.0f;

  bool operator==(const FogCurve&) const = default;
};

struct FogSettings {
  uint8_t mode = 0;
  FogCurve fog;
  FogCurve light;
  Vec3 lightDirection{0.0f, -1.0f, 0.0f};

  bool operator==(const FogSettings&) const = default;
};

struct DepthOfFieldSettings {
  bool enable = false;
  float farStart = 4000.0f;
  float farEnd = 8000.0f;
  float farValue = 1.5f;
  float nearStart = 160.0f;
  float nearEnd = 200.0f;
  float nearValue = 14.0f;

  bool operator==(const DepthOfFieldSettings&) const = default;
};

struct BoxBlurSettings {
  bool enable = false;
  float start = 0.8f;
  float end = 1.0f;
  float value1 = 1.5f;
  float value2 = 1.0f;

  bool operator==(const BoxBlurSettings&) const = default;
};

struct VignetteSettings {
  bool enable = false;
  float start = 0.8f;
  float end = 1.0f;
  float value = 1.0f;
  uint32_t colour = 0;  // bytes blue, green, red, alpha from low to high

  bool operator==(const VignetteSettings&) const = default;
};

// The switches the post chain reads.
struct PostSwitches {
  bool objectMotionBlur = true;
  bool ambientOcclusion = true;
  bool cameraMotionBlur = false;
  float velocitySampleScale = 1.0f;
};

BloomSettings ReadBloomSettings(const RenderSceneParams& params);
FogSettings ReadFogSettings(const RenderSceneParams& params);
DepthOfFieldSettings ReadDepthOfFieldSettings(const RenderSceneParams& params);
BoxBlurSettings ReadBoxBlurSettings(const RenderSceneParams& params);
VignetteSettings ReadVignetteSettings(const RenderSceneParams& params);
PostSwitches ReadPostSwitches(const RenderSceneParams& params);

// The writers of the same layouts: tests and tools fill a record's blocks with them.
void WriteBloomSettings(RenderSceneParams& params, const BloomSettings& settings);
void WriteFogSettings(RenderSceneParams& params, const FogSettings& settings);
void WriteDepthOfFieldSettings(RenderSceneParams& params, const DepthOfFieldSettings& settings);
void WriteBoxBlurSettings(RenderSceneParams& params, const BoxBlurSettings& settings);
void WriteVignetteSettings(RenderSceneParams& params, const VignetteSettings& settings);

}  // namespace qv
