// DaemonServer: the loopback daemon's loop. It hosts one LocalUniverse for the engine processes
// of this machine: one thread, one poll loop, non-blocking sockets bound to 127.0.0.1 only.
//
// Contract
// - Listen binds 127.0.0.1 at `port` (0: any free port; Port answers the one bound). Run serves
//   until Stop. Stop may be called from any thread and from a signal handler.
// - Each accepted connection is a DaemonSession: its bytes go to the session, its answers and its
//   user's items (collected after every pass) go back. Reading from a connection pauses while its
//   output is above kOutputHighWater, so no buffer grows without bound. A session that closes
//   (bad input, wrong token) has its error message sent when the socket takes it at once, then
//   its socket is closed; the other connections and the daemon go on.
// - At most kMaxDaemonConnections connections at once; further ones are closed at accept. A
//   connection that has not said hello within kHelloTimeoutMs is closed.
//
// Threads: Run on one thread (the daemon's); Stop and ConnectionCount from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/online/local/daemon/server/DaemonSession.h"

namespace qv {

inline constexpr size_t kMaxDaemonConnections = 64;
inline constexpr int kHelloTimeoutMs = 10000;

class DaemonServer {
 public:
  // `universe` is borrowed and outlives the server.
  DaemonServer(LocalUniverse& universe, const DaemonToken& token, DaemonClientFactory factory);
  ~DaemonServer();
  DaemonServer(const DaemonServer&) = delete;
  DaemonServer& operator=(const DaemonServer&) = delete;

  bool Listen(uint16_t port, std::string& error);
  uint16_t Port() const { return port_; }
  // The token with the bound port (what the token file holds).
  const DaemonToken& Token() const { return token_; }

  void Run();
  void Stop();

  // Connections open now (sessions accepted and not yet closed).
  size_t ConnectionCount() const { return connectionCount_.load(std::memory_order_relaxed); }

 private:
  struct Connection;
  void Accept();
  void Pass(Connection& connection, short events);
  void Flush(Connection& connection);

  LocalUniverse& universe_;
  DaemonToken token_;
  DaemonClientFactory factory_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // an eventfd: Stop writes, the loop wakes
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> connectionCount_{0};
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace qv
