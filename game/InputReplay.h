// Replays a scripted input sequence (InputScript.h) as if a player pressed keys, clicked, turned
// the wheel and used a game pad: keys and mouse become SDL events in the window's queue, so they
// take the engine's whole input path (message pump, input hook, devices, action sets), and the pad
// is an SDL virtual game controller that the engine finds like a plugged-in one. Headless runs use
// it to play the sample game without a player.
//
// Console value (a "+" value of the command line): "Game.Input.Replay" <script>; empty (the
// default) replays nothing.
//
// Report line: "Game: input replay played S/T steps, pad vibrations V" (V counts the times the
// virtual pad started to vibrate). Steps that change nothing are not played: a pad step while no
// pad is plugged in (an unplug among them), and a plug while one is.
//
// Threads: main thread only (the client shell's); SDL's video is up (the engine's window).
#pragma once

#include <SDL2/SDL_joystick.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/InputScript.h"

namespace game {

class CInputReplay {
 public:
  CInputReplay() = default;
  ~CInputReplay() { Release(); }
  CInputReplay(const CInputReplay&) = delete;
  CInputReplay& operator=(const CInputReplay&) = delete;

  // Reads the console value; a faulty script is reported and nothing of it is played.
  void Start();
  // Plays every step due at or before this client frame.
  void Frame(uint64_t frame);
  // Unplugs the virtual pad and prints the report line (when a script was loaded).
  void Stop();

  uint32_t StepsPlayed() const { return played_; }
  uint32_t StepCount() const { return static_cast<uint32_t>(steps_.size()); }

 private:
  // False when the step changed nothing.
  bool Play(const InputScriptStep& step);
  // Unplugs the virtual pad and ends SDL's joystick subsystem when this replay started it.
  void Release();
  bool PlugPad();
  bool UnplugPad();
  // SDL's rumble callback of the virtual pad.
  void OnRumble(bool on);
  // Counts a vibration when the pad is found rumbling at a frame after a frame it was quiet.
  void CountRumble();

  std::vector<InputScriptStep> steps_;
  size_t next_ = 0;
  uint32_t played_ = 0;
  bool started_ = false;
  bool joystickSystem_ = false;  // this replay started SDL's joystick subsystem
  SDL_Joystick* pad_ = nullptr;
  SDL_JoystickID padId_ = -1;
  // Times the pad started to vibrate, as seen once a frame: the engine renews a vibration each
  // frame for a short while, so a frame slower than that lets the pad stop and start again
  // between two frames, which is still one vibration of the game's.
  uint32_t rumbles_ = 0;
  bool rumbling_ = false;       // as the pad was last told
  bool rumblingSeen_ = false;  // as the last frame found it
};

}  // namespace game
