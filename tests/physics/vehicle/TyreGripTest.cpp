/*
 * Checks the steps that turn a wheel's situation into a sideways or lengthwise grip impulse, each
 * on its own and without a simulation. Tilt factors, speed and brake blends, the grip scale and
 * the grip target are compared with small tables. The smoothing of grip over time follows, and
 * last the impulse, which takes the blends as its final argument. The impulse test fills the
 * blends by hand, so it does not depend on the function that normally makes them.
 */
#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"

namespace qv {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// Full grip holds up to 30 degrees and the floor is reached by 60. At 45 the vertical factor is
// 0.5 squared, 0.25, and the horizontal one is 0.25 + 0.75 × 0.25 = 0.4375.
TEST(TyreGrip, TiltShapingTable) {
  struct Case {
    float tilt, horizontal, vertical;
  };
  const Case cases[] = {{0.0f, 1.0f, 1.0f}, {30.0f, 1.0f, 1.0f}, {45.0f, 0.4375f, 0.25f}, {60.0f, 0.25f, 0.0f},
                        {120.0f, 0.25f, 0.0f}};
  for (const Case& c : cases) {
    const TiltFactors f = TiltShaping(c.tilt);
    EXPECT_NEAR(f.horizontal, c.horizontal, 1e-6f) << c.tilt;
    EXPECT_NEAR(f.vertical, c.vertical, 1e-6f) << c.tilt;
  }
}

// The speed blend rises from 0 at speed 5 to 1 at 15, so speed 10 gives 0.5. Wobble or wheel spin
// overrides both blends at low speed: speed becomes 1 and the brake input is dropped to 0.
TEST(TyreGrip, BlendsTable) {
  struct Case {
    const char* what;
    float speed, brake, wobble, spin, c, d;
  };
  const Case cases[] = {
      {"slow", 2.0f, 0.7f, 0.0f, 0.0f, 0.0f, 0.7f},
      {"between 5 and 15", 10.0f, 0.7f, 0.0f, 0.0f, 0.5f, 0.7f},
      {"fast", 20.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
      {"launch wobbling", 2.0f, 0.7f, 0.1f, 0.0f, 1.0f, 0.0f},
      {"wheels spinning", 2.0f, 0.7f, 0.0f, 0.1f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const GripBlends b = MakeGripBlends(c.speed, c.brake, c.wobble, c.spin);
    EXPECT_NEAR(b.speed, c.c, 1e-6f) << c.what;
    EXPECT_NEAR(b.brake, c.d, 1e-6f) << c.what;
  }
}

TEST(TyreGrip, ScaleAndTargetTable) {
  struct ScaleCase {
    int touching;
    float ratio, spin, spinGrip, scale;
  };
  // The share of wheels touching multiplies a spin factor. That factor goes from the spin grip at
  // rest back to 1 at top speed.
  const ScaleCase scales[] = {
      {4, 0.5f, 0.0f, 0.2f, 1.0f},  // no spin: full grip
      {2, 0.5f, 0.0f, 0.2f, 0.5f},  // half the wheels down
      {4, 0.0f, 1.0f, 0.2f, 0.2f},  // spinning at rest: the spin grip
      {4, 1.0f, 1.0f, 0.2f, 1.0f},  // spinning at top speed counts for nothing
      {0, 0.5f, 0.0f, 0.2f, 0.0f},
  };
  for (const ScaleCase& c : scales)
    EXPECT_NEAR(GripScale(c.touching, 4, c.ratio, c.spin, c.spinGrip), c.scale, 1e-6f) << c.touching << " " << c.spin;

  struct TargetCase {
    const char* what;
    float brake, handbrake, upY, target;
  };
  const TargetCase targets[] = {
      {"base", 0.0f, 0.0f, 1.0f, 1.0f},
      {"full input", 1.0f, 0.0f, 1.0f, 2.0f},
      {"handbrake wins", 1.0f, 1.0f, 1.0f, 0.5f},
      {"on its side keeps the base", 1.0f, 1.0f, 0.0f, 1.0f},
  };
  // The last argument scales the result, so the expected targets are halved too.
  for (const TargetCase& c : targets)
    EXPECT_NEAR(GripTarget(1.0f, 2.0f, 0.5f, c.brake, c.handbrake, c.upY, 0.5f), 0.5f * c.target, 1e-6f) << c.what;
}

// One step from 1 to 0 loses half the grip, while one step from 0 to 1 regains only 0.025.
TEST(TyreGrip, GripFallsFastAndRecoversSlowly) {
  EXPECT_NEAR(SmoothGrip(1.0f, 0.0f, kStep), 0.5f, 1e-5f);
  EXPECT_NEAR(SmoothGrip(0.0f, 1.0f, kStep), 0.025f, 1e-5f);
  // The factor is the first argument over the second, capped at 1: 0.1 / 0.4 = 0.25. A second
  // argument of 0 gives 1 rather than a division by zero.
  EXPECT_EQ(AntiRollLimitFactor(0.3f, 0.0f), 1.0f);
  EXPECT_NEAR(AntiRollLimitFactor(0.1f, 0.4f), 0.25f, 1e-6f);
  EXPECT_EQ(AntiRollLimitFactor(1.0f, 0.4f), 1.0f);
}

TEST(TyreGrip, ImpulseOpposesTheMotionWithinWhatFrictionHolds) {
  const float mass = 100.0f, gravity = 9.81f;
  struct Case {
    const char* what;
    float u, c, d, impulse;
  };
  // The plain impulse is 2 × 100 = 200 and the friction limit is 100 × 9.81 = 981; half of each
  // gives 590.5. When creeping, stopping the motion within one step takes 0.01 × 100 × 60 = 60,
  // and a quarter of that, 15, falls to each of the four wheels. The sign is opposite to the
  // motion.
  const Case cases[] = {
      {"fast: the plain impulse", 2.0f, 1.0f, 0.0f, -200.0f},
      {"slow: friction-limited", 2.0f, 0.0f, 0.0f, -981.0f},
      {"halfway", 2.0f, 0.5f, 0.0f, -590.5f},
      {"braking leans to the stronger", 2.0f, 1.0f, 1.0f, -981.0f},
      {"backward", -2.0f, 1.0f, 0.0f, 200.0f},
      {"creeping: stops this wheel's share of the motion", 0.01f, 0.0f, 0.0f, -15.0f},
      {"still", 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GripImpulse(c.u, 1.0f, mass, gravity, kStep, 4, GripBlends{c.c, c.d}), c.impulse, 1e-2f) << c.what;
  // Upside down (gravity pulls away from the wheels) there is no friction to hold.
  EXPECT_EQ(GripImpulse(2.0f, 1.0f, mass, -gravity, kStep, 4, GripBlends{0.0f, 0.0f}), 0.0f);
}

}  // namespace
}  // namespace qv
