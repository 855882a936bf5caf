// The client side's net manager as the engine client drives it: sockets started at start-up, the
// client's own listener (which refuses every connection: only a server link accepts one), the
// driver settings the client shell filled, one update per frame, drivers destroyed on reset and
// at termination. It also carries the transport probe (NetProbe.h).
//
// Threads: main thread only, like the client.
#pragma once

#include "engine/client/ClientServices.h"
#include "engine/client/NetProbe.h"
#include "engine/net/mgr/NetMgr.h"

namespace qv {

class CClientNet final : public IClientNet, private INetConnectionListener {
 public:
  CClientNet();
  ~CClientNet() override;

  void StartSockets() override;
  void UseClientListener() override;
  void SetDriverSettings(const DriverSettings& settings) override;
  void SetHandshakeHooks(const HandshakeHooks& hooks) override;
  void UpdateStateMachines() override {}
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
