/*
 * Checks how a frame time, a fixed step and a maximum turn into a substep count, as one table of
 * direct calls that needs no simulation.
 */
#include "engine/physics/world/SubstepCount.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace qv {
namespace {

// t is the frame time, s the fixed step and m the largest count the caller allows.
struct SubstepCase {
  const char* name;
  float t, s;
  int32_t m;
  int32_t expected;
};

TEST(SubstepCount, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.02 * 45 is 0.9 and gives one step, while 0.0231 * 45 is about 1.04 and already gives two.
  // Unusable input gives one, never zero, so dividing the frame by the count stays defined.
  const SubstepCase cases[] = {
      {"0.05 at 1/45, two at most", 0.05f, 1.0f / 45, 2, 2},
      {"0.02 at 1/45 fits one step", 0.02f, 1.0f / 45, 2, 1},
      {"0.0231 at 1/45 still takes two", 0.0231f, 1.0f / 45, 2, 2},
      {"0.2 at 1/60 capped at five", 0.2f, 1.0f / 60, 5, 5},
      {"0.2 at 1/60 nearest total is twelve", 0.2f, 1.0f / 60, 20, 12},
      {"fixed step equal to the frame", 0.1f, 0.1f, 8, 1},
      {"fixed step longer than the frame", 0.1f, 0.5f, 8, 1},
      {"a maximum of one", 0.5f, 0.01f, 1, 1},
      {"a maximum of zero", 0.5f, 0.01f, 0, 1},
      {"a negative maximum", 0.5f, 0.01f, -3, 1},
      {"a zero fixed step", 0.5f, 0.0f, 8, 1},
      {"a negative fixed step", 0.5f, -0.01f, 8, 1},
      {"NaN frame time", nan, 0.01f, 8, 1},
      {"NaN fixed step", 0.5f, nan, 8, 1},
      {"a huge maximum is capped", 1.0f, 1e-4f, 1000000000, kMaxSubsteps},
      {"a maximum just above the cap", 1.0f, 0.001f, kMaxSubsteps + 1, kMaxSubsteps},
  };
  for (const SubstepCase& c : cases) EXPECT_EQ(SubstepCount(c.t, c.s, c.m), c.expected) << c.name;
}

}  // namespace
}  // namespace qv
