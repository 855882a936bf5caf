// The client side's net manager as the engine client drives it: sockets started at start-up, the
// client's own listener (which refuses every connection: only a server link accepts one), the
// driver settings the client shell filled, one update per frame, drivers destroyed on reset and
// at termination. It also carries the transport probe (NetProbe.h), and ticks the net state
// machines of every session mesh in the process once per frame (engine/net/mesh/Mesh.h).
//
// Threads: main thread only, like the client.
#pragma once

#include "engine/client/ClientServices.h"
#include "engine/client/NetProbe.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/online/NetOnlineService.h"

namespace qv {

// The online service of the meshes and groups the client makes for the game module: the
// process's "INetOnlineService.Default", or null while none is registered. Socket-kind meshes
// work fully either way; groups need the platform's sessions and peer-to-peer packets, so without
// a service, or on a platform without peer-to-peer networking, they refuse to create or join a
// session and stay idle. The registered service outlives every mesh and group.
INetOnlineService* ClientOnlineService();

class CClientNet final : public IClientNet, private INetConnectionListener {
 public:
  // `environment`: the machine the transport runs on (tests give one with delayed sockets).
  explicit CClientNet(const NetEnvironment& environment = GetSystemNetEnvironment());
  ~CClientNet() override;

  void StartSockets() override;
  void UseClientListener() override;
  void SetDriverSettings(const DriverSettings& settings) override;
  void SetHandshakeHooks(const HandshakeHooks& hooks) override;
  void UpdateStateMachines() override;
  void Update(const char* label, double frameSeconds) override;
  void DestroyDrivers() override;
  void Shutdown() override;

  NetMgr& GetNetMgr() { return netMgr_; }
  INetConnectionListener* GetClientListener() { return this; }

 private:
  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override;
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override;

  NetMgr netMgr_;
  CNetProbe probe_;
};

}  // namespace qv
