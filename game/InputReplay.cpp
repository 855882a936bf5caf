/*
 * Plays a parsed input script by pushing SDL key, mouse and wheel events and by driving a virtual
 * SDL joystick. Start takes the text from the console value or a file, and refuses it whole if
 * parsing or a key name fails. Frame then plays the due steps in order, while the pad's rumble
 * callback sets a flag that is sampled once a frame to count vibrations. Stop unplugs the pad
 * before it prints the totals.
 */
#include "game/InputReplay.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "engine/app/window/SdlKeyMapping.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

qv::CConsoleVarString g_replay("Game.Input.Replay", "",
                               "A scripted input sequence the game plays as if a player did: steps "
                               "'<frame> <command>' separated by ';' (game/README.md lists the commands)");
qv::CConsoleVarString g_replayFile("Game.Input.ReplayFile", "",
                                   "A file of the game files holding a scripted input sequence (one step a "
                                   "line), played when Game.Input.Replay is empty");

qv::TInterfaceHolder<qv::IFileMgr> g_files(qv::kFileMgrInterfaceName);

// Script files are small; a larger one is refused rather than read.
constexpr uint64_t kMaxScriptFileBytes = 64 * 1024;

constexpr uint32_t kGameColour = 0xffffffffu;
constexpr float kStickRange = 32767.0f;

// A step's control number goes to SDL unchanged, so these script enums must keep SDL's numbering;
// each line checks one value of its enum.
static_assert(static_cast<int>(ScriptPadAxis::kRightTrigger) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
static_assert(static_cast<int>(ScriptPadButton::kDpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(static_cast<int>(ScriptMouseButton::kRight) == SDL_BUTTON_RIGHT);

SDL_Keysym KeyOf(const std::string& name) {
  SDL_Keysym key{};
  // The modifier field stays zero, so a scripted shift held down does not mark the keys pushed
  // after it as shifted.
  key.sym = SDL_GetKeyFromName(name.c_str());
  key.scancode = SDL_GetScancodeFromKey(key.sym);
  return key;
}

// SDL turns any one-character name into a key code ("!", a letter with an accent), though no key
// of the keyboard sends it; such a key would reach the engine's key table as no key at all.
bool ReachesTheGame(const std::string& name) { return qv::SdlKeyToVirtualKey(KeyOf(name)) != 0; }

void PushKey(const SDL_Keysym& key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = SDL_GetTicks();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym = key;
  SDL_PushEvent(&event);
}

void PushMouseButton(uint8_t button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.timestamp = SDL_GetTicks();
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  SDL_PushEvent(&event);
}

void PushWheel(int32_t notches) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.timestamp = SDL_GetTicks();
  event.wheel.y = notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&event);
}

// SDL's stick Y points down; the script's points up like the game's.
int16_t AxisValue(const InputScriptStep& step) {
  const bool flipped = step.control == static_cast<uint8_t>(ScriptPadAxis::kLeftY) ||
                       step.control == static_cast<uint8_t>(ScriptPadAxis::kRightY);
  const float value = flipped ? -step.value : step.value;
  // Scaled to -32767..32767, within int16_t: a stick Y of 0.5 is flipped to -0.5 and becomes
  // -16384, as lround rounds halves away from zero.
  return static_cast<int16_t>(std::lround(value * kStickRange));
}

// The text of a script file from the game files; false (and a report line) when it cannot be had.
bool ReadScriptFile(const char* name, std::string* text) {
  // The file manager refuses names that leave the game's folders (a "..", a drive, a network path).
  qv::IStreamIn* stream = g_files ? g_files->OpenFile(name) : nullptr;
  if (stream == nullptr) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: input replay file %s is not in the game files\n", name);
    return false;
  }
  const uint64_t size = stream->Size();
  // The size is checked before the buffer is grown, so an oversized file costs no memory.
  bool ok = size <= kMaxScriptFileBytes;
  if (ok) {
    text->resize(static_cast<size_t>(size));
    // A result of 0 from Read counts as success; an empty file is not read and gives an empty
    // script.
    ok = size == 0 || stream->Read(text->data(), text->size()) == 0;
  }
  stream->Release();
  if (!ok) {
    qv::GetConsoleRepository().Print(kGameColour, 0,
                                     "Game: input replay file %s refused: unreadable or over 64 KB\n", name);
  }
  return ok;
}

}  // namespace

