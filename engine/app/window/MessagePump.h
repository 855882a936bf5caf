// The main thread's message pump: SDL events become engine window messages, and each message goes
// first to the input hook (when one is installed) and then to the window procedure.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/app/window/WindowMessage.h"

namespace qv {

using WindowProcedure = std::function<void(const WindowMessage&)>;

// Main thread. Either may be replaced or cleared (empty function) at any time, even from inside a
// handler; a message already being delivered keeps the handler it started with.
void SetWindowProcedure(WindowProcedure procedure);  // the program entry's
void SetInputHook(WindowProcedure hook);             // the input layer's; none by default

// Drains the event queue once: every message is delivered until the queue is empty, or until a
// Quit or Close message, which sets the quit flag and the exit code (its wParam) and ends this
// pump (later messages wait for the next pump); a Close is delivered first, a Quit never is. True when a quit ended
// it. Main thread; a handler may pump again (nested), and messages keep their order across the
// nesting.
bool PumpMessages();

// The quit flag and exit code the pump records. Main thread.
bool IsQuitSeen();
int GetQuitExitCode();
void ClearQuitSeen();

// Queues a Quit message with exitCode (the engine's way to end the main loop). Main thread.
void PostQuitMessage(int exitCode);

// Queues a close request for the game window, as the system sends when the user closes it: the pump
// that reads it ends with the quit flag set (exit code 0). Main thread; video initialised.
void PostCloseRequest();

// Queues a session change (kSessionConsoleDisconnect, kSessionLogoff, kSessionLock,
// kSessionUnlock): the system gives no such events here, so a session watcher or a test posts
// them. Main thread.
void PostSessionChange(uint32_t reason);

// Drops messages translated but not yet delivered, and clears the quit flag. For tests and for
// the program entry between two runs on one thread. Main thread, not from inside a handler.
void ResetMessagePump();

}  // namespace qv
