/*
 * Compares SinCosApprox, which returns sine and cosine together, with known points and the
 * standard library, then checks its symmetry. The allowed error is fixed near the origin and grows
 * with the argument further out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/math/Scalar.h"

namespace qv {
namespace {

constexpr float kHalfPi = 1.5707964f;

TEST(SinCosApprox, ExactPointsNearTheOrigin) {
  const struct {
    float x, sine, cosine;
  } cases[] = {{0.0f, 0.0f, 1.0f}, {kHalfPi, 1.0f, 0.0f}, {-kHalfPi, -1.0f, 0.0f}, {3.1415927f, 0.0f, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    float sine = 9, cosine = 9;
    SinCosApprox(c.x, sine, cosine);
    EXPECT_NEAR(sine, c.sine, 1e-6f);
    EXPECT_NEAR(cosine, c.cosine, 1e-6f);
  }
}

TEST(SinCosApprox, FollowsSinfAndCosfOverTwoTurns) {
  for (float x = -6.3f; x <= 6.3f; x += 0.01f) {
    float sine, cosine;
    SinCosApprox(x, sine, cosine);
    // Fatal, so a bad stretch stops at its first x instead of reporting hundreds of steps.
    ASSERT_NEAR(sine, std::sin(x), 2e-6f) << x;
    ASSERT_NEAR(cosine, std::cos(x), 2e-6f) << x;
  }
}

// The argument is reduced in single precision, so the error grows with |x| (about 1e-7 × |x|).
TEST(SinCosApprox, LargeArgumentsStayWithinTheReductionError) {
  const float arguments[] = {100.0f, -100.0f, 1000.0f, -1000.0f, 12345.6f, -54321.0f, 100000.0f};
  for (float x : arguments) {
    SCOPED_TRACE(x);
    float sine, cosine;
    SinCosApprox(x, sine, cosine);
    // For x = 1000 this allows 2e-6 + 1e-4, about 1.02e-4.
    const float tolerance = 2e-6f + 1e-7f * std::fabs(x);
    EXPECT_NEAR(sine, std::sin(x), tolerance);
    EXPECT_NEAR(cosine, std::cos(x), tolerance);
  }
}

TEST(SinCosApprox, SineIsOddAndCosineEvenBitForBit) {
  for (float x : {0.25f, 1.0f, 2.9f, 40.0f, 777.7f}) {
    float s1, c1, s2, c2;
    SinCosApprox(x, s1, c1);
    SinCosApprox(-x, s2, c2);
    // No tolerance: the range reduction must treat x and -x as mirror images, also for 777.7, many
    // turns out.
    EXPECT_EQ(s1, -s2) << x;
    EXPECT_EQ(c1, c2) << x;
  }
}

}  // namespace
}  // namespace qv
