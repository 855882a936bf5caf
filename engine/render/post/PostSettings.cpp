#include "engine/render/post/PostSettings.h"

namespace qv {

BloomSettings ReadBloomSettings(const RenderSceneParams& params) {
  const RenderSceneParams::Bloom& b = params.bloom;
  BloomSettings s;
  s.enable = b.enable != 0;
  s.exposure = b.exposure;
  s.luminanceWeight = b.luminanceWeight;
  s.imageBlend = b.imageBlend;
  s.imageWeight = b.imageWeight;
  s.z = b.values[0];
  s.y = b.values[1];
  s.x = b.values[2];
  s.radialBlur = b.radialBlurEnable != 0;
  s.radialLight = b.radialBlurLight;
  s.filterScale = b.filterScale;
  for (int i = 0; i < 4; ++i) s.radialValues[i] = b.radialBlurValues[i];
  return s;
}

void WriteBloomSettings(RenderSceneParams& params, const BloomSettings& s) {
  RenderSceneParams::Bloom& b = params.bloom;
  b.enable = s.enable ? 1 : 0;
  b.exposure = s.exposure;
  b.luminanceWeight = s.luminanceWeight;
  b.imageBlend = s.imageBlend;
  b.imageWeight = s.imageWeight;
  b.values[0] = s.z;
  b.values[1] = s.y;
  b.values[2] = s.x;
  b.radialBlurEnable = s.radialBlur ? 1u : 0u;
  b.radialBlurLight = s.radialLight;
  b.filterScale = s.filterScale;
  for (int i = 0; i < 4; ++i) b.radialBlurValues[i] = s.radialValues[i];
}

FogSettings ReadFogSettings(const RenderSceneParams& params) {
  const RenderSceneParams::Fog& f = params.fog;
  FogSettings s;
  s.mode = f.mode;
  s.fog = FogCurve{f.colour[0], f.colour[1], f.colour[2], f.fogA, f.fogB, f.fogC, f.fogD};
  s.light = FogCurve{f.lightColour[0], f.lightColour[1], f.lightColour[2], f.lightA, f.lightB, f.lightC, f.lightD};
  s.lightDirection = f.lightDirection;
  return s;
}

void WriteFogSettings(RenderSceneParams& params, const FogSettings& s) {
  RenderSceneParams::Fog& f = params.fog;
  f.mode = s.mode;
  f.colour[0] = s.fog.red;
  f.colour[1] = s.fog.green;
  f.colour[2] = s.fog.blue;
  f.lightColour[0] = s.light.red;
  f.lightColour[1] = s.light.green;
  f.lightColour[2] = s.light.blue;
  f.fogA = s.fog.a;
  f.fogB = s.fog.b;
  f.fogC = s.fog.c;
  f.fogD = s.fog.d;
  f.lightA = s.light.a;
  f.lightB = s.light.b;
  f.lightC = s.light.c;
  f.lightD = s.light.d;
  f.lightDirection = s.lightDirection;
}

DepthOfFieldSettings ReadDepthOfFieldSettings(const RenderSceneParams& params) {
  const RenderSceneParams::DepthOfField& d = params.depthOfField;
  return DepthOfFieldSettings{d.enable != 0, d.farStart, d.farEnd, d.farValue, d.nearStart, d.nearEnd, d.nearValue};
}

void WriteDepthOfFieldSettings(RenderSceneParams& params, const DepthOfFieldSettings& s) {
  RenderSceneParams::DepthOfField& d = params.depthOfField;
  d.enable = s.enable ? 1 : 0;
  d.farStart = s.farStart;
  d.farEnd = s.farEnd;
  d.farValue = s.farValue;
  d.nearStart = s.nearStart;
  d.nearEnd = s.nearEnd;
  d.nearValue = s.nearValue;
}

BoxBlurSettings ReadBoxBlurSettings(const RenderSceneParams& params) {
  const RenderSceneParams::BoxBlur& b = params.boxBlur;
  return BoxBlurSettings{b.enable != 0, b.start, b.end, b.values[0], b.values[1]};
}

void WriteBoxBlurSettings(RenderSceneParams& params, const BoxBlurSettings& s) {
  RenderSceneParams::BoxBlur& b = params.boxBlur;
  b.enable = s.enable ? 1 : 0;
  b.start = s.start;
  b.end = s.end;
  b.values[0] = s.value1;
  b.values[1] = s.value2;
}

VignetteSettings ReadVignetteSettings(const RenderSceneParams& params) {
  const RenderSceneParams::Vignette& v = params.vignette;
  return VignetteSettings{v.enable != 0, v.start, v.end, v.value, v.colour};
}

void WriteVignetteSettings(RenderSceneParams& params, const VignetteSettings& s) {
  RenderSceneParams::Vignette& v = params.vignette;
  v.enable = s.enable ? 1 : 0;
  v.start = s.start;
  v.end = s.end;
  v.value = s.value;
  v.colour = s.colour;
}

PostSwitches ReadPostSwitches(const RenderSceneParams& params) {
  PostSwitches s;
  s.objectMotionBlur = params.switches[2] != 0;
  s.ambientOcclusion = params.switches[3] != 0;
  s.cameraMotionBlur = (params.cameraMotionBlur & 0xFFu) != 0;
  s.velocitySampleScale = params.velocitySampleScale;
  return s;
}

}  // namespace qv
