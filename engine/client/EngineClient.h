// The engine client: the one object per process that owns the client side of the engine, starts
// its services in a fixed order, runs one client frame per main-loop turn and stops everything
// in a fixed order. The orders are the contract; tests pin them with recorded traces.
//
// Contract
// - The program entry constructs one CZTClient (it becomes the process's current client, which
//   "IEngineClient.Default" acts on), calls Init with the configuration files, Frame once per
//   main-loop turn while it answers 0, and Terminate (or destroys it) at shutdown.
// - Init answers 0 on success; 1 (physics, game timer), 27 (game archives), 28 (input), 29 (game
//   module file), 30 (client shell), or the client shell's own OnEngineInitialized answer. Codes
//   28, 29 and 30 are formatted into the client's error text and go through the start-up error
//   path (the shell, if any, is told; video is released; PostQuitWithError), so the player sees
//   their text at shutdown. A module that lacks a client export shows the missing-export text.
// - ReportError by category bit: kFrameErrorBit sets the pending reset (the next frame drops the
//   server connection) and answers 0; kStartupErrorBit is the start-up path and answers 1;
//   neither bit answers 0.
// - Services not built yet are the stand-ins of stubs/ (ClientServices.h); each is replaced when
//   its own code arrives.
// - The client's error text holds kClientErrorTextSize UTF-16 units, terminator included; every
//   copy into it is bounded.
// - Console variables: "Engine.Dev.MaxFPS", "Sound.Enable", "Report.FrameRate", "DeviceName"
//   (ClientVars.h). Command-line console commands: ConsoleArgs.h.
// - A change of the client's "Fullscreen" value (its text, or its appearing) after a video mode
//   was set resets the device at the start of the next frame (the renderer's reset reads the
//   value again), unless the game module released the video. A refused reset goes through the
//   start-up error path with its code.
// - The frame gives the renderer its time but never presents: the game module ends its frame with
//   the renderer's Present, which waits for the display's refresh when vsync is requested and so
//   paces the main loop; "Engine.Dev.MaxFPS" adds a lower limit of its own (0: none).
// - The local server (LocalServer.h, through services.localServer): StartLocalServer and
//   StartHostedServer refuse (false) when one exists or the service is missing, and answer false
//   when the server does not start (it is kept until DestroyLocalServer); otherwise the loopback
//   driver is opened on it and the hosted variant also hosts on UDP. When either fails the server
//   is destroyed again and the answer is false. Its frame runs inside each client frame; a
//   failing one shows the server's text (or "SERVERERROR") and drops the connection on the next
//   frame. Termination destroys it before the game module goes.
//
// Threads: main thread only, every operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientRuntime.h"
#include "engine/client/ClientServices.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/client/FrameLimiter.h"
#include "engine/client/GameModuleAccess.h"
#include "engine/client/LocalServer.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/core/timer/GameTimer.h"
#include "engine/core/timer/TimerList.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/renderer/VideoGlue.h"
#include "engine/server/EngineServer.h"

namespace qv {

class ICommandLineArgs;

inline constexpr uint32_t kFrameErrorBit = 0x2000000;
inline constexpr uint32_t kStartupErrorBit = 0x4000000;
inline constexpr uint32_t kErrorCategoryMask = 0xF9FFFFFF;
inline constexpr size_t kClientErrorTextSize = 301;
inline constexpr uint32_t kDefaultClientRate = 256000;
inline constexpr size_t kWorldNameMax = 259;

class CZTClient final : public IClientRuntime, private IVideoStateListener, private ILocalServerOwner {
 public:
  // Null gameModule: the client loads the real one (CGameModule). Null commandLine: the
  // registered "ICommandLineArgs.Default". No service is started here.
  explicit CZTClient(const ClientServices& services = DefaultClientServices(),
                     const ClientClock& clock = DefaultClientClock(), IClientGameModule* gameModule = nullptr,
                     const ICommandLineArgs* commandLine = nullptr);
  // Terminate() when Init ran and Terminate did not.
  ~CZTClient() override;
  CZTClient(const CZTClient&) = delete;
  CZTClient& operator=(const CZTClient&) = delete;

