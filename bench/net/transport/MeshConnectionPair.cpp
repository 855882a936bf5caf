/*
 * Runs two mesh connections against each other over loopback sockets in one process. Open binds
 * both ends before it links them, because each needs the other's port. Queue calls hand messages
 * to a connection; Service calls then read datagrams, filter them, update the connection and pop
 * what has arrived. The sender and receiver threads each keep to their own Endpoint and writer,
 * and share only the failure state behind broken_.
 */
#include "bench/net/transport/MeshConnectionPair.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "bench/net/transport/CountingSocket.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/mesh/connection/NetConnection.h"
#include "engine/net/mesh/connection/NetConnectionMgr.h"
#include "engine/net/message/Message.h"
#include "engine/net/reliable/ReliableCore.h"

namespace qv::bench {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

// One end: its connection (which owns its socket), its loss rule, serviced by one thread. The
// connection is main-thread-only in the engine; here its one thread is the harness thread that
// services it, and no other thread touches it while the run goes.
struct Endpoint {
  CountingSocketFactory sockets;
  CNetConnection* connection = nullptr;  // holds one reference
  CountingSocket* socket = nullptr;      // owned through the connection's socket holder
  std::unique_ptr<LossGate> gate;
  MeshAddress peer;
  uint16_t port = 0;
  std::vector<uint8_t> message;

  Endpoint() = default;
  // An Endpoint owns one reference and its connection is given the address of sockets, so a copy
  // would release twice and point at the wrong factory.
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint() {
    // Runs before the members are destroyed, so the factory outlives this reference.
    if (connection != nullptr) connection->Release();
  }

  bool Open() {
    MeshTransport transport;
    transport.net = GetSystemNetEnvironment();
    // Only the socket factory is replaced; the rest of the environment stays the system's. This is
    // what makes the connection's traffic countable.
    transport.net.sockets = &sockets;
    connection = CreateNetConnection(0, 0, true, transport);
    connection->AddRef();
    if (!connection->Open(0, &port)) return false;
    // Available only now, after the connection has opened its socket through the factory.
    socket = sockets.Last();
    return socket != nullptr;
  }

  bool Service(uint32_t waitMs, std::string* why) {
    // Stepping before the wait handles what is already queued and lets Update run before the
    // thread sleeps. The second step handles whatever ended the wait, and also runs after a plain
    // timeout so that Update keeps its pace.
    if (!Step(why)) return false;
    if (waitMs == 0) return true;
    if (socket->Wait(waitMs) == DatagramWait::kError) {
      *why = "socket wait failed";
      return false;
    }
    return Step(why);
  }

  // As a mesh polls: at most one poll's worth of datagrams, the unusable ones (too long, empty)
  // and strangers' dropped, then Update.
  bool Step(std::string* why) {
    CMessageReader datagram;
    MeshAddress sender;
    // The limit is tested before ReadPacket, so a datagram beyond it stays in the socket for the
    // next step instead of being read and lost.
    for (uint32_t read = 0; read < kMeshPollDatagramLimit && connection->ReadPacket(&datagram, &sender);
         ++read) {
      // The gate is asked last, so empty datagrams and those from strangers do not use up its loss
      // decisions.
      if (datagram.GetLength() == 0 || !(sender == peer) || gate->DropIfEnabled()) continue;
      connection->HandleDatagram(datagram);
    }
    // Runs even when nothing arrived, and before the timeout test, which thus sees the state after
    // this step's datagrams.
    connection->Update();
    if (connection->IsTimedOut()) {
      *why = "the connection timed out";
      return false;
    }
    return true;
  }
};

class MeshConnectionPair final : public ITransportPair {
 public:
  const char* Name() const override { return "mesh"; }

  bool Open(const RunConfig& config, std::string* error) override {
    if (!sender_.Open() || !receiver_.Open()) {
      *error = "mesh connection socket open";
      return false;
    }
    sender_.peer = MeshAddress::FromSocket(kLoopback, receiver_.port);
    receiver_.peer = MeshAddress::FromSocket(kLoopback, sender_.port);
    sender_.connection->SetRemoteAddress(sender_.peer);
    receiver_.connection->SetRemoteAddress(receiver_.peer);
    // The same seed formula as the ENet pair, sender first, so both transports get equal gate
    // settings for a given run: seed 5 gives 11 and 12.
    sender_.gate = std::make_unique<LossGate>(config.lossPercent, config.seed * 2 + 1);
    receiver_.gate = std::make_unique<LossGate>(config.lossPercent, config.seed * 2 + 2);
    return true;
  }

  void EnableLoss() override {
    sender_.gate->Enable(true);
    receiver_.gate->Enable(true);
  }

  void SenderQueue(const uint8_t* message, uint32_t size, bool reliable) override {
    // Lengths are in bits here: a 100-byte message is written as 800.
    writer_.WriteData(message, size * 8);
    CMessageReader reader(writer_);
    sender_.connection->QueueMessage(reader, reliable);
  }

  void SenderService(uint32_t waitMs) override {
    std::string why;
    if (!sender_.Service(waitMs, &why)) SetBroken("sender: " + why);
    CMessageReader discard;
    // Replies are of no interest on this side but are popped so that they do not pile up. This
    // happens even after a failed service.
    while (sender_.connection->PopReceived(&discard)) {
    }
  }

  void ReceiverQueue(const uint8_t* message, uint32_t size, bool reliable) override {
    reverseWriter_.WriteData(message, size * 8);
    CMessageReader reader(reverseWriter_);
    receiver_.connection->QueueMessage(reader, reliable);
  }

  void ReceiverService(uint32_t waitMs, const Deliver& deliver) override {
    std::string why;
    if (!receiver_.Service(waitMs, &why)) SetBroken("receiver: " + why);
    CMessageReader message;
    while (receiver_.connection->PopReceived(&message)) {
      const uint32_t bits = message.GetLength();
      // Bits round up to whole bytes: 800 gives 100 and 801 gives 101. The buffer is reused, so
      // deliver's pointer holds only until the next message.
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
    // Reads both connections without a lock, so call it while neither end is being serviced.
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
    // The first reason is kept, and it is stored before the flag is raised, so a reader that sees
    // the flag finds the text.
    if (brokenWhy_.empty()) brokenWhy_ = why;
    broken_ = true;
  }

  Endpoint sender_;
  Endpoint receiver_;
  // One writer per direction lets both threads build messages at the same time without a lock.
  CMessageWriter writer_;         // sender thread
  CMessageWriter reverseWriter_;  // receiver thread
  std::atomic<bool> broken_{false};
  std::mutex brokenLock_;
  std::string brokenWhy_;
};

}  // namespace

std::unique_ptr<ITransportPair> MakeMeshConnectionPair() { return std::make_unique<MeshConnectionPair>(); }

}  // namespace qv::bench
