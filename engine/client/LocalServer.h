// The client's local server: the engine server (CZTServer) that the client creates when the
// machine plays locally or hosts a match, runs inside its own frame and destroys again, and the
// steps that connect the client's server link to it (through the loopback driver) or to a
// server elsewhere (over UDP).
//
// Contract
// - Create makes the one server, hands its net manager the client's driver settings and starts
//   it with the game's create data inside a server-side scope: 0, or 49 when the start fails
//   (the server object is kept until Destroy, as a started one is). OpenLoopback and Host open
//   the server's drivers; Destroy deletes the server (the link forgets it first).
// - RunFrame runs the server's frame inside a server-side scope with the application's active
//   flag and the client's frame stamp (ILocalServerOwner); when the frame fails the owner gets
//   the server's error text (empty: the owner formats error 49) and the answer is
//   kLocalServerFrameError (the frame category bit with 49). The server link calls it through
//   ILocalServerHost, installed while a server exists.
// - ConnectToLocalServer / ConnectToServer / IsConnected are the server link's (ServerLink.h).
//
// Threads: main thread only, every operation (the client frame and the IEngineClient
// operations).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/driver/DriverSettings.h"
#include "engine/net/driver/NetDriver.h"
#include "engine/net/environment/NetEnvironment.h"

namespace qv {

class CClientServerLink;
class CZTServer;
class IServerShellSource;

inline constexpr int32_t kServerStartFailed = 49;
inline constexpr int32_t kLocalServerFrameError = 0x2000031;

// What the local server needs of the engine client.
class ILocalServerOwner {
 public:
  virtual ~ILocalServerOwner() = default;
  virtual bool IsAppActive() const = 0;
  virtual uint32_t GetFrameStampMs() const = 0;
  // The server frame failed with this text (empty: no text of its own).
  virtual void OnServerFrameFailed(const std::string& serverErrorText) = 0;
};

class IClientLocalServer {
 public:
  virtual ~IClientLocalServer() = default;
  // `shells` and `owner` must outlive the server.
  virtual int32_t Create(IServerShellSource* shells, ILocalServerOwner* owner, void* createData,
                         const DriverSettings& settings) = 0;
  virtual bool Exists() const = 0;
  virtual bool OpenLoopback() = 0;
  virtual bool Host(uint16_t port, const char* bindAddress, uint32_t maxConnections) = 0;
  virtual void Destroy() = 0;
  virtual bool ConnectToLocalServer() = 0;
  virtual int32_t ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData) = 0;
  virtual bool IsConnected() const = 0;
  // The running server; null when none exists.
  virtual CZTServer* GetServer() const = 0;
};

class CClientLocalServer final : public IClientLocalServer {
 public:
  // `environment`: the machine the server's transport runs on (tests give one with delayed
  // sockets); it must outlive the server.
  explicit CClientLocalServer(CClientServerLink& link,
                              const NetEnvironment& environment = GetSystemNetEnvironment());
  ~CClientLocalServer() override;
  CClientLocalServer(const CClientLocalServer&) = delete;
  CClientLocalServer& operator=(const CClientLocalServer&) = delete;

  int32_t Create(IServerShellSource* shells, ILocalServerOwner* owner, void* createData,
                 const DriverSettings& settings) override;
  bool Exists() const override { return server_ != nullptr; }
  bool OpenLoopback() override;
  bool Host(uint16_t port, const char* bindAddress, uint32_t maxConnections) override;
  void Destroy() override;
  bool ConnectToLocalServer() override;
  int32_t ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData) override;
  bool IsConnected() const override;
  CZTServer* GetServer() const override { return server_.get(); }

  // One server frame (see the contract): 0 or kLocalServerFrameError.
  int32_t RunFrame();

 private:
  class LinkHost;

  CClientServerLink& link_;
  std::unique_ptr<LinkHost> host_;
  std::unique_ptr<CZTServer> server_;
  ILocalServerOwner* owner_ = nullptr;
  const NetEnvironment& environment_;
};

}  // namespace qv
