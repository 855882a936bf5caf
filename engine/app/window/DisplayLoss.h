// The loss of the display. With SDL's X11 driver, Xlib calls its I/O error handler when the
// connection to the X server breaks (the server ended, or it cut this client off), and that
// handler must not return; its protocol error handler, when a request fails (as every request on
// the game window does once it was destroyed from outside). Xlib's own handlers end the process
// with exit(), which runs the static destructors while every subsystem still runs. The window
// system installs its own instead (InitWindowSystem, when the X11 driver started, replacing SDL's):
// both hand the loss to the program's display-lost handler, which shuts down in order and ends
// the process itself. A protocol error is printed on stderr first.
//
// Contract
// - SetDisplayLostHandler: main thread. The handler runs on the main thread, from inside the
//   window call that found the connection gone (most often the event pump), and must not return.
// - OnDisplayLost: what the Xlib handler does; tests call it to act out a loss. On the main thread
//   with a handler set it runs the handler; should the handler return, or without a handler, or
//   on any other thread (nothing orderly can run there, since the main thread may be inside Xlib),
//   it prints the loss on stderr and ends the process at once with kDisplayLostExitCode, running
//   no static destructors. A loss found again while the handler runs ends the same way.
// - After a loss the window system makes no more display calls (each would wait forever for a
//   reply): DestroyGameWindow frees only its own record, ShutdownWindowSystem leaves SDL as it is.
#pragma once

namespace qv {

inline constexpr int kDisplayLostExitCode = 1;

// Must end the process (std::exit with the run's exit code).
using DisplayLostHandler = void (*)();

// Null: none. Returns the previous handler.
DisplayLostHandler SetDisplayLostHandler(DisplayLostHandler handler);

// True once a loss was reported in this process.
bool IsDisplayLost();

[[noreturn]] void OnDisplayLost();

// Installs the Xlib I/O error handler when the started video driver is X11, and takes the
// calling thread as the main thread; RemoveDisplayWatch puts the previous handler back. The
// window system calls both.
void WatchDisplay();
void RemoveDisplayWatch();

}  // namespace qv
