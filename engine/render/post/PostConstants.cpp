/*
 * Turns effect settings into the packed vectors that the shaders read, and writes them out. The
 * Compute functions only return values, while the writers copy them into global shader constants
 * or into the shared blocks of PostBlocks. Radial blur is the exception: its switch, light and
 * matrix stay in one static state until RenderBloom projects the light. Divisions by a setting go
 * through a guard, so that a zero span gives a large finite number.
 */
#include "engine/render/post/PostConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/post/PostBlocks.h"
#include "engine/render/shader/StaticShaderConstants.h"

namespace qv {
namespace {

// Filled by two independent setters, SetBloomConstants for the switch and light and
// SetRadialBlurMatrix for the matrix, so neither may reset the other's part.
RadialBlurState g_radial;

Vec4 MakeVec4(float x, float y, float z, float w) {
  Vec4 v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = w;
  return v;
}

// Maps a byte to 0..1: 255 gives 1.0 and 128 gives about 0.502.
Vec3 ColourOf(uint8_t red, uint8_t green, uint8_t blue) {
  return Vec3{red / 255.0f, green / 255.0f, blue / 255.0f};
}

// Unlike GuardedInverse, this has no absolute value, so a negative b also gives 1e9. A NaN b fails
// the comparison and is caught by the finite test on the next line. With b = 200 the second
// component is 0.005.
Vec4 CurveParameters(const FogCurve& curve) {
  const float inverse = curve.b < kGuardedSpan ? kGuardedInverse : 1.0f / curve.b;
  return MakeVec4(curve.a, std::isfinite(inverse) ? inverse : kGuardedInverse, curve.c, curve.d);
}

// Start 10 and end 30 give (10, 0.05, value, fourth), so a shader can find its place in the span
// by a subtraction and a multiplication.
Vec4 SpanParams(float start, float end, float value, float fourth) {
  return MakeVec4(start, GuardedInverse(end - start), value, fourth);
}

// The count is in floats, but the commit takes bytes: 12 for three floats and 16 for four.
template <class Constant>
void Write(Constant& constant, const float* values, uint32_t count) {
  std::memcpy(constant.GetValue(), values, count * sizeof(float));
  constant.Commit(count * sizeof(float));
}

// Copying into a plain array keeps the write independent of how Vec3 is laid out or padded.
template <class Constant>
void Write3(Constant& constant, const Vec3& v) {
  const float values[3] = {v.x, v.y, v.z};
  Write(constant, values, 3);
}

template <class Constant>
void Write4(Constant& constant, const Vec4& v) {
  const float values[4] = {v.x, v.y, v.z, v.w};
  Write(constant, values, 4);
}

}  // namespace

// NaN would pass the size comparison as false, so it needs the finite test. The sign survives for
// usable spans: -20 gives -0.05, but a tiny negative span gives positive 1e9.
float GuardedInverse(float span) {
  if (!std::isfinite(span) || std::fabs(span) < kGuardedSpan) return kGuardedInverse;
  return 1.0f / span;
}

FogConstants ComputeFogConstants(const FogSettings& fog, float farZ) {
  FogConstants out;
  // Only mode 1 counts as fog on; the fields not set here keep their defaults, and the light ones
  // are not written by ApplyFogConstants.
  if (fog.mode != 1) {
    out.parameters = MakeVec4(farZ, 0.0f, 0.0f, 1.0f);
    return out;
  }
  out.on = true;
  out.colour = ColourOf(fog.fog.red, fog.fog.green, fog.fog.blue);
  out.parameters = CurveParameters(fog.fog);
  out.lightColour = ColourOf(fog.light.red, fog.light.green, fog.light.blue);
  out.lightParameters = CurveParameters(fog.light);
  out.lightDirection = fog.lightDirection;
  return out;
}

BloomConstants ComputeBloomConstants(const BloomSettings& bloom) {
  BloomConstants out;
  const float e = bloom.exposure;
  const float inverse = GuardedInverse(e);
  // An exposure of 2 gives an inverse of 0.5 and weights of 0.15, 0.295 and 0.055. An exposure of
  // 0 uses the guarded 1e9.
  out.luminanceWeights = MakeVec4(0.3f * inverse, 0.59f * inverse, 0.11f * inverse, bloom.luminanceWeight);
  out.bloomParams = MakeVec4(e, inverse, inverse, 16.0f);
  out.bloomParams2 = MakeVec4(bloom.x, bloom.y, bloom.z, 0.0f);
  // std::clamp keeps a NaN; the comparisons below send it to 0.
  const float t = bloom.imageBlend > 0.0f ? std::min(bloom.imageBlend, 1.0f) : 0.0f;
  // The first two weights sum to 1: a blend of 0.25 gives 0.75 and 0.25, and a blend of 3 is cut
  // to 1 and gives 0 and 1.
  out.imageWeight = MakeVec4(1.0f - t, t, 0.0f, bloom.imageWeight);
  out.filterScale = bloom.filterScale;
  out.radialParams =
      MakeVec4(bloom.radialValues[0], bloom.radialValues[1], bloom.radialValues[2], bloom.radialValues[3]);
  return out;
}

DepthOfFieldConstants ComputeDepthOfFieldConstants(const DepthOfFieldSettings& dof,
                                                   const BoxBlurSettings& box,
                                                   const VignetteSettings& vignette) {
  DepthOfFieldConstants out;
  if (dof.enable) {
    out.nearParams = SpanParams(dof.nearStart, dof.nearEnd, dof.nearValue, 0.0f);
    out.farParams = SpanParams(dof.farStart, dof.farEnd, dof.farValue, 0.0f);
  } else {
    out.nearParams = out.farParams = MakeVec4(0.0f, 1.0f, 0.0f, 0.0f);
  }
  out.boxBlurParams =
      box.enable ? SpanParams(box.start, box.end, box.value1, box.value2) : MakeVec4(2.0f, 1.0f, 0.0f, 1.0f);
  if (vignette.enable) {
    out.vignetteParams = SpanParams(vignette.start, vignette.end, vignette.value, 0.0f);
    out.vignetteColourSet = true;
    // The colour is packed with red in bits 16 to 23, and each cast drops the bits above its byte:
    // 0xFF8000 gives 255, 128 and 0, or about (1, 0.502, 0).
    out.vignetteColour =
        ColourOf(static_cast<uint8_t>(vignette.colour >> 16), static_cast<uint8_t>(vignette.colour >> 8),
                 static_cast<uint8_t>(vignette.colour));
  } else {
    out.vignetteParams = MakeVec4(2.0f, 1.0f, 1.0f, 0.0f);
  }
  out.technique = box.enable || vignette.enable ? 1u : 0u;
  return out;
}

uint32_t VelocityTechnique(bool cameraMotion, bool objectMotion) {
  if (cameraMotion) return objectMotion ? 1u : 3u;
  return objectMotion ? 2u : 0u;
}

// The y axis is flipped because clip space points up and texture space down. A clip position of x
// = 1, y = 1 and w = 2 divides to (0.5, 0.5) and ends at (0.75, 0.25).
Vec4 RadialBlurLightOnScreen(const Matrix4& matrix, const Vec3& light) {
  const Vec4 clip = Matrix4::TransformVector4(matrix, MakeVec4(light.x, light.y, light.z, 1.0f));
  const float x = clip.x / clip.w;
  const float y = clip.y / clip.w;
  if (!std::isfinite(x) || !std::isfinite(y)) return MakeVec4(0.5f, 0.5f, 0.0f, 0.0f);
  return MakeVec4((x + 1.0f) * 0.5f, (1.0f - y) * 0.5f, 0.0f, 0.0f);
}

bool ApplyFogConstants(const FogConstants& fog) {
  using namespace shader_constants;
  Write3(k_vFogColor, fog.colour);
  Write4(k_vFogParameters, fog.parameters);
  // With fog off the three light constants keep whatever was written last, so shaders should not
  // depend on them then.
  if (!fog.on) return false;
  Write3(k_vFogLightColor, fog.lightColour);
  Write4(k_vFogLightParameters, fog.lightParameters);
  Write3(k_vFogLightDir, fog.lightDirection);
  return true;
}

void SetBloomConstants(const BloomSettings& bloom) {
  using namespace shader_constants;
  const BloomConstants c = ComputeBloomConstants(bloom);
  Write4(k_vHDRLuminanceWeights, c.luminanceWeights);
  Write4(k_vHDRBloomParams, c.bloomParams);
  Write4(k_vHDRBloomParams2, c.bloomParams2);
  Write4(k_vHDRImageWeight, c.imageWeight);
  // Before InitBloom or after ShutdownBloom only this part is skipped; the global constants and
  // the radial state are still written.
  if (CParameterBlock* block = GetBloomBlock(); block != nullptr) {
    block->SetFloat(PostParam("k_fFilterScale"), c.filterScale);
    block->SetFloat4(PostParam("k_vRadialBlurParams"), c.radialParams.x, c.radialParams.y, c.radialParams.z,
                     c.radialParams.w);
  }
  // The light is kept unprojected, since the matrix that places it belongs to a view and is set
  // separately.
  g_radial.enable = bloom.radialBlur;
  g_radial.light = bloom.radialLight;
}

void SetBloomConstants(const RenderSceneParams& params) { SetBloomConstants(ReadBloomSettings(params)); }

void SetVelocityConstants(float sampleScale) {
  if (!std::isfinite(sampleScale)) sampleScale = 1.0f;
  // Without a velocity block the value is dropped, not kept for a later Init.
  if (CParameterBlock* block = GetVelocityBlock(); block != nullptr) {
    block->SetFloat(PostParam("k_fSampleScale"), sampleScale);
  }
}

// CRenderScene::RenderPostChain calls this for each view just before the chain, so the light is
// projected with that view's own matrix.
void SetRadialBlurMatrix(const Matrix4& matrix) { g_radial.matrix = matrix; }

const RadialBlurState& GetRadialBlurState() { return g_radial; }

}  // namespace qv
