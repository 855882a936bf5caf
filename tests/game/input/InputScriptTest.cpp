// The scripted input sequence's reader: each command's form, and faults refused whole with the
// step that holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/InputScript.h"

namespace game {
namespace {

using namespace std::string_view_literals;

// Feeds script text to ParseInputScript and checks the steps or the error that come back. A step
// is a frame number, a command and its arguments; semicolons or line ends part the steps. On
// success the steps come out in script order; on a fault the error names the step, counted from 1,
// and no steps are left. The tests cover accepted forms first, then refusals, then the limit on
// the number of steps.
TEST(InputScript, ReadsEveryCommandInOrder) {
  std::vector<InputScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseInputScript(" 3 key Left Shift DOWN ;; 3 mouse right up;4 wheel -2; 5 pad plug;"
                               "6 pad ly -0.5; 6 pad rt 1; 7 pad RB down; 8 pad unplug;",
                               &steps, &error))
      << error;
  // The empty pieces between ";;" and after the last ";" make no step. Two steps may share a
  // frame, as 3 and 6 do here, and DOWN and RB show that case does not matter for these words.
  ASSERT_EQ(steps.size(), 8u);
  EXPECT_EQ(steps[0].command, InputScriptCommand::kKey);
  EXPECT_EQ(steps[0].key, "Left Shift");
  EXPECT_TRUE(steps[0].down);
  EXPECT_EQ(steps[1].command, InputScriptCommand::kMouseButton);
  // The control byte holds a value from a different enum for each command, so it means something
  // only together with the command: a mouse button here, a pad axis or pad button below.
  EXPECT_EQ(steps[1].control, static_cast<uint8_t>(ScriptMouseButton::kRight));
  EXPECT_FALSE(steps[1].down);
  EXPECT_EQ(steps[2].notches, -2);
  EXPECT_EQ(steps[3].command, InputScriptCommand::kPadPlug);
  EXPECT_EQ(steps[4].control, static_cast<uint8_t>(ScriptPadAxis::kLeftY));
  EXPECT_FLOAT_EQ(steps[4].value, -0.5f);
  EXPECT_EQ(steps[5].control, static_cast<uint8_t>(ScriptPadAxis::kRightTrigger));
  EXPECT_EQ(steps[6].command, InputScriptCommand::kPadButton);
  EXPECT_EQ(steps[6].control, static_cast<uint8_t>(ScriptPadButton::kRightShoulder));
  EXPECT_EQ(steps[7].command, InputScriptCommand::kPadUnplug);
  EXPECT_EQ(steps[7].frame, 8u);
}

TEST(InputScript, TakesEveryKindOfWhiteSpaceBetweenWords) {
  std::vector<InputScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseInputScript("1\tkey\vLeft\fShift down\r\n2 wheel 1 # \x01 in a comment\r\n", &steps, &error))
      << error;
  // The line end alone parts these two steps, and the control byte after # is no fault because it
  // stands in a comment.
  ASSERT_EQ(steps.size(), 2u);
  // The form feed between the two words comes out as one plain space.
  EXPECT_EQ(steps[0].key, "Left Shift");
  EXPECT_EQ(steps[1].notches, 1);
}

TEST(InputScript, RefusesFaultsWholeNamingTheStep) {
  const struct {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"1 key W down; 0 key W up", "step 2: frames must not go down"},
      {"x key W down", "step 1: a step starts with its frame number (0 to 1000000)"},
      {"1000001 wheel 1", "step 1: a step starts with its frame number (0 to 1000000)"},
      {"-1 wheel 1", "step 1: a step starts with its frame number (0 to 1000000)"},
      {"5", "step 1: a command follows the frame number"},
      {"5 key down", "step 1: a key step needs a key name and down or up"},
      {"5 key W pressed", "step 1: a key step ends with down or up"},
      {"5 mouse side down", "step 1: unknown mouse button"},
      {"5 wheel 0", "step 1: wheel notches must be a whole number from -100 to 100, not 0"},
      {"5 wheel 101", "step 1: wheel notches must be a whole number from -100 to 100, not 0"},
      {"5 wheel 1.5", "step 1: wheel notches must be a whole number from -100 to 100, not 0"},
      {"5 pad lx 1.01", "step 1: a stick value lies in -1..1"},
      {"5 pad lx nan", "step 1: a stick value lies in -1..1"},
      {"5 pad lt -0.1", "step 1: a trigger value lies in 0..1"},
      {"5 pad z down", "step 1: unknown pad axis or button"},
      {"5 pad a", "step 1: a pad step is: pad plug|unplug, pad <axis> <value> or pad <button> down|up"},
      {"5 jump", "step 1: unknown command (key, mouse, wheel or pad)"},
      // A key name is handed on as C text: a NUL would cut it to another key ("W"), and other
      // control bytes name no key a keyboard has.
      {"5 key W\0junk down"sv, "step 1: a control character (code 0) in the step"},
      {"1 wheel 1; 5 key \x01 down", "step 2: a control character (code 1) in the step"},
      {"5 key Space\x7f down", "step 1: a control character (code 127) in the step"},
      {"5 wheel 1\x1b", "step 1: a control character (code 27) in the step"},
  };
  for (const auto& c : cases) {
    std::vector<InputScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &steps, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // In "1 key W down; 0 key W up" the first step is sound by itself, yet it is not handed out
    // either.
    EXPECT_TRUE(steps.empty()) << c.text;
  }
}

TEST(InputScript, HoldsAtMostTheStepLimit) {
  std::string text;
  // Every step may sit on frame 1, since frames only must not go down. The closing ";" lets the
  // text below add one more step.
  for (size_t i = 0; i < kInputScriptMaxSteps; ++i) text += "1 wheel 1;";
  std::vector<InputScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, &steps, &error)) << error;
  EXPECT_EQ(steps.size(), kInputScriptMaxSteps);
  EXPECT_FALSE(ParseInputScript(text + "2 wheel 1", &steps, &error));
  // The message spells the limit out, so a change of kInputScriptMaxSteps from 256 must change
  // this text too.
  EXPECT_EQ(error, "step 257: more than 256 steps");
}

}  // namespace
}  // namespace game
