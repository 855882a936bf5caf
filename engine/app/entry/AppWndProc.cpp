/*
 * Turns window messages into suspend and resume steps for the video device and into calls on the
 * client's input handler; key presses go to a queue instead. Two flags in the shared AppState
 * steer this: messages are dropped unless running is set and a client exists, and suspended keeps
 * a repeated activation or deactivation from doing its work twice. Losing the window ends in
 * Suspend, coming back in RestoreAfterSuspension, which leaves suspended for its callers to clear.
 */
#include <cstdio>
#include <string>

#include "engine/app/entry/EntryInternal.h"
#include "engine/app/entry/ProgramEntry.h"
#include "engine/app/errors/EngineErrors.h"
#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/window/AppWindow.h"

namespace qv {

namespace {

constexpr int32_t kWheelDeltaPerNotch = 120;

// The debugger's channel: the only place these notes go.
void DebugNote(const char* text) { std::fputs(text, stderr); }

// Without a video device the run counts as windowed.
bool RendererWindowed(const AppState& state) { return state.video ? state.video->IsWindowed() : true; }

// Null when the client has no shell or the shell has no handler, so callers test the result. The
// client itself must exist.
IClientInputHandler* InputHandler(AppState& state) {
  IClientShell* shell = state.client->GetClientShell();
  return shell ? shell->GetInputHandler() : nullptr;
}

InputPoint ToInputPoint(WindowPoint point) { return {point.x, point.y}; }

void OnActivated(AppState& state) {
  if (state.client->BlocksSystemKeys() || !state.suspended) return;
  if (!RestoreAfterSuspension(state)) return;  // still suspended; the quit is on its way
  if (IClientInputHandler* handler = InputHandler(state)) handler->OnActivate();
  // Clearing this ends the main loop's 5 ms sleep per turn and lets its lost-device check run
  // again.
  state.suspended = false;
}

void OnDeactivated(AppState& state, bool minimised) {
  if (state.suspended || state.client->BlocksSystemKeys()) return;
  // A plain loss of focus keeps a device that still passes its test; minimising releases it
  // regardless.
  const bool release = minimised || (state.video && !state.video->TestCooperativeLevel());
  Suspend(state, release);
}

void OnSessionChange(AppState& state, uint32_t reason) {
  if (reason == kSessionUnlock) {
    if (state.suspended && !state.client->BlocksSystemKeys()) {
      // A failed restore returns with suspended still set and the error pending.
      if (!RestoreAfterSuspension(state)) return;
      if (IClientInputHandler* handler = InputHandler(state)) handler->OnActivate();
    }
    state.suspended = false;
    return;
  }
  if (reason != kSessionConsoleDisconnect && reason != kSessionLogoff && reason != kSessionLock) return;
  if (state.client->BlocksSystemKeys() || state.suspended) return;
  // Unlike a deactivation, this releases the device without testing it first.
  Suspend(state, true);
}

}  // namespace

// Does not touch suspended: after a Restore message the activation that follows still finds it
// set, runs this again and then tells the input handler.
bool RestoreAfterSuspension(AppState& state) {
  state.active = true;
  state.accessibility.Set(false, RendererWindowed(state));
  if (state.client->IsVideoReleasedByGame()) return true;
  DebugNote("Restoring.. initializing renderer.\n");
  if (!state.video || state.video->RestoreVideo()) return true;
  std::string text;
  FormatEngineError(kVideoRestoreError, {}, text, 256);
  // The quit request carries code 0; the pending text is what makes the exit code 1 at shutdown.
  PostQuitWithError(text.c_str());
  return false;
}

void Suspend(AppState& state, bool releaseVideo) {
  // While this is set the main loop's lost-device check does nothing, so it cannot bring back the
  // device released below.
  state.suspended = true;
  if (releaseVideo) {
    DebugNote("Minimizing.. shutting down renderer.\n");
    if (state.video) state.video->ReleaseVideo();
    state.accessibility.Set(true, RendererWindowed(state));
  }
  if (IClientInputHandler* handler = InputHandler(state)) handler->OnDeactivate();
}

void AppWndProc(const WindowMessage& message) {
  AppState& state = GetAppState();
  // EngineMain sets running only after EngineInit succeeded, and Shutdown clears it before the
  // client is terminated, so messages from either phase stop here.
  if (!state.running || !state.client) return;

  switch (message.type) {
    case WindowMessageType::Activate:
      OnActivated(state);
      break;
    case WindowMessageType::Deactivate:
      OnDeactivated(state, IsGameWindowMinimised(state.window));
      break;
    case WindowMessageType::Minimise:
      OnDeactivated(state, true);
      break;
    case WindowMessageType::Restore:
      // The system's restore command: the device comes back before the activation arrives.
      if (!state.client->BlocksSystemKeys()) RestoreAfterSuspension(state);
      break;
    case WindowMessageType::KeyDown:
      GetKeyEventQueue().QueueKeyDown(message.wParam, message.lParam, message.modifiers);
      break;
    case WindowMessageType::KeyUp:
      GetKeyEventQueue().QueueKeyUp(message.wParam, message.lParam, message.modifiers);
      break;
    case WindowMessageType::Char:
      if (IClientInputHandler* handler = InputHandler(state)) {
        handler->OnChar(static_cast<char16_t>(message.wParam));
      }
      break;
    case WindowMessageType::InputLanguageChanged:
      if (IClientInputHandler* handler = InputHandler(state)) handler->OnInputLanguageChanged();
      break;
    case WindowMessageType::MouseMove:
      if (IClientInputHandler* handler = InputHandler(state)) {
        handler->OnMouseMove(ToInputPoint(message.point));
      }
      break;
    case WindowMessageType::MouseButtonDown:
      if (IClientInputHandler* handler = InputHandler(state)) {
        // Button messages pack the position into lParam, while moves and the wheel carry it in
        // point.
        handler->OnMouseButtonDown(message.wParam, ToInputPoint(UnpackPointParam(message.lParam)));
      }
      break;
    case WindowMessageType::MouseButtonUp:
      if (IClientInputHandler* handler = InputHandler(state)) {
        handler->OnMouseButtonUp(message.wParam, ToInputPoint(UnpackPointParam(message.lParam)));
      }
      break;
    case WindowMessageType::MouseWheel:
      if (IClientInputHandler* handler = InputHandler(state)) {
        // Converts the raw delta to notches: 240 / 120 passes 2.
        handler->OnMouseWheel(message.wheelDelta / kWheelDeltaPerNotch, ToInputPoint(message.point));
      }
      break;
    case WindowMessageType::MouseLeave:
      if (IClientInputHandler* handler = InputHandler(state)) handler->OnMouseLeave();
      break;
    case WindowMessageType::SessionLock:
    case WindowMessageType::SessionUnlock:
      // The reason in wParam decides what happens, not which of the two message types arrived.
      OnSessionChange(state, message.wParam);
      break;
    // Closing the window silences the game at once, before anyone is asked whether it may quit.
    case WindowMessageType::Close:
      state.client->StopAllSounds(true);
      break;
    // System keys never reach the key queues, double clicks are left alone, and quit never comes
    // here (the pump keeps it).
    case WindowMessageType::SysKeyDown:
    case WindowMessageType::SysKeyUp:
    case WindowMessageType::MouseButtonDoubleClick:
    case WindowMessageType::Quit:
      break;
  }
}

}  // namespace qv
