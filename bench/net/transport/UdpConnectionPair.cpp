/*
 * Runs the engine's own connection class as one of the harness's transport pairs. Open has to
 * succeed first, because it creates the sockets, connections and loss gates that the queue,
 * service and count calls use without checking. From then on each service thread works on its own
 * Endpoint: a queued message enters that end's connection as bits, service calls let the
 * connection send it, and the other end's service calls feed in the datagrams and pop finished
 * messages. Either thread can record a failure, so the flag and its reason are shared under a
 * lock.
 */
#include "bench/net/transport/UdpConnectionPair.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "bench/net/transport/CountingSocket.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/message/Message.h"
#include "engine/net/reliable/ReliableCore.h"
#include "engine/net/udp/UdpConnection.h"

namespace qv::bench {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

// One end: its socket, its connection and its loss rule, serviced by one thread.
struct Endpoint {
  std::unique_ptr<CountingSocket> socket;
  std::unique_ptr<CUDPConnection> connection;
  std::unique_ptr<LossGate> gate;
  Ipv4Endpoint address;
  // Larger than the biggest UDP payload over IPv4 (65,507 bytes), so no datagram is cut for lack
  // of room.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
  std::vector<uint8_t> message;

  // Hands the received datagrams that the loss rule keeps to the connection and lets it send;
  // then, when waitMs > 0, waits that long for a datagram and does it again (as a driver that
  // updates after every wake-up would).
  bool Service(uint32_t waitMs, std::string* why) {
    // Stepping before the wait gives messages already queued a chance to leave; waiting first
    // could hold them back by up to waitMs.
    if (!Step(why)) return false;
    if (waitMs == 0) return true;
    if (socket->Wait(waitMs) == DatagramWait::kError) {
      *why = "socket wait failed";
      return false;
    }
    // Reached after a wait that timed out as well as after a datagram, so Update still gets its
    // turn on a silent link.
    return Step(why);
  }

  // Drains the socket, then calls Update once however many datagrams came in. The close and
  // time-out test comes last, so that trouble caused by this pass is reported by this pass.
  bool Step(std::string* why) {
    for (;;) {
      size_t received = 0;
      Ipv4Endpoint from;
      const DatagramReceive got = socket->ReceiveFrom(buffer.data(), buffer.size(), &received, &from);
      if (got == DatagramReceive::kNothing) break;
      if (got == DatagramReceive::kError) {
        *why = "socket receive failed";
        return false;
      }
      // The result is tested before the gate, so the gate draws only for real datagrams and other
      // receive results do not shift the seeded loss sequence.
      if (got != DatagramReceive::kDatagram || gate->DropIfEnabled()) continue;
      CMessageReader datagram;
      datagram.InitFromBytes(buffer.data(), static_cast<uint32_t>(received));
      connection->HandleDatagram(datagram);
    }
    connection->Update();
    bool closing = false;
    uint32_t reason = 0;
    connection->GetCloseState(&closing, &reason);
    if (closing || connection->IsTimedOut()) {
      *why = closing ? "the connection closed with reason " + std::to_string(reason)
                     : "the connection timed out";
      return false;
    }
    return true;
  }
};

class UdpConnectionPair final : public ITransportPair {
 public:
  const char* Name() const override { return "ours"; }

