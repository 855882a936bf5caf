// The text of a scripted input sequence ("Game.Input.Replay"), read into timed steps. Pure: no SDL
// and no engine; the replay (InputReplay.h) turns the steps into window events and pad states.
//
// A script is a list of steps separated by ';' or line ends; '#' starts a comment that runs to the
// end of its line. Each step is a client frame number followed by one command; frames never go
// down. Words are separated by white space; other control characters (NUL included) are refused
// outside comments. Case does not matter except in key names, which SDL matches without regard to
// case anyway.
//
//   <frame> key <name> down|up        a key by its English name ("W", "Space", "Left Shift")
//   <frame> mouse left|right|middle down|up
//   <frame> wheel <notches>           -100..100, not 0; positive away from the user
//   <frame> pad plug | pad unplug     a virtual game pad comes or goes
//   <frame> pad <axis> <value>        lx ly rx ry in -1..1 (positive right and up), lt rt in 0..1
//   <frame> pad <button> down|up      a b x y back start ls rs lb rb up down left right
//
// Example: "30 key W down; 90 key W up; 100 mouse left down; 102 mouse left up; 120 wheel 2".
//
// Threads: any; the functions keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

enum class InputScriptCommand : uint8_t { kKey, kMouseButton, kWheel, kPadPlug, kPadUnplug, kPadAxis, kPadButton };

// Mouse buttons in the numbering of SDL's mouse events.
enum class ScriptMouseButton : uint8_t { kLeft = 1, kMiddle = 2, kRight = 3 };

// Pad axes and buttons in the numbering of SDL's game-controller axes and buttons.
enum class ScriptPadAxis : uint8_t { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger };
enum class ScriptPadButton : uint8_t {
  kA, kB, kX, kY, kBack, kGuide, kStart, kLeftStick, kRightStick, kLeftShoulder, kRightShoulder,
  kDpadUp, kDpadDown, kDpadLeft, kDpadRight
};

struct InputScriptStep {
  uint32_t frame = 0;
  InputScriptCommand command = InputScriptCommand::kKey;
  std::string key;     // kKey: the key's name as written
  uint8_t control = 0;  // kMouseButton, kPadAxis, kPadButton: the enum values above
  bool down = false;   // kKey, kMouseButton, kPadButton
  int32_t notches = 0;  // kWheel
  float value = 0.0f;   // kPadAxis: up and right positive
};

// Limits that keep a script from a console line small and its frames within a run.
inline constexpr size_t kInputScriptMaxSteps = 256;
inline constexpr uint32_t kInputScriptMaxFrame = 1000000;
inline constexpr int32_t kInputScriptMaxNotches = 100;

// Reads `text` into `steps` (cleared first). On a fault: false, `steps` empty, and `error` says
// which step (counted from 1 over every part between separators, empty ones included) and why.
// Empty steps (";;", a trailing ';', blank or comment lines) are skipped.
bool ParseInputScript(std::string_view text, std::vector<InputScriptStep>* steps, std::string* error);

}  // namespace game
