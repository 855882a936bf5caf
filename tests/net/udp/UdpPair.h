// Two UDP connections joined over the simulated network on a virtual clock.
#pragma once

#include <memory>
#include <vector>

#include "engine/net/environment/SeededRandom.h"
#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/message/Message.h"
#include "engine/net/udp/UdpConnection.h"

namespace qv::testing_net {

// Passes everything to a socket of the simulated network and remembers what it sent. The next
// `dropNext` datagrams are remembered but lost on the way.
class TappingSocket final : public IDatagramSocket {
 public:
  explicit TappingSocket(std::unique_ptr<IDatagramSocket> inner) : inner_(std::move(inner)) {}
  bool OpenAndBind(const Ipv4Endpoint& local) override { return inner_->OpenAndBind(local); }
  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Copied before the drop check, so a test can inspect a lost datagram too.
    sent.emplace_back(bytes, bytes + size);
    // The 4097th entry discards the oldest 2048 and leaves 2049. Indexes and size differences
    // therefore hold only while fewer than that have been sent.
    if (sent.size() > kKept) sent.erase(sent.begin(), sent.begin() + kKept / 2);
    if (dropNext > 0) {
      --dropNext;
      // Reports full success, as UDP does for a datagram lost on the way, so the sender learns of
      // the loss only through missing acks.
      return static_cast<int>(size);
    }
    return inner_->SendTo(data, size, to);
  }
  DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received, Ipv4Endpoint* from) override {
    return inner_->ReceiveFrom(buffer, capacity, received, from);
  }
  DatagramWait Wait(uint32_t timeoutMs) override { return inner_->Wait(timeoutMs); }
  void Wake() override { inner_->Wake(); }
  bool GetLocalAddress(Ipv4Endpoint* local) const override { return inner_->GetLocalAddress(local); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }

  static constexpr size_t kKept = 4096;
  std::vector<std::vector<uint8_t>> sent;
  uint32_t dropNext = 0;

 private:
  std::unique_ptr<IDatagramSocket> inner_;
};

// Owns everything both ends need and runs them in one thread. Nothing happens between calls: time
// passes only through Step or the clock itself.
class UdpPair {
 public:
  static constexpr Ipv4Endpoint kEndA{0x7f000001, 4000};
  static constexpr Ipv4Endpoint kEndB{0x7f000001, 4001};

  // The sleeper and the network take the clock, so it has to be declared before them. The
  // environment is filled in before the connections receive it, and each connection gets its own
  // socket and the other end's address.
  UdpPair(uint32_t startMs, uint64_t seed)
      : clock(startMs), sleeper(clock), random(seed), network(clock, seed) {
    environment.clock = &clock;
    environment.sleeper = &sleeper;
    environment.random = &random;
    environment.sockets = &network;
    socketA = std::make_unique<TappingSocket>(network.CreateSocket());
    socketB = std::make_unique<TappingSocket>(network.CreateSocket());
    socketA->OpenAndBind(kEndA);
    socketB->OpenAndBind(kEndB);
    a = std::make_unique<CUDPConnection>(nullptr, 77, kEndB, socketA.get(), environment);
    b = std::make_unique<CUDPConnection>(nullptr, 77, kEndA, socketB.get(), environment);
  }

  // The connections hold plain pointers to the sockets, so they go first; the sockets are then
  // closed while the network still exists.
  ~UdpPair() {
    a.reset();
    b.reset();
    socketA->Close();
    socketB->Close();
  }

  // Delivers everything that is due at the current clock time and stops at the first result that
  // is not a datagram. The sender's address is not checked.
  static void Drain(IDatagramSocket& socket, CUDPConnection& connection) {
    uint8_t buffer[8192];
    size_t size = 0;
    Ipv4Endpoint from;
    while (socket.ReceiveFrom(buffer, sizeof buffer, &size, &from) == DatagramReceive::kDatagram) {
      CMessageReader datagram;
      datagram.InitFromBytes(buffer, static_cast<uint32_t>(size));
      connection.HandleDatagram(datagram);
    }
  }

  // Both ends read before either one sends, so a datagram sent in this step is handled in the next
  // one at the earliest, even with no network delay. Updating after reading lets an end answer in
  // the same step what it has just received.
  void Step(uint32_t ms) {
    clock.Advance(ms);
    Drain(*socketA, *a);
    Drain(*socketB, *b);
    a->Update();
    b->Update();
  }

  CVirtualClock clock;
  CVirtualSleeper sleeper;
  CSeededRandom random;
  CSimulatedNetwork network;
  NetEnvironment environment;
  std::unique_ptr<TappingSocket> socketA;
  std::unique_ptr<TappingSocket> socketB;
  std::unique_ptr<CUDPConnection> a;
  std::unique_ptr<CUDPConnection> b;
};

}  // namespace qv::testing_net
