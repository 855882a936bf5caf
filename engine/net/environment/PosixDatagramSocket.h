// The real IPv4 UDP socket: non-blocking, close-on-exec, never SO_REUSEADDR (a second bind to a
// port in use fails). A datagram longer than the receive buffer is detected (MSG_TRUNC), dropped
// and reported as kTruncated instead of arriving cut short. Wait polls the socket together with an
// eventfd that Wake signals, so a stop request ends a wait at once.
//
// Threads: as IDatagramSocket. The wake descriptor lives as long as the object (not just while
// the socket is open), so Wake is safe from any thread at any time before destruction.
#pragma once

#include <atomic>

#include "engine/net/environment/NetEnvironment.h"

namespace qv {

class CPosixDatagramSocket final : public IDatagramSocket {
 public:
  CPosixDatagramSocket();
  ~CPosixDatagramSocket() override;
  CPosixDatagramSocket(const CPosixDatagramSocket&) = delete;
  CPosixDatagramSocket& operator=(const CPosixDatagramSocket&) = delete;

  bool OpenAndBind(const Ipv4Endpoint& local) override;
  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override;
  DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received, Ipv4Endpoint* from) override;
  DatagramWait Wait(uint32_t timeoutMs) override;
  void Wake() override;
  bool GetLocalAddress(Ipv4Endpoint* local) const override;
  void Close() override;
  bool IsOpen() const override;
  int GetDescriptor() const override { return fd_.load(); }

  // The descriptor, or -1; for diagnostics.
  int Descriptor() const { return fd_.load(); }

 private:
  std::atomic<int> fd_{-1};
  int wakeFd_ = -1;
};

// Makes CPosixDatagramSocket objects.
class CPosixDatagramSocketFactory final : public IDatagramSocketFactory {
 public:
  std::unique_ptr<IDatagramSocket> CreateSocket() override;
};

}  // namespace qv
