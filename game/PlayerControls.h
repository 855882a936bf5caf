// The player's controls: the game's actions bound to the keyboard, the mouse and a game pad
// through the engine's input service ("IEngineInput.Default"), and the player object they move.
//
// Default bindings (README.md lists them for players):
//   move right / left      D / A             left stick, right / left
//   move forward / back    W / S             left stick, up / down
//   dash                   left mouse button  A button (and a short vibration)
//   faster / slower        wheel up / down    right / left shoulder
// Keyboard and mouse are one action set (device byte 254); the pad's set follows the first pad
// that connects and is unbound (255) while no pad is there.
//
// Movement: the player object, of the game's "Player" class, moves on the ground plane (x right,
// z forward) at 100, 200 or 400 units a second (starting at 200), in fixed steps of a 60th of a
// second per client frame, so that a replayed script always ends in the same place. The keyboard's
// and the pad's moves add up, capped at full speed. A dash jumps 50 units along the last move
// (forward when the player has not moved yet).
//
// Report line (Report): "Game: player moved from (x, y, z) to (x, y, z), dashes D, speed level L
// (S units/s), pads connected C, disconnected N".
//
// Threads: main thread only (the client shell's); the input service calls the callbacks inside its
// Update on that thread. One instance per process: the action callbacks carry no object pointer.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/input/actions/InputFace.h"

namespace qv {
class CEngineObject;
class IEngineClient;
}  // namespace qv

namespace game {

class CPlayerControls {
 public:
  // Action keys, the same in both sets.
  enum Action : uint32_t { kMoveRight = 1, kMoveForward, kDash, kFaster, kSlower };
  static constexpr uint32_t kActionCount = 5;

  static constexpr float kSpeeds[] = {100.0f, 200.0f, 400.0f};
  static constexpr uint32_t kStartSpeedLevel = 1;
  static constexpr float kDashDistance = 50.0f;
  static constexpr float kFrameSeconds = 1.0f / 60.0f;
  // Frames the pad vibrates after a dash from the pad.
  static constexpr uint32_t kDashVibrationFrames = 12;

  CPlayerControls() = default;
  ~CPlayerControls() { Stop(); }
  CPlayerControls(const CPlayerControls&) = delete;
  CPlayerControls& operator=(const CPlayerControls&) = delete;

  // Makes the action sets and bindings and the player object; false (and a report line) when the
  // input service or the object cannot be had. Needs the engine's registry (the module's first
  // frame or later).
  bool Start(qv::IEngineClient& engine);
  // Reads the actions and moves the player one step.
  void Frame();
  // Destroys the action sets and forgets the player object (the engine removes it with the world).
  // Safe to call again, and before Start.
  void Stop();
  // Prints the report line; the position is the engine's for the player object while it exists.
  void Report();

  struct Stats {
    qv::Vec3 start{0.0f, 0.0f, 0.0f};
    qv::Vec3 position{0.0f, 0.0f, 0.0f};
    uint32_t dashes = 0;
    uint32_t speedLevel = kStartSpeedLevel;
    uint32_t padsConnected = 0;
    uint32_t padsDisconnected = 0;
  };
  const Stats& GetStats() const { return stats_; }
  // The direction of the last move on the ground plane (forward, +z, before any move).
  const qv::Vec3& GetHeading() const { return heading_; }

 private:
  struct ActionSet {
    qv::InputActionSet* set = nullptr;
    qv::InputAction* actions[kActionCount + 1] = {};  // by action key
  };
  bool MakeKeyboardSet();
  bool MakePadSet();
  // An action of `set` with its two bindings, each (control, gain); control unbound = skipped.
  bool Bind(ActionSet& set, Action action, int32_t control0, float gain0, int32_t control1, float gain1);
  float Value(Action action);
  void OnAction(uint32_t action, bool fromPad);
  // Both motors of the pad the pad set reads.
  void StopVibration();
  void OnDevice(uint32_t slot, bool connected);
  static void ActionCallback(uint32_t key, uint32_t userValue);
  static void DeviceCallback(uint32_t slot, bool connected, void* user);

  qv::IEngineInput* input_ = nullptr;
  qv::IEngineClient* engine_ = nullptr;
  qv::CEngineObject* player_ = nullptr;
  ActionSet keyboard_;
  ActionSet pad_;
  uint8_t padDevice_ = 255;  // the pad (0-3) the pad set reads
  qv::Vec3 heading_{0.0f, 0.0f, 1.0f};
  uint32_t vibrationFrames_ = 0;
  Stats stats_;
};

}  // namespace game
