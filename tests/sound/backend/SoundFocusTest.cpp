// Where the listener focus places emitters for the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/sound/backend/SoundFocus.h"

namespace qv {
namespace {

float Distance(const Vec3& a, const Vec3& b) { return std::sqrt((a - b).LengthSquared()); }

struct FocusCase {
  const char* what;
  Vec3 position, listener, focus, expected;
};

TEST(SoundFocus, PlacesEmittersAsTheTableSays) {
  const FocusCase cases[] = {
      // 1000 from the listener, 300 from the focus point: pulled in to 300 on the same line.
      {"far emitter near the focus", {1000, 0, 0}, {0, 0, 0}, {1300, 0, 0}, {300, 0, 0}},
      {"far emitter off axis", {0, 0, 1000}, {0, 0, 0}, {0, 0, 700}, {0, 0, 300}},
      // Within reach and far enough horizontally: unchanged.
      {"emitter within reach", {400, 30, 0}, {0, 0, 0}, {0, 0, 0}, {400, 30, 0}},
      // 100 away horizontally: out to 250 at the listener's height.
      {"close emitter", {0, 50, 100}, {0, 0, 0}, {0, 0, 5000}, {0, 0, 250}},
      {"close emitter, listener raised", {100, 0, 0}, {0, 20, 0}, {5000, 0, 0}, {250, 20, 0}},
      // At the listener, and straight above it: L + (250, 0, 0).
      {"emitter at the listener", {10, 20, 30}, {10, 20, 30}, {0, 0, 0}, {260, 20, 30}},
      {"emitter above the listener", {0, 400, 0}, {0, 0, 0}, {0, 400, 0}, {250, 0, 0}},
      // The reach is at least 5: an emitter at the focus point still moves out to 250.
      {"emitter at the focus point", {600, 0, 0}, {0, 0, 0}, {600, 0, 0}, {250, 0, 0}},
  };
  for (const FocusCase& c : cases) {
    const Vec3 placed = FocusedSoundPosition(c.position, c.listener, c.focus);
    EXPECT_NEAR(placed.x, c.expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(placed.y, c.expected.y, 1e-3f) << c.what;
    EXPECT_NEAR(placed.z, c.expected.z, 1e-3f) << c.what;
  }
}

TEST(SoundFocus, AFocusedEmitterIsNeverCloserThan250NorFartherThanItsReach) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-3000.0f, 3000.0f);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 position{coordinate(random), coordinate(random), coordinate(random)};
    const Vec3 listener{coordinate(random), coordinate(random), coordinate(random)};
    const Vec3 focus{coordinate(random), coordinate(random), coordinate(random)};
    const Vec3 placed = FocusedSoundPosition(position, listener, focus);
    const float distance = Distance(placed, listener);
    ASSERT_GE(distance, 250.0f - 1e-2f);
    const float reach = std::max(Distance(position, focus), 5.0f);
    ASSERT_LE(distance, std::max(reach, 250.0f) * 1.0001f + 1e-2f);
  }
}

}  // namespace
}  // namespace qv
