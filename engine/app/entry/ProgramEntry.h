// The program entry: start-up, the main loop and the ordered shutdown of the executable, on the
// main thread. Everything after the window exists runs through the engine client (IClientRuntime).
//
// Contract
// - main() calls AppMain once with the command line and a factory of the engine client; its
//   result is the process exit code. Every function here is main-thread only.
// - AppMain: command line into "ICommandLineArgs.Default" ("Error processing command line." on
//   failure, then on); unless "RunningUnderToolControl" is given, the single-instance guard (a
//   second start raises the first instance's window and returns 0); the job threads; EngineMain;
//   the job threads stopped.
// - EngineMain: the main thread named "PrimaryEngine", IMemory's out-of-memory handler
//   (PostQuitWithError("Memory Allocation Failure")), AppState cleared, the tool-control numbers,
//   "workingdir", the client constructed, the window (320 x 200, hidden while the first
//   tool-control number is not 0; headless without a display), keyboard hook, accessibility keys
//   saved, session notifications, EngineInit, the window shown, SetAppRunning(true), the main loop,
//   the shutdown. The keyboard hook, COM and session notifications have no system counterpart:
//   they are steps without effect (their decisions live in the window layer).
// - Main loop turn: quit check (a quit message or the client's quit request asks the client
//   shell's CanQuit on every turn until it agrees), 5 ms sleep while suspended, one client frame
//   (non-zero ends the loop), lost device released and restored (failure: error 48 pending, quit),
//   PumpMessages, the single-instance guard's Poll.
// - Shutdown (also after a failed EngineInit): renderer Sync, session notifications off,
//   accessibility keys restored, hook removed, running cleared, client terminated and freed,
//   window destroyed, the pending error shown with the caption. The exit code is the quit
//   message's, made non-zero when an error is pending (ExitCodeForShutdown) or start-up failed.
// - A lost display (DisplayLoss.h) while the window exists: the same shutdown, run at once from
//   the window call that found it, with kDisplayLostErrorText pending (shown on stderr only),
//   then the job threads stopped and the process ended with std::exit and the exit code (1).
// - AppWndProc is the window procedure the pump calls; it acts only while running and a client
//   exists.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/app/entry/AppState.h"
#include "engine/app/entry/EntryVideo.h"
#include "engine/app/window/WindowMessage.h"
#include "engine/client/ClientRuntime.h"

namespace qv {

class CSingleInstanceGuard;

// Constructs the engine client (not initialised). Null ends start-up with an error.
using ClientFactory = std::function<std::unique_ptr<IClientRuntime>()>;

// The executable's engine client: defined beside main().
std::unique_ptr<IClientRuntime> CreateEngineClient();

inline constexpr char kEntryErrorCaption[] = "Error";
inline constexpr char kCommandLineErrorText[] = "Error processing command line.";
inline constexpr char kSystemModulesErrorText[] = "Unable to initialize system-dependent modules.";
inline constexpr char kGameResourcesErrorText[] =
    "Failed to initialize client - unable to load game resources.";
inline constexpr char kUnknownClientErrorText[] = "Failed to initialize client - unknown error.";
inline constexpr char kOutOfMemoryErrorText[] = "Memory Allocation Failure";
inline constexpr char kDisplayLostErrorText[] = "The connection to the display was lost.";
inline constexpr char kPrimaryThreadName[] = "PrimaryEngine";
// The client start-up result that means the game resources could not be loaded.
inline constexpr int kClientResultGameResources = 27;
inline constexpr int kVideoRestoreError = 48;
// Exit code when start-up failed without a pending error (a failed start is never success).
inline constexpr int kStartupFailureExitCode = 1;

struct EntryServices {
  ClientFactory createClient;
  // The renderer's video operations; null: no renderer (nothing to sync, release or restore).
  IEntryVideo* video = nullptr;
  // Resolves "settings.cfg" (or the "settingsconfig" value) to a full path through the file
  // manager's search paths; empty: the name is used as given.
  std::function<std::string(const std::string&)> resolveSettingsPath;
  // Named steps of start-up and shutdown, in order (tests, diagnostics); empty: none.
  std::function<void(const char* step)> trace;
  // Folder of the single-instance lock; null: the default runtime folder.
  const char* instanceFolder = nullptr;
  // Run without a display even when one exists.
  bool headless = false;
};

// Returns the process exit code. argv[0] is the program path.
int AppMain(int argc, const char* const* argv, const EntryServices& services);

// Window, initialisation, main loop and shutdown; the command line must be filled already.
// guard: the single-instance guard to poll each turn (null: none). Returns the exit code.
int EngineMain(const EntryServices& services, CSingleInstanceGuard* guard);

// The end of EngineMain's run: the shutdown, the window system stopped, the exit code.
int EndEngineMain(AppState& state);

// Applies "workingdir" and "userdirectory", builds the configuration files and initialises the
// client. True when the client started; shows its own message on failure.
bool EngineInit(AppState& state);

// The four configuration files from the command line's switches (see ConfigFileList).
ConfigFileList BuildConfigFileList(const EntryServices& services);

// The executable's EntryServices::resolveSettingsPath: the path of the name in the first folder
// mount of the file manager that holds it (none when an archive holding it comes first); the name
// as given when none does or the name is no game path. Engine initialisation runs before the
// client mounts anything, so at start-up this finds only what was mounted earlier.
std::string ResolveSettingsPathThroughFileMgr(const std::string& name);

// The window procedure of the game window.
void AppWndProc(const WindowMessage& message);

}  // namespace qv
