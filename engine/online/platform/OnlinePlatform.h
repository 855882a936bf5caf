// OnlinePlatform: the one door through which an online provider reaches an online service (the
// service client of the machine, a local service for tests, or none). A provider holds one and
// reaches everything through it: the core calls below, the callback pump, and the sub-interfaces
// User(), Friends(), Utils(), Apps(), UserStats(), Matchmaking(), ServerBrowser(), Networking(),
// RemoteStorage() and GameServer().
//
// Contract
// - Init starts the connection to the service (false: none; call Shutdown then). Shutdown ends it
//   and is harmless when nothing was started. IsRunning: the service itself runs on this machine.
//   IsClientPresent: this process is connected to it (Init succeeded and Shutdown has not run).
// - An accessor answers its sub-interface, or null while that interface is not available (before
//   Init, after Shutdown, or never on a platform without it). GameServer() is null until
//   InitGameServer succeeds and after ShutdownGameServer. A sub-interface stays valid until
//   Shutdown (GameServer(): ShutdownGameServer).
// - Notifications and asynchronous results reach registered PlatformCallback and
//   PlatformCallResult objects (PlatformCallbacks.h) only inside RunCallbacks, on the thread that
//   calls it (the pumping thread). A call result's registration ends before its handler runs.
//   CreateLobby yields only kLobbyCreated on its handle and JoinLobby only kLobbyEntered.
// - Peer-to-peer packets that do not fit the reader's buffer are consumed and dropped, never left
//   to block their channel; packets to one's own id loop back (PlatformNetworking.h).
// - A platform binds no real socket and no fixed port: servers and peers are known by id and by
//   (address, game port).
// - Identifiers are OnlineId; narrow texts are UTF-8; texts are copied into caller buffers, cut to
//   their capacity and terminated. The numbers of results and notifications are PlatformCodes.h.
//
// Threads: every call may come from any thread (direct operations call from game threads while
// the worker pumps); the layer is thread-safe. Handlers run only on the pumping thread.
#pragma once

#include <cstdint>

#include "engine/online/platform/PlatformCallbacks.h"
#include "engine/online/platform/PlatformCodes.h"
#include "engine/online/platform/PlatformFriends.h"
#include "engine/online/platform/PlatformGameServer.h"
#include "engine/online/platform/PlatformMatchmaking.h"
#include "engine/online/platform/PlatformNetworking.h"
#include "engine/online/platform/PlatformRemoteStorage.h"
#include "engine/online/platform/PlatformServerBrowser.h"
#include "engine/online/platform/PlatformUser.h"
#include "engine/online/platform/PlatformUserStats.h"
#include "engine/online/platform/PlatformUtils.h"

namespace qv {

// The ports and mode a game server is announced with.
struct GameServerParams {
  uint32_t ip = 0;  // IPv4, host order; 0: any
  uint16_t serverPort = 8766;
  uint16_t gamePort = 0;
  uint16_t queryPort = 27016;
  GameServerMode mode = GameServerMode::kAuthenticationAndSecure;
  const char* version = "1.0.0.0";
};

class OnlinePlatform {
 public:
  virtual ~OnlinePlatform() = default;

  // ---- Core and pump ----
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual void RunCallbacks() = 0;
  virtual bool IsRunning() = 0;
  virtual bool IsClientPresent() = 0;

  virtual void RegisterCallback(PlatformCallback* callback) = 0;
  virtual void UnregisterCallback(PlatformCallback* callback) = 0;
  virtual void RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) = 0;
  virtual void UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) = 0;

  // ---- Game server ----
  virtual bool InitGameServer(const GameServerParams& params) = 0;
  virtual void ShutdownGameServer() = 0;

  // ---- Sub-interfaces (null when not available) ----
  virtual PlatformUser* User() = 0;
  virtual PlatformFriends* Friends() = 0;
  virtual PlatformUtils* Utils() = 0;
  virtual PlatformApps* Apps() = 0;
  virtual PlatformUserStats* UserStats() = 0;
  virtual PlatformMatchmaking* Matchmaking() = 0;
  virtual PlatformServerBrowser* ServerBrowser() = 0;
  virtual PlatformNetworking* Networking() = 0;
  virtual PlatformRemoteStorage* RemoteStorage() = 0;
  virtual PlatformGameServer* GameServer() = 0;
};

// A notification receiver that calls `(owner->*handler)(result)` for structures of type Result.
// Registered while it lives between Register and Unregister (the destructor unregisters).
template <typename Owner, typename Result>
class TPlatformCallback final : public PlatformCallback {
 public:
  using Handler = void (Owner::*)(const Result&);
  TPlatformCallback(Owner* owner, Handler handler)
      : PlatformCallback(Result::kId), owner_(owner), handler_(handler) {}
  ~TPlatformCallback() override { Unregister(); }

  void Register(OnlinePlatform& platform) {
    Unregister();
    platform_ = &platform;
    platform.RegisterCallback(this);
  }
  void Unregister() {
    if (platform_ != nullptr) platform_->UnregisterCallback(this);
    platform_ = nullptr;
  }
  bool IsRegistered() const { return platform_ != nullptr; }

  void Run(const void* data, uint32_t size) override {
    if (size < sizeof(Result)) return;  // a structure of another kind: nothing to read
    (owner_->*handler_)(*static_cast<const Result*>(data));
  }

 private:
  Owner* owner_;
  Handler handler_;
  OnlinePlatform* platform_ = nullptr;
};

// A receiver of one pending call's result: `(owner->*handler)(result, ioFailure)`. Set, Clear and
// destruction belong on the pumping thread: the handler's run clears the handle there, unsynchronised.
template <typename Owner, typename Result>
class TPlatformCallResult final : public PlatformCallResult {
 public:
  using Handler = void (Owner::*)(const Result&, bool);
  TPlatformCallResult() : PlatformCallResult(Result::kId) {}
  ~TPlatformCallResult() override { Clear(); }

  // Waits for `handle`'s result (a 0 handle only drops the old call). A call already waited for
  // is dropped first.
  void Set(OnlinePlatform& platform, PlatformCallHandle handle, Owner* owner, Handler handler) {
    Clear();
    if (handle == kInvalidPlatformCall) return;
    platform_ = &platform;
    handle_ = handle;
    owner_ = owner;
    handler_ = handler;
    platform.RegisterCallResult(this, handle);
  }
  void Clear() {
    if (platform_ != nullptr && handle_ != kInvalidPlatformCall)
      platform_->UnregisterCallResult(this, handle_);
    handle_ = kInvalidPlatformCall;
    platform_ = nullptr;
  }
  bool IsPending() const { return handle_ != kInvalidPlatformCall; }
  PlatformCallHandle GetHandle() const { return handle_; }

  void Run(const void* data, uint32_t size, bool ioFailure, PlatformCallHandle handle) override {
    if (handle != handle_) return;  // a call this object no longer waits for
    // The platform has already ended the registration; the handle is cleared before the handler.
    handle_ = kInvalidPlatformCall;
    platform_ = nullptr;
    static const Result kEmpty{};
    const bool usable = !ioFailure && data != nullptr && size >= sizeof(Result);
    (owner_->*handler_)(usable ? *static_cast<const Result*>(data) : kEmpty, !usable);
  }

 private:
  Owner* owner_ = nullptr;
  Handler handler_ = nullptr;
  OnlinePlatform* platform_ = nullptr;
  PlatformCallHandle handle_ = kInvalidPlatformCall;
};

}  // namespace qv
