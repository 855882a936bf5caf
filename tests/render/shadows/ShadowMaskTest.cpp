// The shadow mask's constants from known cascade records, and its single-cascade flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/shadows/ShadowMaskConstants.h"

namespace qv {
namespace {

// The tolerance grows with the expected value but never drops below 1e-5: at 6400 it allows 0.064,
// and an expected 0 still tolerates rounding. One expectation covers all four components, so a
// failure prints the whole vector.
void ExpectVec4(const Vec4& v, float x, float y, float z, float w, const char* what) {
  const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b)); };
  EXPECT_TRUE(near(v.x, x) && near(v.y, y) && near(v.z, z) && near(v.w, w))
      << what << ": (" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

CascadeRecords TwoCascades() {
  CascadeRecords records;
  const float distances[8] = {0, 10, 50, 60, 70, 80, 0, 0};
  std::copy(distances, distances + 8, records.distances);
  CascadeRecord& first = records.cascades[0];
  first.scale = {0.1f, 0.1f, 0.01f};
  first.matrix.m[0][0] = 0.1f;
  first.matrix.m[0][3] = 0.5f;
  first.matrix.m[1][3] = -0.25f;
  first.matrix.m[2][3] = 0.3f;
  CascadeRecord& second = records.cascades[1];
  second.scale = {0.05f, 0.05f, 0.004f};
  second.matrix.m[0][3] = 0.2f;
  second.matrix.m[1][3] = 0.4f;
  second.matrix.m[2][3] = 0.6f;
  return records;
}

TEST(ShadowMask, ConstantsOfTwoCascades) {
  Matrix3x4 viewToWorld;
  viewToWorld.m[0][3] = 7.0f;  // view origin at x = 7
  const ShadowMaskConstants k = ComputeShadowMaskConstants(TwoCascades(), 2, 6, 512, 0.002f, viewToWorld);
  ExpectVec4(k.splitDistSquared, 2500, 3600, 4900, 6400, "split distances squared: entries 2 to 5");
  ExpectVec4(k.splitDistSelect, 1, 1, 1, 0, "split select");
  // Taken as x times a distance plus y, this gives 0 at 60 and 1 at 66, a ramp one tenth of t
  // long.
  ExpectVec4(k.falloff, 1.0f / 6.0f, -10.0f, 0, 0, "falloff: t = entry 3 = 60, v = 6");
  // Scales are ratios to cascade 0, whose own entry is therefore 1: 0.05 / 0.1 = 0.5 here and
  // 0.004 / 0.01 = 0.4 for z. Entries past the cascade count are 0.
  ExpectVec4(k.scaleX, 1, 0.5f, 0, 0, "scale x");
  ExpectVec4(k.scaleY, 1, 0.5f, 0, 0, "scale y");
  ExpectVec4(k.scaleZ, 1, 0.4f, 0, 0, "scale z");
  // Each move is a cascade's translation over its scale, less the same quotient for cascade 0. For
  // z that is 0.6 / 0.004 = 150 less 0.3 / 0.01 = 30, so 120.
  ExpectVec4(k.moveX, 0, 4.0f - 5.0f, 0, 0, "move x: 0.2 / 0.05 - 0.5 / 0.1");
  ExpectVec4(k.moveY, 0, 8.0f + 2.5f, 0, 0, "move y");
  ExpectVec4(k.moveZ, 0, 150.0f - 30.0f, 0, 0, "move z");
  ExpectVec4(k.scaleXY, 1, 0.5f, 0, 0, "mean of the x and y ratios");
  ExpectVec4(k.params, 6, 2, 0.002f, 512, "map params");
  ExpectVec4(k.params2, 1.0f / 6.0f, 0, 0, 1.0f / 512.0f, "map params 2");
  ExpectVec4(k.offsetX, 0, 1.0f / 6.0f, 2.0f / 6.0f, 3.0f / 6.0f, "cascade offsets x");
  ExpectVec4(k.offsetZ, 0.5f / 6.0f, 1.5f / 6.0f, 2.5f / 6.0f, 3.5f / 6.0f, "cascade offsets z");
  // Cascade 0's matrix after view to world: the view origin lands at 0.1 x 7 + 0.5.
  EXPECT_FLOAT_EQ(k.shadowMapMatrix.m[0][3], 1.2f);
  EXPECT_FALSE(k.singleCascade);
}

TEST(ShadowMask, SingleCascadeFlagBelowTwoCascades) {
  const CascadeRecords records = TwoCascades();
  // Counts 3 and 4 reach records that TwoCascades leaves at their defaults, which is enough
  // because only the flag is checked.
  for (uint32_t c = 1; c <= 4; ++c) {
    EXPECT_EQ(ComputeShadowMaskConstants(records, c, 4, 256, 0.0f, Matrix3x4{}).singleCascade, c < 2) << c;
  }
}

TEST(ShadowMask, TheBuiltInBiasDefersToTheScene) { EXPECT_EQ(OutdoorDepthBias(0.003f), 0.003f); }

}  // namespace
}  // namespace qv
