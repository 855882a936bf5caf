/*
 * Reads up to four SDL game controllers and turns them into PadState snapshots. Refresh starts
 * SDL's controller subsystem on its first call, then closes detached pads and opens new ones into
 * the first free place, which a pad keeps while it stays attached. GetState compares each reading
 * with the place's last one and raises the packet number only when something differs, and
 * CPadDevice relies on that number to detect new input. Refresh has to run before GetState in a
 * frame, since it also updates the values SDL returns.
 */
#include "engine/input/devices/SdlPadSource.h"

#include <SDL2/SDL.h>

namespace qv {
namespace {

struct ButtonBit {
  SDL_GameControllerButton button;
  uint16_t mask;
};

constexpr ButtonBit kButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
};

int16_t Axis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  return SDL_GameControllerGetAxis(controller, axis);
}

// SDL's Y axes grow downward, so the sign is flipped. The negation is done in 32 bits because
// -32768 becomes 32768, which does not fit int16_t and is cut to 32767.
int16_t UpAxis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  const int32_t up = -static_cast<int32_t>(Axis(controller, axis));
  return static_cast<int16_t>(up > 32767 ? 32767 : up);
}

// SDL reports triggers as 0..32767; dropping seven bits gives 0..255, so 32767 becomes 255 and
// 16384 becomes 128. Values of 0 or less read as released.
uint8_t Trigger(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  const int32_t value = Axis(controller, axis);
  return static_cast<uint8_t>(value <= 0 ? 0 : value >> 7);
}

}  // namespace

// The packet number stays 0 here; GetState fills it in from the pad's place.
PadState PadStateFromController(SDL_GameController* controller) {
  PadState state;
  for (const ButtonBit& bit : kButtonBits) {
    if (SDL_GameControllerGetButton(controller, bit.button) != 0) state.buttons |= bit.mask;
  }
  state.leftTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  state.rightTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  state.leftX = Axis(controller, SDL_CONTROLLER_AXIS_LEFTX);
  state.leftY = UpAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
  state.rightX = Axis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
  state.rightY = UpAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY);
  return state;
}

SdlPadSource::~SdlPadSource() {
  for (Place& place : places_) {
    if (place.controller != nullptr) SDL_GameControllerClose(place.controller);
  }
  // Runs after the controllers are closed, and only if Refresh started the subsystem, so that
  // SDL's count of starts and quits stays balanced.
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Compares instance ids because they stay with a pad while it is attached, whereas SDL's device
// indexes shift as pads come and go.
bool SdlPadSource::Holds(SDL_JoystickID id) const {
  for (const Place& place : places_) {
    if (place.controller != nullptr && place.id == id) return true;
  }
  return false;
}

void SdlPadSource::Refresh() {
  if (!started_) {
    if (failed_) return;
    // Pads are read whether or not the game window has the focus, as the window's keys are;
    // SDL would otherwise drop their input while no window of the process is focused.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      failed_ = true;  // no pads this run; keyboard and mouse still work
      return;
    }
    started_ = true;
  }
  SDL_GameControllerUpdate();
  // Removals first, so a pad plugged in during the same frame may take the freed place.
  for (Place& place : places_) {
    if (place.controller != nullptr && !SDL_GameControllerGetAttached(place.controller)) {
      SDL_GameControllerClose(place.controller);
      place.controller = nullptr;
      place.id = -1;
    }
  }
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (!SDL_IsGameController(index)) continue;
    // A negative id means SDL could not identify the device, and a held id belongs to a pad that
    // is already open; opening it again would fill a second place with the same pad.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0 || Holds(id)) continue;
    Place* free = nullptr;
    for (Place& place : places_) {
      if (place.controller == nullptr) {
        free = &place;
        break;
      }
    }
    // With all places taken, further pads wait; every Refresh scans again, so one of them gets in
    // once a place is freed.
    if (free == nullptr) break;
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (controller == nullptr) continue;
    free->controller = controller;
    free->id = id;
    // Makes the first GetState raise the packet number even if the new pad reads the same as the
    // place's last state. Without it CPadDevice could miss that state after a reconnection.
    free->fresh = true;
  }
}

bool SdlPadSource::GetState(uint32_t pad, PadState* state) {
  if (pad >= kPadCount || places_[pad].controller == nullptr) return false;
  Place& place = places_[pad];
  const PadState now = PadStateFromController(place.controller);
  // The number carries on across pads in the same place: if one leaves at packet 5, the next pad's
  // first state is packet 6.
  if (place.fresh || !now.SameInput(place.last)) {
    place.fresh = false;
    place.last = now;
    // 0 is the packet number of a pad that never answered, so the count skips it.
    if (++place.packet == 0) place.packet = 1;
  }
  *state = place.last;
  state->packet = place.packet;
  return true;
}

void SdlPadSource::SetVibration(uint32_t pad, uint16_t left, uint16_t right) {
  if (pad >= kPadCount || places_[pad].controller == nullptr) return;
  // Each call replaces the rumble before it and lasts only the given time, so a steady level
  // depends on PollPads sending it every frame, and the motors stop by themselves once polling
  // ends.
  SDL_GameControllerRumble(places_[pad].controller, left, right, kPadVibrationMilliseconds);
}

}  // namespace qv
