// The game window and its messages over SDL2: what the program entry uses to open the window,
// pump its events and turn keys into the client frame's key events.
//
// Contract
// - Everything here is main-thread only (the pure decision and table functions excepted, which
//   any thread may call). SDL video is initialised (InitWindowSystem), its window created and its
//   events pumped on the main thread; events are translated inside PumpMessages, never in an SDL
//   event filter, which may run on whichever thread pushed the event.
// - Order of use: InitWindowSystem -> CreateGameWindow -> SetWindowProcedure (and later the input
//   layer's SetInputHook) -> ShowGameWindow -> PumpMessages once per main-loop turn ->
//   DestroyGameWindow -> ShutdownWindowSystem.
// - PumpMessages delivers each message to the input hook, then to the window procedure. Quit and
//   Close are never delivered: they set the quit flag and exit code and end the pump. A handler
//   may pump again; the nested pump keeps message order.
// - The window procedure queues KeyDown / KeyUp in GetKeyEventQueue(); the client frame empties it
//   with KeyEventQueue::Dispatch. SysKeyDown / SysKeyUp are not queued: Alt combinations and F10
//   never reach the key handlers. Double clicks come as MouseButtonDoubleClick, which the window
//   procedure leaves alone.
// - A display connection that breaks (the X server ends, or cuts the program off) never returns
//   to the caller: DisplayLoss.h hands it to the program's display-lost handler.
// - Headless runs (asked for, or no display) use SDL's offscreen or dummy driver: the window and
//   its events exist, nothing is shown.
// - The low-level keyboard hook and the accessibility hot keys have no counterpart here: their
//   decisions are kept as functions (KeyboardHook.h, AccessibilityKeys.h) and the system calls
//   do nothing.
#pragma once

#include "engine/app/window/AccessibilityKeys.h"
#include "engine/app/window/DisplayLoss.h"
#include "engine/app/window/EngineKeyTable.h"
#include "engine/app/window/EventTranslator.h"
#include "engine/app/window/GameWindow.h"
#include "engine/app/window/KeyEventQueue.h"
#include "engine/app/window/KeyboardHook.h"
#include "engine/app/window/MessagePump.h"
#include "engine/app/window/ModifierState.h"
#include "engine/app/window/SdlKeyMapping.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/app/window/WindowMessage.h"