  bool Open(const RunConfig& config, std::string* error) override {
    const NetEnvironment& environment = GetSystemNetEnvironment();
    Endpoint* ends[2] = {&sender_, &receiver_};
    // Both sockets are bound before either connection is made, because each connection is
    // constructed with the other end's address. Port 0 lets the kernel pick a free port, which
    // GetLocalAddress reads back.
    for (Endpoint* end : ends) {
      end->socket = std::make_unique<CountingSocket>(environment.sockets->CreateSocket());
      if (!end->socket->OpenAndBind({kLoopback, 0}) || !end->socket->GetLocalAddress(&end->address)) {
        *error = "socket open/bind";
        return false;
      }
      end->address.address = kLoopback;
    }
    sender_.connection =
        std::make_unique<CUDPConnection>(nullptr, 1, receiver_.address, sender_.socket.get(), environment);
    receiver_.connection =
        std::make_unique<CUDPConnection>(nullptr, 1, sender_.address, receiver_.socket.get(), environment);
    for (Endpoint* end : ends) {
      end->connection->SetMaxRate(config.rateBitsPerSecond);
      end->connection->SetPeerRate(config.rateBitsPerSecond);
    }
    // Gives the ends different seeds that neighbouring runs do not reuse: seed 1 gives 3 and 4,
    // seed 2 gives 5 and 6.
    sender_.gate = std::make_unique<LossGate>(config.lossPercent, config.seed * 2 + 1);
    receiver_.gate = std::make_unique<LossGate>(config.lossPercent, config.seed * 2 + 2);
    return true;
  }

  // Sets plain bools that Step reads, so call it while neither service thread is running.
  void EnableLoss() override {
    sender_.gate->Enable(true);
    receiver_.gate->Enable(true);
  }

  void SenderQueue(const uint8_t* message, uint32_t size, bool reliable) override {
    // The length is in bits: 1,200 bytes are written as 9,600.
    writer_.WriteData(message, size * 8);
    CMessageReader reader(writer_);
    sender_.connection->QueueMessage(reader, reliable);
  }

  void SenderService(uint32_t waitMs) override {
    std::string why;
    if (!sender_.Service(waitMs, &why)) SetBroken("sender: " + why);
    CMessageReader discard;
    while (sender_.connection->PopReceived(&discard)) {
    }
  }

  void ReceiverQueue(const uint8_t* message, uint32_t size, bool reliable) override {
    reverseWriter_.WriteData(message, size * 8);
    CMessageReader reader(reverseWriter_);
    receiver_.connection->QueueMessage(reader, reliable);
  }

  // Still delivers what the connection has ready after a failed service. The bytes sit in one
  // reused buffer, so the callback must copy whatever it keeps.
  void ReceiverService(uint32_t waitMs, const Deliver& deliver) override {
    std::string why;
    if (!receiver_.Service(waitMs, &why)) SetBroken("receiver: " + why);
    CMessageReader message;
    while (receiver_.connection->PopReceived(&message)) {
      const uint32_t bits = message.GetLength();
      // Rounds up to whole bytes: 9 bits take 2 bytes, 96 bits take exactly 12.
      receiver_.message.resize((bits + 7) / 8);
      message.ReadData(receiver_.message.data(), bits);
      deliver(receiver_.message.data(), static_cast<uint32_t>(receiver_.message.size()));
    }
  }

  bool Broken(std::string* why) override {
    if (!broken_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(brokenLock_);
    *why = brokenWhy_;
    return true;
  }

  int64_t Resends() override {
    return static_cast<int64_t>(sender_.connection->Core().Counters().nodesResent +
                                receiver_.connection->Core().Counters().nodesResent);
  }

  WireCounts Wire() override {
    const WireCounts a = sender_.socket->Counts();
    const WireCounts b = receiver_.socket->Counts();
    return {a.bytes + b.bytes, a.datagrams + b.datagrams};
  }

 private:
  void SetBroken(const std::string& why) {
    std::lock_guard<std::mutex> hold(brokenLock_);
    // Keeps the first reason when both ends fail. The flag is set after the text, so a thread that
    // sees the flag finds a reason.
    if (brokenWhy_.empty()) brokenWhy_ = why;
    broken_ = true;
  }

  // Destroyed in reverse: connections go before the sockets they send on.
  Endpoint sender_;
  Endpoint receiver_;
  CMessageWriter writer_;         // sender thread
  CMessageWriter reverseWriter_;  // receiver thread
  std::atomic<bool> broken_{false};
  std::mutex brokenLock_;
  std::string brokenWhy_;
};

}  // namespace

std::unique_ptr<ITransportPair> MakeUdpConnectionPair() { return std::make_unique<UdpConnectionPair>(); }

}  // namespace qv::bench
