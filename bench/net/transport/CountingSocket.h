// A datagram socket that passes everything to a real one and counts what leaves it, so that each
// pair of our transports reports its wire bytes the same way; and a factory of them for code that
// opens its own sockets (the mesh connection).
#pragma once

#include <cstdint>
#include <memory>

#include "bench/net/transport/TransportHarness.h"
#include "engine/net/environment/NetEnvironment.h"

namespace qv::bench {

class CountingSocket final : public IDatagramSocket {
 public:
  explicit CountingSocket(std::unique_ptr<IDatagramSocket> inner) : inner_(std::move(inner)) {}

  bool OpenAndBind(const Ipv4Endpoint& local) override { return inner_->OpenAndBind(local); }
  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override {
    const int sent = inner_->SendTo(data, size, to);
    if (sent >= 0) {
      bytes_ += static_cast<uint64_t>(sent);
      ++datagrams_;
    }
    return sent;
  }
  DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received, Ipv4Endpoint* from) override {
    return inner_->ReceiveFrom(buffer, capacity, received, from);
  }
  DatagramWait Wait(uint32_t timeoutMs) override { return inner_->Wait(timeoutMs); }
  void Wake() override { inner_->Wake(); }
  bool GetLocalAddress(Ipv4Endpoint* local) const override { return inner_->GetLocalAddress(local); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  int GetDescriptor() const override { return inner_->GetDescriptor(); }

  WireCounts Counts() const { return {bytes_, datagrams_}; }

 private:
  std::unique_ptr<IDatagramSocket> inner_;
  uint64_t bytes_ = 0;
  uint64_t datagrams_ = 0;
};

// Makes counting sockets over the system's and remembers the last one it made (the one socket of
// the endpoint it serves). That socket belongs to whoever took it: read Last() only while it lives.
class CountingSocketFactory final : public IDatagramSocketFactory {
 public:
  std::unique_ptr<IDatagramSocket> CreateSocket() override {
    auto socket = std::make_unique<CountingSocket>(GetSystemNetEnvironment().sockets->CreateSocket());
    last_ = socket.get();
    return socket;
  }
  CountingSocket* Last() const { return last_; }

 private:
  CountingSocket* last_ = nullptr;
};

}  // namespace qv::bench
