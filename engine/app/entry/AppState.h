// The program entry's one process-wide record, never destroyed (the shutdown ends what it holds).
// EngineMain clears it as a whole when it starts.
#pragma once

#include <memory>

#include "engine/app/errors/EngineErrors.h"
#include "engine/app/window/AccessibilityKeys.h"
#include "engine/app/window/GameWindow.h"
#include "engine/client/ClientRuntime.h"

namespace qv {

class CSingleInstanceGuard;
class IEntryVideo;
struct EntryServices;

class CConsoleOutput;

struct AppState {
  // The console output sink of EngineMain: printed console text collects here while it runs.
  CConsoleOutput* consoleOutput = nullptr;
  // Set after EngineInit succeeded, cleared at shutdown: the window procedure handles messages
  // only while it is set.
  bool running = false;
  // Set before the window exists and on every restore, never cleared.
  bool active = false;
  // The device was released because the window went to the background (deactivated, minimised,
  // session locked or disconnected).
  bool suspended = false;
  WindowHandle window = nullptr;
  const char* caption = kDefaultWindowCaption;  // the "caption" value or "Quorvane"
  int exitCode = 0;                             // the quit message's code
  int toolControl = 0;                          // the two "RunningUnderToolControl" numbers
  int toolControl2 = 0;
  // EngineInit succeeded.
  bool started = false;
  // What EngineMain set up and the end of the run takes down again (EndEngineMain): the guard it
  // polls and the quit hook it replaced.
  CSingleInstanceGuard* guard = nullptr;
  QuitRequestHook previousQuitHook = nullptr;

  std::unique_ptr<IClientRuntime> client;
  IEntryVideo* video = nullptr;  // null: no renderer
  const EntryServices* services = nullptr;
  AccessibilityKeyGuard accessibility;
};

// Main thread only.
AppState& GetAppState();

}  // namespace qv
