#include <SDL2/SDL_error.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/app/entry/EntryInternal.h"
#include "engine/app/entry/ProgramEntry.h"
#include "engine/app/errors/EngineErrors.h"
#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/instance/SingleInstance.h"
#include "engine/app/window/AppWindow.h"
#include "engine/core/console/ConsoleOutput.h"
#include "engine/core/job/JobSystem.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/thread/Thread.h"
#include "modules/memory/IMemory.h"

namespace qv {

namespace {

void OnOutOfMemory(void*) { PostQuitWithError(kOutOfMemoryErrorText); }

bool RendererWindowed(const AppState& state) { return state.video ? state.video->IsWindowed() : true; }

void RaiseWindow(void* context) { RaiseGameWindow(static_cast<AppState*>(context)->window); }

// One turn's quit check: true when the loop ends.
bool QuitAgreed(AppState& state) {
  if (!IsQuitSeen() && !state.client->IsQuitRequested()) return false;
  state.exitCode = GetQuitExitCode();
  // Without a client shell there is no one to refuse.
  IClientShell* shell = state.client->GetClientShell();
  if (shell && !shell->CanQuit()) return false;
  ClearQuitSeen();
  return true;
}

void CheckLostDevice(AppState& state) {
  if (!state.video || state.client->IsVideoReleasedByGame() || state.suspended) return;
  if (!state.video->IsDeviceLost()) return;
  state.video->ReleaseVideo();
  if (!state.video->RestoreVideo()) {
    std::string text;
    FormatEngineError(kVideoRestoreError, {}, text, 256);
    PostQuitWithError(text.c_str());
  }
}

void RunMainLoop(AppState& state, CSingleInstanceGuard* guard) {
  for (;;) {
    if (QuitAgreed(state)) break;
    if (state.suspended) SleepMs(5);
    if (state.client->Frame() != 0) break;
    CheckLostDevice(state);
    PumpMessages();
    if (guard) guard->Poll();
    if (state.consoleOutput) state.consoleOutput->ResetColour();
  }
}

// Errors after the display is gone go to stderr alone: there is nothing to show a box on, and
// where the display lives on (the program was cut off from it) a new box would wait for a click.
void PrintErrorOnly(std::string_view caption, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

// Xlib lets no call return once the display connection broke, so the loss cannot travel back to
// the main loop: the ordered shutdown runs here, inside the window call that found the connection
// gone, and the process ends with the run's exit code. Nothing of the interrupted turn runs again.
[[noreturn]] void EndAfterDisplayLost() {
  SetErrorMessageSink(&PrintErrorOnly);
  PostQuitWithError(kDisplayLostErrorText);
  const int exitCode = EndEngineMain(GetAppState());
  // What AppMain does after EngineMain returns.
  GetJobSystem().Stop();
  std::fflush(nullptr);
  std::exit(exitCode);
}

void Shutdown(AppState& state) {
  TraceEntryStep(state, "RendererSync");
  if (state.video) state.video->Sync();
  TraceEntryStep(state, "SessionNotificationsOff");
  TraceEntryStep(state, "AccessibilityKeysRestored");
  state.accessibility.Set(true, RendererWindowed(state));
  TraceEntryStep(state, "KeyboardHookRemoved");
  state.running = false;
  SetAppRunning(false);
  TraceEntryStep(state, "ClientTerminated");
  if (state.client) {
    state.client->Terminate();
    state.client.reset();
  }
  TraceEntryStep(state, "WindowDestroyed");
  DestroyGameWindow(state.window);
  state.window = nullptr;
  if (ShowFinalError(state.caption)) TraceEntryStep(state, "FinalErrorShown");
}

}  // namespace

int EngineMain(const EntryServices& services, CSingleInstanceGuard* guard) {
  SetThreadDebugName(kPrimaryThreadName);
  // Printed console text collects in this sink until the function returns.
  CConsoleOutput consoleOutput;
  consoleOutput.AttachToConsole();
  GetEngineMemory()->SetOutOfMemoryHandler(&OnOutOfMemory, nullptr);

  AppState& state = GetAppState();
  state = AppState{};
  state.consoleOutput = &consoleOutput;
  state.services = &services;
  state.video = services.video;
  TraceEntryStep(state, "EngineMain");

  const ToolControl tool = ParseToolControl(GetCommandLineValue("RunningUnderToolControl"));
  state.toolControl = tool.first;
  state.toolControl2 = tool.second;
  if (const char* folder = GetCommandLineValue("workingdir")) ApplyWorkingDirectory(folder);

  // COM has no counterpart here; its start cannot fail. The window system stands in its place:
  // without any video driver nothing of the engine can run.
  if (!InitWindowSystem(services.headless)) {
    ShowErrorMessage(kEntryErrorCaption, kSystemModulesErrorText);
    std::fprintf(stderr, "Video start failed: %s\n", SDL_GetError());
    GetEngineMemory()->SetOutOfMemoryHandler(nullptr, nullptr);
    state.consoleOutput = nullptr;
    return -1;
  }

  TraceEntryStep(state, "ClientConstructed");
  state.client = services.createClient ? services.createClient() : nullptr;
  state.active = true;
  const char* caption = GetCommandLineValue("caption");
  state.caption = caption ? caption : kDefaultWindowCaption;

  TraceEntryStep(state, "WindowCreated");
  GameWindowOptions options;
  options.caption = state.caption;
  options.toolControl = state.toolControl;
  state.window = CreateGameWindow(options);
  if (!state.window) std::fprintf(stderr, "Could not create the game window: %s\n", SDL_GetError());
  state.previousQuitHook = SetQuitRequestHook(&PostQuitMessage);
  SetWindowProcedure(&AppWndProc);
  state.guard = guard;
  if (guard) guard->SetRaiseHandler(&RaiseWindow, &state);
  SetDisplayLostHandler(&EndAfterDisplayLost);

  TraceEntryStep(state, "KeyboardHookInstalled");
  TraceEntryStep(state, "AccessibilityKeysSaved");
  state.accessibility.Save();
  TraceEntryStep(state, "SessionNotificationsOn");

  if (!state.client) {
    ShowErrorMessage(kEntryErrorCaption, kUnknownClientErrorText);
  } else if (EngineInit(state)) {
    state.started = true;
    state.running = true;
    SetAppRunning(true);
    TraceEntryStep(state, "WindowShown");
    ShowGameWindow(state.window);
    TraceEntryStep(state, "AccessibilityHotKeysOff");
    state.accessibility.Set(false, RendererWindowed(state));
    TraceEntryStep(state, "MainLoop");
    RunMainLoop(state, guard);
  }

  return EndEngineMain(state);
}

int EndEngineMain(AppState& state) {
  // A display lost from here on ends the process at once (DisplayLoss.h): the shutdown under way
  // cannot be started again.
  SetDisplayLostHandler(nullptr);
  Shutdown(state);
  if (state.guard) state.guard->SetRaiseHandler(nullptr, nullptr);
  SetWindowProcedure({});
  SetQuitRequestHook(state.previousQuitHook);
  ResetMessagePump();
  ShutdownWindowSystem();
  GetEngineMemory()->SetOutOfMemoryHandler(nullptr, nullptr);

  const int exitCode = ExitCodeForShutdown(state.exitCode);
  ClearPendingError();
  if (state.consoleOutput) {
    state.consoleOutput->DetachFromConsole();
    state.consoleOutput->Clear();
  }
  state.consoleOutput = nullptr;
  state.services = nullptr;
  state.video = nullptr;
  state.guard = nullptr;
  if (!state.started && exitCode == 0) return kStartupFailureExitCode;
  return exitCode;
}

}  // namespace qv
