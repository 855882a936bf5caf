// The static-light-volume bake's rules on the processor: the gamma table, the luminance divisor
// and scale rule, the grid positions and the face texels' weights and sums.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/lightbake/BakeFaces.h"
#include "engine/render/lightbake/BakeMath.h"

namespace qv::test {
namespace {

// Entry i holds (i / 255) raised to the power, so with 2.2 entry 128 is about 0.2195. Byte 0 must
// come out as exactly 0; the entries between the ends are held against a double-precision pow
// within 1e-6.
TEST(BakeRules, GammaTableRaisesEachByteFraction) {
  for (float power : {0.45454544f, 2.2f, 1.0f}) {
    SCOPED_TRACE(power);
    float table[256];
    MakeGammaTable(table, power);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_FLOAT_EQ(table[255], 1.0f);
    for (int i : {1, 64, 128, 200}) EXPECT_NEAR(table[i], std::pow(i / 255.0, double{power}), 1e-6) << i;
  }
}

// The divisor is exposure over weight: 2 / 0.5 gives 4. Both must be above zero, and the last two
// rows show that a NaN exposure and an infinite weight are refused as well.
TEST(BakeRules, LuminanceDivisorRefusesExposureOrWeightAtOrBelowZero) {
  const struct {
    float exposure, weight;
    bool accepted;
    float divisor;
  } cases[] = {
      {4.0f, 1.0f, true, 4.0f},  {2.0f, 0.5f, true, 4.0f},      {1.0f, 0.0f, false, 0.0f},
      {0.0f, 1.0f, false, 0.0f}, {-1.0f, 1.0f, false, 0.0f},    {1.0f, -2.0f, false, 0.0f},
      {NAN, 1.0f, false, 0.0f},  {1.0f, INFINITY, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.exposure << " / " << c.weight);
    // The sentinel shows that a refused call leaves the caller's value untouched; the zero
    // divisors in the refused rows are never compared.
    float q = -7.0f;
    EXPECT_EQ(GetLuminanceDivisor(c.exposure, c.weight, &q), c.accepted);
    EXPECT_EQ(q, c.accepted ? c.divisor : -7.0f);
  }
}

// The scale stays 1 unless alpha exceeds luminance, and is then alpha / luminance: 0.5 / 0.25 = 2.
// For a black pixel the luminance is held at 0.00001, so 0.5 gives 50000 instead of a division by
// zero.
TEST(BakeRules, ScaleKeepsPixelsDimmerThanTheirAlphaAndLiftsBrighterOnes) {
  const struct {
    const char* what;
    float alpha, luminance, scale;
  } cases[] = {
      {"alpha below luminance", 0.2f, 0.5f, 1.0f},
      {"alpha equal to luminance", 0.5f, 0.5f, 1.0f},
      {"alpha 0.5, luminance 0.25", 0.5f, 0.25f, 2.0f},
      {"alpha 0", 0.0f, 0.0f, 1.0f},
      {"black pixel with alpha: the floor on luminance", 0.5f, 0.0f, 50000.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(LuminanceScale(c.alpha, c.luminance), c.scale);
  }
  // The luminance weighs the channels 0.3, 0.59, 0.11 and divides by q.
  EXPECT_FLOAT_EQ(BakeLuminance(1.0f, 0.0f, 0.0f, 1.0f), 0.3f);
  // Green alone gives 0.59 / 2 = 0.295; on the next line a q below 1 raises the result, 0.11 / 0.5
  // = 0.22.
  EXPECT_FLOAT_EQ(BakeLuminance(0.0f, 1.0f, 0.0f, 2.0f), 0.295f);
  EXPECT_FLOAT_EQ(BakeLuminance(0.0f, 0.0f, 1.0f, 0.5f), 0.22f);
}

TEST(BakeRules, GridSpansTheBoxCornerToCorner) {
  // Points sit on both ends of each side, spaced by the full extent over count - 1, so every axis
  // needs at least two.
  EXPECT_FALSE(IsBakeGridValid(1, 2, 2));
  EXPECT_FALSE(IsBakeGridValid(2, 0, 2));
  EXPECT_FALSE(IsBakeGridValid(2, 2, 1));
  EXPECT_TRUE(IsBakeGridValid(2, 2, 2));

  const Vec3 half{1.0f, 2.0f, 4.0f};
  const uint32_t corners[3] = {2, 2, 2};
  const uint32_t first[3] = {0, 0, 0};
  const uint32_t last[3] = {1, 1, 1};
  EXPECT_EQ(BakeGridPosition(half, corners, first), (Vec3{-1.0f, -2.0f, -4.0f}));
  EXPECT_EQ(BakeGridPosition(half, corners, last), (Vec3{1.0f, 2.0f, 4.0f}));
  const uint32_t five[3] = {5, 3, 2};
  const uint32_t some[3] = {1, 1, 1};
  // Index 1 on each axis: x = -1 + 2 / 4 = -0.5, y = -2 + 4 / 2 = 0, z = -4 + 8 / 1 = 4.
  EXPECT_EQ(BakeGridPosition(half, five, some), (Vec3{-0.5f, 0.0f, 4.0f}));
}

// Each weight is the component's absolute value and its sign picks the side. A zero component
// counts as negative, which adds nothing because its weight is 0.
TEST(BakeRules, FaceTexelSplitsARayOverItsAxesBySign) {
  const struct {
    Vec3 direction;
    float weights[3];
    uint8_t directions[3];
  } cases[] = {
      {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {kBakePosX, kBakeNegY, kBakeNegZ}},
      {{0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {kBakeNegX, kBakeNegY, kBakeNegZ}},
      {{-0.6f, 0.0f, 0.8f}, {0.6f, 0.0f, 0.8f}, {kBakeNegX, kBakeNegY, kBakePosZ}},
      {{0.48f, 0.6f, -0.64f}, {0.48f, 0.6f, 0.64f}, {kBakePosX, kBakePosY, kBakeNegZ}},
  };
  for (const auto& c : cases) {
    const FaceTexel texel = MakeFaceTexel(c.direction);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(texel.weights[axis], c.weights[axis]) << axis;
      EXPECT_EQ(texel.directions[axis], c.directions[axis]) << axis;
    }
  }
}

// A face looking along +Z (the identity rotation): the texels run from (-1, 1, 1) at the top left
// to (1, -1, 1) at the bottom right, normalised; the sums are added up here from that rule alone.
TEST(BakeRules, FaceTexelsCoverTheFaceCornerToCornerAndSumTheirWeights) {
  for (uint32_t size : {2u, 3u, 8u}) {
    SCOPED_TRACE(size);
    FaceTexels face;
    ASSERT_TRUE(BuildFaceTexels(size, Quaternion{}, face));
    ASSERT_EQ(face.texels.size(), size_t{size} * size);
    double sums[6] = {};
    for (uint32_t row = 0; row < size; ++row) {
      for (uint32_t column = 0; column < size; ++column) {
        // Dividing by size - 1 puts the first and last texels on the face's edges; size 3 also has
        // a middle column at x = 0.
        const double x = -1.0 + 2.0 * column / (size - 1);
        const double y = 1.0 - 2.0 * row / (size - 1);
        const double length = std::sqrt(x * x + y * y + 1.0);
        const FaceTexel& texel = face.texels[row * size + column];
        EXPECT_NEAR(texel.weights[0], std::fabs(x) / length, 1e-6);
        EXPECT_NEAR(texel.weights[1], std::fabs(y) / length, 1e-6);
        EXPECT_NEAR(texel.weights[2], 1.0 / length, 1e-6);
        // The strict comparison sends that middle column to the negative side, matching the zero
        // rule of the single-ray test.
        EXPECT_EQ(texel.directions[0], x > 0 ? kBakePosX : kBakeNegX);
        EXPECT_EQ(texel.directions[1], y > 0 ? kBakePosY : kBakeNegY);
        EXPECT_EQ(texel.directions[2], kBakePosZ);
        // Slots 0 to 2 collect the negative directions and 3 to 5 the positive ones; slot 2 is
        // never added to, since z is 1 for each texel.
        sums[x > 0 ? 3 : 0] += std::fabs(x) / length;
        sums[y > 0 ? 4 : 1] += std::fabs(y) / length;
        sums[5] += 1.0 / length;
      }
    }
    // The tolerance is wider than for single texels because rounding builds up over as many as 64
    // additions.
    for (int d = 0; d < 6; ++d) EXPECT_NEAR(face.sums[d], sums[d], 1e-4) << d;
    // Nothing looks backwards, and the sides balance.
    EXPECT_EQ(face.sums[kBakeNegZ], 0.0f);
    EXPECT_NEAR(face.sums[kBakeNegX], face.sums[kBakePosX], 1e-4);
  }
  FaceTexels face;
  // One texel per side would make size - 1 zero, so the build reports failure.
  EXPECT_FALSE(BuildFaceTexels(1, Quaternion{}, face));
}

}  // namespace
}  // namespace qv::test
