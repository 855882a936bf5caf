// The speed, rolling and sliding of a contact point from the two bodies' velocities.
#include <gtest/gtest.h>

#include "engine/physics/contact/ContactMotion.h"

namespace qv {
namespace {

// Each row gives two bodies' velocities at a contact point and the motion expected from them. The
// normal is y throughout, so x runs along the surface. Inputs are in Bullet units and the expected
// speed in engine units, 100 times larger.
struct MotionCase {
  const char* name;
  btVector3 velocityA, velocityB, linearA, linearB;
  float separating;
  uint32_t flags;
  float speed;
  bool rolling, sliding;
};

TEST(ContactMotion, SpeedRollingAndSlidingFollowTheThresholds) {
  const btVector3 zero(0, 0, 0);
  // The rows lie on both sides of each limit: 0.8 along the surface slides and 0.4 doesn't, 0.7
  // between the centres rolls and 0.45 doesn't. Speed follows the motion found, so sliding at 0.8
  // gives 80 and rolling at 0.7 gives 70. With neither, it is the separating velocity, 0.1 giving
  // 10.
  const MotionCase cases[] = {
      {"slides along the surface", zero, btVector3(0.8f, 0.005f, 0), zero, zero, 0.1f, 0, 80.0f, false, true},
      {"too slow to slide", zero, btVector3(0.4f, 0.005f, 0), zero, zero, 0.1f, 0, 10.0f, false, false},
      {"meets too fast to slide", zero, btVector3(0.8f, 0.02f, 0), zero, zero, 0.1f, 0, 10.0f, false, false},
      {"moving together", btVector3(3, -1, 0), btVector3(3, -1, 0), btVector3(3, -1, 0), btVector3(3, -1, 0),
       0.25f, 0, 25.0f, false, false},
      // The point is still, the centres move apart along the surface: a ball rolling.
      {"rolls", zero, btVector3(0.05f, 0, 0), zero, btVector3(0.7f, 0, 0), 0.0f, 0, 70.0f, true, false},
      {"rolls too slowly", zero, btVector3(0.05f, 0, 0), zero, btVector3(0.45f, 0, 0), 0.3f, 0, 30.0f, false, false},
      {"rolling ignores the normal part", zero, zero, zero, btVector3(0.3f, 5.0f, 0), 0.0f, 0, 0.0f, false, false},
      {"skip flag keeps the separating speed", zero, btVector3(0.8f, 0.005f, 0), zero, zero, 0.1f,
       kContactSkipMotionFlag, 10.0f, false, false},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ContactMotionInput in;
    in.velocityA = c.velocityA;
    in.velocityB = c.velocityB;
    in.linearVelocityA = c.linearA;
    in.linearVelocityB = c.linearB;
    in.normal = btVector3(0, 1, 0);
    in.separatingVelocity = c.separating;
    in.propertyFlags = c.flags;
    const ContactMotion out = ComputeContactMotion(in);
    EXPECT_NEAR(out.speed, c.speed, 1e-3f);
    EXPECT_EQ(out.rolling, c.rolling);
    EXPECT_EQ(out.sliding, c.sliding);
  }
}

}  // namespace
}  // namespace qv
