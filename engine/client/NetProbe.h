// The transport probe: console programs that host, connect and exchange short text messages over
// the client's net manager, so that two processes can be checked end to end from their command
// lines ("+Net.Probe.Host 27999", "+Net.Probe.Connect 127.0.0.1:27999", "+Net.Probe.Send hello").
// While it hosts or is connected the probe is the net manager's listener: it accepts every
// connection, prints what it receives ("[net] received ...") and, with "Net.Probe.Echo" set,
// sends each text back. Closing its last connection gives the listener back.
//
// Threads: main thread only (console programs and the client frame).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/driver/NetDriver.h"

namespace qv {

class NetMgr;

class CNetProbe final : public INetConnectionListener {
 public:
  // `restore` is the listener the net manager gets back when the probe is done.
  CNetProbe(NetMgr& netMgr, INetConnectionListener* restore);
  ~CNetProbe() override;
  CNetProbe(const CNetProbe&) = delete;
  CNetProbe& operator=(const CNetProbe&) = delete;

  // "port" or "address:port"; the driver's result (0 hosting).
  int32_t Host(const char* endpointText);
  // The handshake's result (0 connected).
  int32_t Connect(const char* addressText);
  // Reliable text to every probe connection; how many were sent to.
  uint32_t Send(const char* text);
  // Asks every probe connection to close; the driver closes them at its next update.
  void CloseAll();
  // Prints (and echoes) what arrived. Called once per client frame after the net update.
  void Poll();
  // The drivers are going away: drop the connections without touching them.
  void Forget();

  const std::vector<CNetDriverConnection*>& GetConnections() const { return connections_; }
  bool IsActive() const { return active_; }

  // The probe the console programs act on (the client's), or null.
  static CNetProbe* GetCurrent();

 private:
  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override;
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override;
  void Activate();

  NetMgr& netMgr_;
  INetConnectionListener* restore_;
  std::vector<CNetDriverConnection*> connections_;
  bool active_ = false;
  uint32_t nextConnectionValue_ = 1;
};

}  // namespace qv