  // IClientRuntime
  int Init(const ConfigFileList& configFiles) override;
  int Frame() override;
  void Terminate() override;
  IClientShell* GetClientShell() override { return shell_; }
  bool IsQuitRequested() const override { return quitRequested_; }
  void DispatchKeyEvents() override;
  // What the UDP handshake runs while it waits: the window pump and the key events, and the
  // client shell's cancel answer.
  HandshakeHooks MakeHandshakeHooks();
  bool BlocksSystemKeys() const override { return blockSystemKeys_; }
  bool IsVideoReleasedByGame() const override { return videoReleasedByGame_; }
  void StopAllSounds(bool force) override { services_.sound->StopAll(force); }

  // The error path (see the contract); the answer is what the caller returns.
  int ReportError(uint32_t code);
  // Formats the code's text into the error text (0, or 1 with "<Unknown error>").
  int FormatError(int code, std::initializer_list<ErrorInsert> inserts);
  const std::string& GetErrorText() const { return errorText_; }
  // Drops the server connection.
  void Reset();
  bool IsResetPending() const { return pendingReset_; }

  // Runs the command line's "+" console commands as console lines.
  void RunConsoleArgs();

  // The settings read at start-up (defaults before).
  const DeviceSettings& GetDeviceSettings() const { return deviceSettings_; }
  CConsoleState& GetConsoleState() { return console_; }

  // IEngineClient operations.
  void RequestQuit() { quitRequested_ = true; }
  // The client's own quit request, or a quit message the window pump saw (services.quitSeen).
  bool IsQuitPending() const {
    return quitRequested_ || (services_.quitSeen != nullptr && services_.quitSeen());
  }
  void RequestQuitWithCode(int32_t code) {
    quitWithCodeRequested_ = true;
    quitCode_ = code;
  }

  // The local server and the connection (IEngineClient operations 112-116, 119, 120).
  // CreateLocalServer: 0; 1 when one exists or there is no local-server service; 49 when the
  // server does not start.
  int32_t CreateLocalServer(void* createData);
  bool StartLocalServer(void* createData);
  bool StartHostedServer(void* createData, uint16_t port, const char* bindAddress, uint32_t maxConnections);
  void DestroyLocalServer();
  bool HasLocalServer() const { return services_.localServer != nullptr && services_.localServer->Exists(); }
  CZTServer* GetLocalServer() const {
    return services_.localServer != nullptr ? services_.localServer->GetServer() : nullptr;
  }
  bool ConnectToLocalServer();
  // 8 without a local-server service (no UDP driver to ask), else the server link's answer.
  int32_t ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData);
  void Disconnect() { Reset(); }
  bool IsConnected() const { return services_.serverLink->IsConnected(); }

  // The world the server runs, as the client shell follows it (IEngineClient operations 142-144;
  // the shell enters on the server's world information and leaves on its signal). EnterWorld
  // gives the shell the server time and OnEnterWorld, keeps the name (at most kWorldNameMax
  // bytes) and answers true. ExitWorld tells the shell OnExitWorld when it was in a world, then
  // always empties the replication mirror (objects, worlds, bundles), updates the object
  // manager (the mirror's worlds go now), stops sounds (not forced) and purges unused models and
  // resources. The rate notice is sent only while in a world.
  bool EnterWorld(const char* worldName, double serverTime);
  void ExitWorld();
  bool IsInWorld() const { return inWorld_; }
  // The simulation made when the client entered its world; null outside a world.
  CPhysicsSimulation* GetPhysicsSimulation() const { return simulation_; }
  // Links a watcher into the object's link ring (1 for a null object or link). Registered as the
  // client side's object-link attacher while this is the current client.
  static int32_t AddObjectListener(CEngineObject* object, CObjectLink* link);
  const std::string& GetWorldName() const { return worldName_; }

  // The world behind the object operations (null when the world service has no objects).
  CClientWorld* GetClientWorld() const { return services_.world->AsClientWorld(); }

