// The characters' gait: the clip a speed picks given what the character does now, and the walk's
// rate.
#include <gtest/gtest.h>

#include <limits>

#include "game/CharacterGait.h"

namespace game {
namespace {

TEST(CharacterGait, SpeedPicksTheClipWithAGapBetweenStartingAndStopping) {
  const struct {
    bool walking;
    float speed;
    bool expectWalking;
  } rows[] = {
      {false, 0.0f, false},  {false, 39.9f, false}, {false, 40.0f, true},  {false, 400.0f, true},
      {true, 40.0f, true},   {true, 20.0f, true},   {true, 19.9f, false},  {true, 0.0f, false},
      // Between the thresholds the character keeps what it does.
      {false, 30.0f, false}, {true, 30.0f, true},
      {false, std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(NextGait(row.walking, row.speed).walking, row.expectWalking)
        << (row.walking ? "walking" : "idle") << " at " << row.speed;
  }
}

TEST(CharacterGait, TheWalksRateFollowsTheSpeedInQuarterSteps) {
  const struct {
    float speed;
    float rate;
  } rows[] = {
      {150.0f, 1.0f},   // the clip's own pace
      {200.0f, 1.25f},  // 1.33 rounds to a quarter
      {400.0f, 2.75f},  // 2.67
      {160.0f, 1.0f},   // 1.07: no change for a little more speed
      {45.0f, 0.5f},    // 0.3, held at the lowest rate
      {9000.0f, 3.0f},  // held at the highest
  };
  for (const auto& row : rows) EXPECT_EQ(NextGait(true, row.speed).rate, row.rate) << row.speed;
  EXPECT_EQ(NextGait(true, 10.0f).rate, 1.0f) << "an idle plays at its own pace";
}

}  // namespace
}  // namespace game