void CInputReplay::Start() {
  if (started_) return;
  std::string text = g_replay.Get() != nullptr ? g_replay.Get() : "";
  if (text.empty()) {
    const char* file = g_replayFile.Get();
    // With no script at all the replay stays unstarted and silent; a file that cannot be read has
    // already been reported.
    if (file == nullptr || file[0] == '\0' || !ReadScriptFile(file, &text)) return;
  }
  std::string error;
  if (!ParseInputScript(text, &steps_, &error)) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: input replay refused, %s\n", error.c_str());
    return;
  }
  // Key names are checked before anything plays, so a faulty script plays nothing.
  for (const InputScriptStep& step : steps_) {
    if (step.command == InputScriptCommand::kKey && !ReachesTheGame(step.key)) {
      qv::GetConsoleRepository().Print(kGameColour, 0, "Game: input replay refused, unknown key \"%s\"\n",
                                       step.key.c_str());
      steps_.clear();
      return;
    }
  }
  started_ = true;
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: input replay of %u steps\n", StepCount());
}

void CInputReplay::Frame(uint64_t frame) {
  if (!started_) return;
  CountRumble();
  // The parser keeps frames from going down, so the first step not yet due ends the loop. With
  // steps at 10, 10 and 12, frame 11 plays the first two, in script order, and a skipped frame
  // number loses nothing.
  while (next_ < steps_.size() && steps_[next_].frame <= frame) {
    // A step is passed even when it changes nothing: it is not tried again, only left out of the
    // played count.
    if (Play(steps_[next_++])) ++played_;
  }
}

bool CInputReplay::Play(const InputScriptStep& step) {
  switch (step.command) {
    case InputScriptCommand::kKey:
      PushKey(KeyOf(step.key), step.down);
      return true;
    case InputScriptCommand::kMouseButton:
      PushMouseButton(step.control, step.down);
      return true;
    case InputScriptCommand::kWheel:
      PushWheel(step.notches);
      return true;
    case InputScriptCommand::kPadPlug:
      return PlugPad();
    case InputScriptCommand::kPadUnplug:
      return UnplugPad();
    case InputScriptCommand::kPadAxis:
      if (pad_ == nullptr) return false;
      SDL_JoystickSetVirtualAxis(pad_, step.control, AxisValue(step));
      return true;
    case InputScriptCommand::kPadButton:
      if (pad_ == nullptr) return false;
      SDL_JoystickSetVirtualButton(pad_, step.control, step.down ? 1 : 0);
      return true;
  }
  return false;
}

bool CInputReplay::PlugPad() {
  if (pad_ != nullptr) return false;
  // Started with the first plug and kept for later ones, so Release has exactly one start to
  // balance.
  if (!joystickSystem_) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      qv::GetConsoleRepository().Print(kGameColour, 0, "Game: input replay has no virtual pad: %s\n",
                                       SDL_GetError());
      return false;
    }
    joystickSystem_ = true;
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "replay pad";
  // SDL hands this pointer back to the callback, so the replay must outlive the attached pad; the
  // destructor unplugs it.
  desc.userdata = this;
  desc.Rumble = [](void* user, Uint16 low, Uint16 high) {
    static_cast<CInputReplay*>(user)->OnRumble(low != 0 || high != 0);
    return 0;
  };
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: input replay has no virtual pad: %s\n",
                                     SDL_GetError());
    return false;
  }
  // The device index can shift as joysticks come and go, so the instance id is kept to find the
  // pad again.
  padId_ = SDL_JoystickGetDeviceInstanceID(index);
  pad_ = SDL_JoystickOpen(index);
  if (pad_ != nullptr) return true;
  // The pad is attached but could not be opened: UnplugPad detaches it by its id.
  UnplugPad();
  return false;
}

void CInputReplay::OnRumble(bool on) { rumbling_ = on; }

// Counts quiet-to-rumbling changes between samples: off, on, on, off, on gives 2. A vibration that
// starts and ends between two samples is not seen.
void CInputReplay::CountRumble() {
  if (rumbling_ && !rumblingSeen_) ++rumbles_;
  rumblingSeen_ = rumbling_;
}

bool CInputReplay::UnplugPad() {
  const bool plugged = pad_ != nullptr;
  if (plugged) SDL_JoystickClose(pad_);
  pad_ = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == padId_) SDL_JoystickDetachVirtual(i);
  }
  padId_ = -1;
  // A pad pulled out while it vibrates stops; the next one starts quiet.
  rumbling_ = false;
  return plugged;
}

void CInputReplay::Release() {
  // The pad goes first, while the joystick subsystem is still up.
  if (padId_ >= 0) UnplugPad();
  if (joystickSystem_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  joystickSystem_ = false;
}

void CInputReplay::Stop() {
  // Sampled before Release, because unplugging clears the rumbling flag and a vibration begun
  // since the last frame would be missed.
  if (started_) CountRumble();
  Release();
  if (!started_) return;
  started_ = false;
  qv::GetConsoleRepository().Print(kGameColour, 0,
                                   "Game: input replay played %u/%u steps, pad vibrations %u\n", played_,
                                   StepCount(), rumbles_);
}

}  // namespace game