  // What the game module's net operations reach (IEngineClient 68, 117, 118, 129-131, 136, 137,
  // 145, 146). The engine's own server link, or null when the link service is another kind.
  CClientServerLink* GetServerLink() const {
    return services_.serverLink != nullptr ? services_.serverLink->AsClientServerLink() : nullptr;
  }
  // The content packages behind IEngineClient 138-141; null when the archive service has none.
  CClientContent* GetContentPackages() const {
    return services_.archives != nullptr ? services_.archives->GetContentPackages() : nullptr;
  }
  // The client's state flags word; bit 3 (kClientStateContentScanBlocked, 8) blocks content
  // scans. Nothing in this engine sets a bit of it yet, so the request object's content-scan
  // answer is false.
  uint32_t GetStateFlags() const { return stateFlags_; }
  // The rate asked of the server: the frame's rate notice (while in a world) carries it.
  uint32_t GetRate() const { return rate_; }
  void SetRate(uint32_t bitsPerSecond) { rate_ = bitsPerSecond; }
  void SetBlockSystemKeys(bool block) { blockSystemKeys_ = block; }
  // The client's game timer (null before Init and after termination).
  CEngineTimer* GetGameTimer() const { return gameTimerHandle_; }
  // The renderer the client drives (null without one).
  IRenderer* GetRenderer() const { return services_.renderer; }

  // Video for the game module (IEngineClient operations 124-127, ClientVideo.cpp).
  // SetVideoSettings: 73 without a renderer; 0 when the mode is set (the settings become the
  // current ones and the released-by-game mark is cleared); else the previous settings are set
  // again: 72, or 48 (kVideoRestoreFailed) when that fails too.
  int32_t SetVideoSettings(const DeviceSettings& settings);
  // Flag 1 minimises, 2 hides the game window; without flag 4 the video counts as released by
  // the game (the main loop then leaves it released). 73 without a renderer.
  int32_t ReleaseVideoForGame(uint32_t flags);
  // Device settings from the console values, then the video mode; a failure goes through the
  // start-up error path. The renderer's answer (73 without one).
  int32_t ApplyVideoSettings();

 private:
  void ReadDeviceSettings();
  // The "Fullscreen" text as the last video mode saw it; a change resets the device.
  void NoteVideoModeSet();
  void ApplyFullscreenSwitch();
  void MirrorSoundEnable();
  // IVideoStateListener
  void OnVideoReleased() override;
  void OnRenderingSuspended() override;
  void OnRenderingResumed() override;
  // ILocalServerOwner
  bool IsAppActive() const override { return appActive_; }
  uint32_t GetFrameStampMs() const override { return gameTimer_.GetLastUpdateMs(); }
  void OnServerFrameFailed(const std::string& serverErrorText) override;

  // The game module's server shells, for the local server.
  class ModuleServerShells final : public IServerShellSource {
   public:
    explicit ModuleServerShells(CZTClient& client) : client_(client) {}
    IServerShell* CreateServerShell(void* createData) override {
      return client_.module_->CreateServerShell(createData);
    }
    void DestroyServerShell() override { client_.module_->DestroyServerShell(); }

   private:
    CZTClient& client_;
  };

  ClientServices services_;
  ClientClock clock_;
  std::unique_ptr<CClientGameModule> ownModule_;
  IClientGameModule* module_;
  const ICommandLineArgs* commandLine_;

  CConsoleState console_;
  CTimerList timerList_;
  CGameTimer gameTimer_;
  CEngineTimer* gameTimerHandle_ = nullptr;
  IClientShell* shell_ = nullptr;
  DeviceSettings deviceSettings_;
  DriverSettings driverSettings_;
  ModuleServerShells serverShells_{*this};
  std::string errorText_;
  std::string worldName_;
  uint32_t stateFlags_ = 0;
  uint32_t rate_ = kDefaultClientRate;
  uint16_t lastRateCode_ = 0;
  int32_t quitCode_ = 0;
  bool initRan_ = false;
  bool terminated_ = false;
  bool appActive_ = false;
  bool inWorld_ = false;
  CPhysicsSimulation* simulation_ = nullptr;
  bool pendingReset_ = false;
  bool blockSystemKeys_ = false;
  bool videoReleasedByGame_ = false;
  bool videoModeSet_ = false;
  bool fullscreenValueSeen_ = false;  // whether "Fullscreen" existed at the last video mode
  std::string fullscreenText_;        // and its text then
  bool quitRequested_ = false;
  bool quitWithCodeRequested_ = false;
};

// The process's current client (set while one exists); null otherwise.
CZTClient* GetCurrentEngineClient();

}  // namespace qv
