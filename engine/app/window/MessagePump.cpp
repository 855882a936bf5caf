#include "engine/app/window/MessagePump.h"

#include <SDL2/SDL.h>

#include <memory>

#include "engine/app/window/EventTranslator.h"
#include "engine/app/window/GameWindow.h"

namespace qv {
namespace {

// Messages of one SDL event wait here until delivered, so a nested pump delivers the rest of them
// before it reads the next event. Refilled only when empty: one event's messages at most.
struct PendingMessages {
  WindowMessage messages[kMaxMessagesPerEvent];
  size_t head = 0;
  size_t count = 0;
};

struct PumpState {
  PendingMessages pending;
  SdlEventTranslator translator;
  std::shared_ptr<const WindowProcedure> procedure;
  std::shared_ptr<const WindowProcedure> hook;
  bool quitSeen = false;
  int exitCode = 0;
};

PumpState& State() {
  // Never destroyed: static objects built before the pump's first use (the input layer's device
  // manager) take their hook out while the program exits, after a local static would be gone.
  static PumpState& state = *new PumpState;
  return state;
}

std::shared_ptr<const WindowProcedure> Wrap(WindowProcedure function) {
  if (!function) return nullptr;
  return std::make_shared<const WindowProcedure>(std::move(function));
}

void Deliver(const WindowMessage& message) {
  PumpState& state = State();
  // SDL keeps the screen saver off; it may run while the game is minimised.
  if (message.type == WindowMessageType::Minimise) SDL_EnableScreenSaver();
  if (message.type == WindowMessageType::Restore) SDL_DisableScreenSaver();
  // Held by copy: a handler may replace either one while it runs.
  if (const auto hook = state.hook) (*hook)(message);
  if (const auto procedure = state.procedure) (*procedure)(message);
}

void PushUserEvent(uint32_t type, int code) {
  if (type == 0) return;
  SDL_Event event{};
  event.type = type;
  event.user.code = code;
  SDL_PushEvent(&event);
}

}  // namespace

void SetWindowProcedure(WindowProcedure procedure) { State().procedure = Wrap(std::move(procedure)); }
void SetInputHook(WindowProcedure hook) { State().hook = Wrap(std::move(hook)); }

bool PumpMessages() {
  PumpState& state = State();
  // Registering first lets the translator recognise the engine's own events.
  EngineQuitEventType();
  SessionChangeEventType();
  // Read the system's events once, then take queued events until none is left: what a handler
  // posts is delivered in this same pump. (SDL_PollEvent would stop at an end-of-cycle marker that
  // a pump ended early by a quit leaves behind, holding later events back one pump.)
  SDL_PumpEvents();
  for (;;) {
    PendingMessages& pending = state.pending;
    if (pending.count == 0) {
      SDL_Event event;
      if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
      if (event.type == SDL_POLLSENTINEL) continue;
      pending.head = 0;
      pending.count = state.translator.Translate(event, pending.messages);
      continue;
    }
    const WindowMessage message = pending.messages[pending.head];
    ++pending.head;
    --pending.count;
    if (message.type == WindowMessageType::Quit || message.type == WindowMessageType::Close) {
      // A close request is the user's: the window procedure hears it (to silence the game at
      // once) before it ends the pump like a quit.
      if (message.type == WindowMessageType::Close) Deliver(message);
      state.quitSeen = true;
      state.exitCode = static_cast<int>(message.wParam);
      return true;
    }
    Deliver(message);
  }
}

bool IsQuitSeen() { return State().quitSeen; }
int GetQuitExitCode() { return State().exitCode; }
void ClearQuitSeen() { State().quitSeen = false; }

void PostQuitMessage(int exitCode) { PushUserEvent(EngineQuitEventType(), exitCode); }
void PostCloseRequest() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  if (WindowHandle window = GetMainGameWindow())
    event.window.windowID = SDL_GetWindowID(GetSdlWindow(window));
  SDL_PushEvent(&event);
}

void PostSessionChange(uint32_t reason) { PushUserEvent(SessionChangeEventType(), static_cast<int>(reason)); }

void ResetMessagePump() {
  PumpState& state = State();
  state.pending = {};
  state.translator = {};
  state.quitSeen = false;
  state.exitCode = 0;
}

}  // namespace qv
