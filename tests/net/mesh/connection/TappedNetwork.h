// A socket factory over the simulated network that remembers every datagram its sockets send,
// with the sending socket's port, so tests can look at what went on the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/environment/NetEnvironment.h"

namespace qv::testing_mesh {

// Sockets made by the factory wrap one from the inner factory and forward each call to it, copying
// a datagram into the factory's list before passing the send on. All of them append to that one
// list, so it holds the sends of every socket in call order. They keep references to the list and
// the clock, so the factory and the clock must outlive them.
struct TappedDatagram {
  uint32_t sentAt = 0;
  uint16_t fromPort = 0;
  Ipv4Endpoint to;
  std::vector<uint8_t> bytes;
};

class CTappedSocketFactory final : public IDatagramSocketFactory {
 public:
  CTappedSocketFactory(IDatagramSocketFactory& inner, INetClock& clock) : inner_(inner), clock_(clock) {}

  std::unique_ptr<IDatagramSocket> CreateSocket() override {
    return std::make_unique<Socket>(inner_.CreateSocket(), sent, clock_);
  }

  // A later send may reallocate the list, so don't hold references or iterators into it while the
  // network runs.
  std::vector<TappedDatagram> sent;

 private:
  class Socket final : public IDatagramSocket {
   public:
    Socket(std::unique_ptr<IDatagramSocket> inner, std::vector<TappedDatagram>& log, INetClock& clock)
        : inner_(std::move(inner)), log_(log), clock_(clock) {}
    bool OpenAndBind(const Ipv4Endpoint& local) override {
      if (!inner_->OpenAndBind(local)) return false;
      Ipv4Endpoint bound;
      // Read back after the bind because a request for port 0 gets its real port only then.
      inner_->GetLocalAddress(&bound);
      port_ = bound.port;
      return true;
    }
    int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override {
      const auto* bytes = static_cast<const uint8_t*>(data);
      // Logged before the send and whatever its result, so an entry doesn't prove delivery.
      log_.push_back(TappedDatagram{clock_.NowMs(), port_, to, std::vector<uint8_t>(bytes, bytes + size)});
      return inner_->SendTo(data, size, to);
    }
    DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received,
                                Ipv4Endpoint* from) override {
      return inner_->ReceiveFrom(buffer, capacity, received, from);
    }
    DatagramWait Wait(uint32_t timeoutMs) override { return inner_->Wait(timeoutMs); }
    void Wake() override { inner_->Wake(); }
    bool GetLocalAddress(Ipv4Endpoint* local) const override { return inner_->GetLocalAddress(local); }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }

   private:
    std::unique_ptr<IDatagramSocket> inner_;
    std::vector<TappedDatagram>& log_;
    INetClock& clock_;
    // Stays 0 until a bind succeeds, and Close leaves it unchanged.
    uint16_t port_ = 0;
  };

  IDatagramSocketFactory& inner_;
  INetClock& clock_;
};

}  // namespace qv::testing_mesh
