// What the program entry needs of the engine client: the client is constructed before the window
// exists, initialised by engine initialisation with the list of configuration files, run one
// frame per main-loop turn, and terminated at shutdown. CZTClient implements it; tests of the
// program entry give it a fake.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace qv {

class IClientShell;

// The configuration files engine initialisation hands the client, in the order they run
// ("projectconsole.cfg", "settings.cfg", "autoexec.cfg", then the optional additive one).
struct ConfigFileList {
  std::vector<std::string> files;
};

class IClientRuntime {
 public:
  virtual ~IClientRuntime() = default;

  // Runs the client's start-up steps in order; 0 on success, else the failing step's code
  // (27 game resources, 28 input, 29/30 game module, 1 other, or the shell's own answer).
  virtual int Init(const ConfigFileList& configFiles) = 0;
  // One client frame; a non-zero result ends the main loop.
  virtual int Frame() = 0;
  // The client's termination steps (client shell, game module, services in their order).
  virtual void Terminate() = 0;

  // Null before the game module's client shell exists and after termination.
  virtual IClientShell* GetClientShell() = 0;
  // Set by the game module through IEngineClient's quit request.
  virtual bool IsQuitRequested() const = 0;
  // Queued key events to the client shell's input handler (only while a shell exists).
  virtual void DispatchKeyEvents() = 0;
  // IEngineClient's SetBlockSystemKeys flag (keyboard hook, activation handling).
  virtual bool BlocksSystemKeys() const = 0;
  // The game module released the video device itself (IEngineClient ReleaseVideo without flag 4).
  virtual bool IsVideoReleasedByGame() const = 0;
  // Stops every sound (force: even those the game keeps while loading); the window is closing.
  virtual void StopAllSounds(bool force) = 0;
};

}  // namespace qv
