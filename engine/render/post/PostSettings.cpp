/*
 * Translates between the blocks of RenderSceneParams and the plain settings records, in both
 * directions. A reader copies its block field by field, turns integer switches into bools, then
 * passes the floats through Keep, which swaps non-finite values for the defaults of a freshly
 * constructed record. Writers copy straight back without that check and touch only their own
 * block. Nothing is stored between calls, so the order of calls does not matter.
 */
#include "engine/render/post/PostSettings.h"

#include <cmath>
#include <utility>

namespace qv {
namespace {

// A value that is not finite reads as the field's default, so no infinity or NaN of a scene
// record reaches a shader constant.
void Keep(float& value, float fallback) {
  // Only infinities and NaN are replaced; a finite value passes whatever its size or sign, so
  // ranges are not enforced here.
  if (!std::isfinite(value)) value = fallback;
}

// One bad component replaces the whole vector, so that no mix of record and default arises: a
// light direction of (NaN, 0, 1) reads as (0, -1, 0), not (0, 0, 1).
void Keep(Vec3& value, const Vec3& fallback) {
  if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) value = fallback;
}

void Sanitise(BloomSettings& s) {
  // A default-constructed record supplies the fallbacks, so changing a default in the header
  // changes them here too. A float added to the record needs its own Keep line.
  const BloomSettings d;
  Keep(s.exposure, d.exposure);
  Keep(s.luminanceWeight, d.luminanceWeight);
  Keep(s.imageBlend, d.imageBlend);
  Keep(s.imageWeight, d.imageWeight);
  Keep(s.z, d.z);
  Keep(s.y, d.y);
  Keep(s.x, d.x);
  Keep(s.radialLight, d.radialLight);
  Keep(s.filterScale, d.filterScale);
  for (int i = 0; i < 4; ++i) Keep(s.radialValues[i], d.radialValues[i]);
}

// Serves both the fog and its light, which therefore share one set of defaults. The colours are
// bytes and cannot be non-finite.
void Sanitise(FogCurve& s) {
  const FogCurve d;
  Keep(s.a, d.a);
  Keep(s.b, d.b);
  Keep(s.c, d.c);
  Keep(s.d, d.d);
}

}  // namespace

BloomSettings ReadBloomSettings(const RenderSceneParams& params) {
  const RenderSceneParams::Bloom& b = params.bloom;
  BloomSettings s;
  s.enable = b.enable != 0;
  s.exposure = b.exposure;
  s.luminanceWeight = b.luminanceWeight;
  s.imageBlend = b.imageBlend;
  s.imageWeight = b.imageWeight;
  // The three values run z, y, x in the block; WriteBloomSettings uses the same order, and the two
  // must change together.
  s.z = b.values[0];
  s.y = b.values[1];
  s.x = b.values[2];
  s.radialBlur = b.radialBlurEnable != 0;
  s.radialLight = b.radialBlurLight;
  s.filterScale = b.filterScale;
  for (int i = 0; i < 4; ++i) s.radialValues[i] = b.radialBlurValues[i];
  Sanitise(s);
  return s;
}

void WriteBloomSettings(RenderSceneParams& params, const BloomSettings& s) {
  RenderSceneParams::Bloom& b = params.bloom;
  // A switch is normalised by a round trip: an enable of 5 reads as true and is written back as 1.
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
  // Filled by position, so this relies on FogCurve declaring red, green, blue, then a to d;
  // reordering the floats there would still compile but mix up the values.
  s.fog = FogCurve{f.colour[0], f.colour[1], f.colour[2], f.fogA, f.fogB, f.fogC, f.fogD};
  s.light =
      FogCurve{f.lightColour[0], f.lightColour[1], f.lightColour[2], f.lightA, f.lightB, f.lightC, f.lightD};
  s.lightDirection = f.lightDirection;
  Sanitise(s.fog);
  Sanitise(s.light);
  Keep(s.lightDirection, FogSettings{}.lightDirection);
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
  // Also filled by position: far start, end and value come before the near ones, as
  // DepthOfFieldSettings declares them.
  DepthOfFieldSettings s{d.enable != 0, d.farStart, d.farEnd,   d.farValue,
                         d.nearStart,   d.nearEnd,  d.nearValue};
  const DepthOfFieldSettings k;
  // Each pair points at a field of s, so Keep changes the record itself although the pair is a
  // copy. An infinite farEnd, for example, becomes 8000. The first element spells out std::pair to
  // give the braced ones their type.
  for (auto [value, fallback] : {std::pair{&s.farStart, k.farStart},
                                 {&s.farEnd, k.farEnd},
                                 {&s.farValue, k.farValue},
                                 {&s.nearStart, k.nearStart},
                                 {&s.nearEnd, k.nearEnd},
                                 {&s.nearValue, k.nearValue}}) {
    Keep(*value, fallback);
  }
  return s;
}

// Non-finite values are written as they are and replaced only when read: a NaN farStart stored
// here comes back from ReadDepthOfFieldSettings as 4000.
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
  BoxBlurSettings s{b.enable != 0, b.start, b.end, b.values[0], b.values[1]};
  const BoxBlurSettings k;
  // The blur values are checked like the distances, whether or not the effect is enabled, so the
  // record is finite even when it is off.
  Keep(s.start, k.start);
  Keep(s.end, k.end);
  Keep(s.value1, k.value1);
  Keep(s.value2, k.value2);
  return s;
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
  // The packed colour is an integer and is copied unchanged, so only the three floats below need
  // Keep.
  VignetteSettings s{v.enable != 0, v.start, v.end, v.value, v.colour};
  const VignetteSettings k;
  Keep(s.start, k.start);
  Keep(s.end, k.end);
  Keep(s.value, k.value);
  return s;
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
  // Only the low byte counts as the switch: 0x100 reads as off, 0x101 as on.
  s.cameraMotionBlur = (params.cameraMotionBlur & 0xFFu) != 0;
  s.velocitySampleScale = params.velocitySampleScale;
  Keep(s.velocitySampleScale, PostSwitches{}.velocitySampleScale);
  return s;
}

}  // namespace qv
