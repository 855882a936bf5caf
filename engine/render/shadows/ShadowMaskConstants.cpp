/*
 * Fills the mask shader's constants from the cascade records. The one full matrix leads from view
 * space to cascade 0's shadow space, so the scale ratios and moves describe each cascade relative
 * to that one; for a filled record, cascade 0 itself gets scale 1 and move 0.
 */
#include "engine/render/shadows/ShadowMaskConstants.h"

#include <algorithm>

#include "engine/render/culling/MatrixHelpers.h"
#include "engine/render/shadows/ShadowConstants.h"

namespace qv {

namespace {

float& Component(Vec4& v, uint32_t i) {
  switch (i) {
    case 0:
      return v.x;
    case 1:
      return v.y;
    case 2:
      return v.z;
    default:
      return v.w;
  }
}

// Guards a ratio against a zero denominator (a record never written): 0 instead of infinity.
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

}  // namespace

float OutdoorDepthBias(float parameterBias) {
  return kOutdoorDepthBiasBuiltIn >= 0.0f ? kOutdoorDepthBiasBuiltIn : parameterBias;
}

ShadowMaskConstants ComputeShadowMaskConstants(const CascadeRecords& records, uint32_t c, uint32_t slotCount,
                                               uint32_t slotSize, float depthBias,
                                               const Matrix3x4& viewToWorld) {
  ShadowMaskConstants out;
  // The vectors hold four components and the reach below is read at c + 1, so a larger count is
  // cut to four first.
  c = std::min(c, kMaxShadowCascades);
  const float* d = records.distances;
  out.splitDistSquared = {d[2] * d[2], d[3] * d[3], d[4] * d[4], d[5] * d[5]};
  out.splitDistSelect = {1.0f, 1.0f, 1.0f, 0.0f};
  const float t = d[c + 1];
  // The fade covers the last tenth of the reach t: with t = 100, v is 10 and the terms are 0.1 and
  // -10, so distance times x plus y is -1 at 90 and 0 at 100. The floor avoids dividing by zero
  // when t is 0.
  const float v = std::max(t - kShadowFadeStartFraction * t, 0.000001f);
  out.falloff = {1.0f / v, -t / v, 0.0f, 0.0f};

  const CascadeRecord& first = records.cascades[0];
  // Dividing by the scale turns the translation back into unscaled lengths, so cascades of
  // different sizes can be subtracted.
  const Vec3 firstMove{Ratio(first.matrix.m[0][3], first.scale.x), Ratio(first.matrix.m[1][3], first.scale.y),
                       Ratio(first.matrix.m[2][3], first.scale.z)};
  for (uint32_t i = 0; i < c; ++i) {
    const CascadeRecord& cascade = records.cascades[i];
    const float rx = Ratio(cascade.scale.x, first.scale.x);
    const float ry = Ratio(cascade.scale.y, first.scale.y);
    Component(out.scaleX, i) = rx;
    Component(out.scaleY, i) = ry;
    Component(out.scaleZ, i) = Ratio(cascade.scale.z, first.scale.z);
    Component(out.moveX, i) = Ratio(cascade.matrix.m[0][3], cascade.scale.x) - firstMove.x;
    Component(out.moveY, i) = Ratio(cascade.matrix.m[1][3], cascade.scale.y) - firstMove.y;
    Component(out.moveZ, i) = Ratio(cascade.matrix.m[2][3], cascade.scale.z) - firstMove.z;
    Component(out.scaleXY, i) = 0.5f * (rx + ry);
  }

  Matrix4 viewToWorld4;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) viewToWorld4.m[row][column] = viewToWorld.m[row][column];
  }
  out.shadowMapMatrix = Matrix4Multiply(first.matrix, viewToWorld4);
  const float n = static_cast<float>(slotCount);
  const float s = static_cast<float>(slotSize);
  out.params = {n, static_cast<float>(c), depthBias, s};
  out.params2 = {Ratio(1.0f, n), 0.0f, 0.0f, Ratio(1.0f, s)};
  out.offsetX = {0.0f, Ratio(1.0f, n), Ratio(2.0f, n), Ratio(3.0f, n)};
  // Slot centres rather than edges: with four slots they are 0.125, 0.375, 0.625 and 0.875.
  out.offsetZ = {Ratio(0.5f, n), Ratio(1.5f, n), Ratio(2.5f, n), Ratio(3.5f, n)};
  out.singleCascade = c < 2;
  return out;
}

}  // namespace qv
