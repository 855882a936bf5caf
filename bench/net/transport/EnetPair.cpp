/*
 * Joins two ENet hosts over loopback within one process and drives them as a sender and a receiver
 * that can also answer. InitEnet comes first, then Open, which finishes the handshake before it
 * installs the loss gates and intercepts the other methods rely on. Queue calls only hand packets
 * to ENet; the Service calls move them, and each datagram reaching a host passes
 * InterceptReceived, which asks that host's gate whether to discard it. Run-time failures are kept
 * by SetBroken until Broken is asked.
 */
#include "bench/net/transport/EnetPair.h"

#include <enet/enet.h>

#include <atomic>
#include <mutex>
#include <string>

namespace qv::bench {
namespace {

class EnetPair;
// The intercept callback carries no user data; one pair runs at a time.
std::atomic<EnetPair*> g_activePair{nullptr};

int InterceptReceived(ENetHost* host, ENetEvent* event);

class EnetPair final : public ITransportPair {
 public:
  ~EnetPair() override {
    // Cleared before the hosts go, so the intercept can no longer reach this pair. The hosts are
    // null when Open failed early.
    g_activePair = nullptr;
    if (client_) enet_host_destroy(client_);
    if (server_) enet_host_destroy(server_);
  }

  const char* Name() const override { return "ENet"; }

  bool Open(const RunConfig& config, std::string* error) override {
    // ENet takes bandwidth in bytes per second: 1,000,000 bit/s becomes 125,000. A rate below 8
    // becomes 0, which ENet treats as unlimited.
    const enet_uint32 bytesPerSecond = config.rateBitsPerSecond / 8;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system choose a free port, which is read back from the socket below for the
    // client to connect to.
    address.port = 0;
    server_ = enet_host_create(&address, 1, 1, bytesPerSecond, bytesPerSecond);
    client_ = enet_host_create(nullptr, 1, 1, bytesPerSecond, bytesPerSecond);
    if (!server_ || !client_) {
      *error = "enet_host_create";
      return false;
    }
    ENetAddress serverAddress{};
    if (enet_socket_get_address(server_->socket, &serverAddress) != 0) {
      *error = "enet_socket_get_address";
      return false;
    }
    enet_address_set_host_ip(&serverAddress, "127.0.0.1");
    toServer_ = enet_host_connect(client_, &serverAddress, 1, 0);
    if (!toServer_) {
      *error = "enet_host_connect";
      return false;
    }
    bool clientUp = false;
    bool serverUp = false;
    // The handshake needs both hosts, so this thread services them in turn. Only the server call
    // waits, at most 1 ms, so 5000 idle rounds take roughly 5 s.
    for (int i = 0; i < 5000 && !(clientUp && serverUp); ++i) {
      ENetEvent event;
      while (enet_host_service(client_, &event, 0) > 0) clientUp |= event.type == ENET_EVENT_TYPE_CONNECT;
      while (enet_host_service(server_, &event, 1) > 0) {
        if (event.type != ENET_EVENT_TYPE_CONNECT) continue;
        serverUp = true;
        // The server learns its peer only from this event, and ReceiverQueue needs it to send
        // back.
        toClient_ = event.peer;
      }
    }
    if (!(clientUp && serverUp)) {
      *error = "no connection within 5 s";
      return false;
    }
    // The ends get different seeds and neighbouring runs never share one: seed 3 gives 7 and 8,
    // seed 4 gives 9 and 10.
    clientGate_ = std::make_unique<LossGate>(config.lossPercent, config.seed * 2 + 1);
    serverGate_ = std::make_unique<LossGate>(config.lossPercent, config.seed * 2 + 2);
    // Published before the intercepts are installed, so they find the pair from their first call.
    g_activePair = this;
    client_->intercept = InterceptReceived;
    server_->intercept = InterceptReceived;
    return true;
  }

  void EnableLoss() override {
    clientGate_->Enable(true);
    serverGate_->Enable(true);
  }

  void SenderQueue(const uint8_t* message, uint32_t size, bool reliable) override {
    // Without a no-allocate flag ENet copies the bytes, so the caller may reuse its buffer at
    // once.
    ENetPacket* packet = enet_packet_create(message, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(toServer_, 0, packet) != 0) {
      // enet_peer_send takes over the packet only on success; a refused one is still ours to free.
      enet_packet_destroy(packet);
      SetBroken("enet_peer_send refused a packet");
    }
  }

  void ReceiverQueue(const uint8_t* message, uint32_t size, bool reliable) override {
    ENetPacket* packet = enet_packet_create(message, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(toClient_, 0, packet) != 0) {
      enet_packet_destroy(packet);
      SetBroken("enet_peer_send refused a packet");
    }
  }

  void SenderService(uint32_t waitMs) override {
    ENetEvent event;
    // Waits for the first event only, then drains the rest with zero timeouts. Replies are not
    // examined, but each received packet belongs to the caller and must be destroyed.
    int got = enet_host_service(client_, &event, waitMs);
    while (got > 0) {
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) SetBroken("ENet disconnected the sender");
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      got = enet_host_service(client_, &event, 0);
    }
    if (got < 0) SetBroken("enet_host_service failed on the sender");
  }

  void ReceiverService(uint32_t waitMs, const Deliver& deliver) override {
    ENetEvent event;
    int got = enet_host_service(server_, &event, waitMs);
    while (got > 0) {
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) SetBroken("ENet disconnected the receiver");
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        // The data pointer is valid only during the call, because the packet is destroyed right
        // after it.
        deliver(event.packet->data, static_cast<uint32_t>(event.packet->dataLength));
        enet_packet_destroy(event.packet);
      }
      got = enet_host_service(server_, &event, 0);
    }
    if (got < 0) SetBroken("enet_host_service failed on the receiver");
  }

  bool Broken(std::string* why) override {
    // The flag is a cheap test for the usual case; the lock is taken only to copy the string,
    // which another thread may be setting.
    if (!broken_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(brokenLock_);
    *why = brokenWhy_;
    return true;
  }

  WireCounts Wire() override {
    // ENet's totals are 32-bit; widening one operand makes the addition 64-bit. They count from
    // host creation, so the handshake is included.
    return {static_cast<uint64_t>(client_->totalSentData) + server_->totalSentData,
            static_cast<uint64_t>(client_->totalSentPackets) + server_->totalSentPackets};
  }

  bool DropAt(ENetHost* host) {
    if (host == client_) return clientGate_->DropIfEnabled();
    if (host == server_) return serverGate_->DropIfEnabled();
    return false;
  }

 private:
  void SetBroken(const char* why) {
    std::lock_guard<std::mutex> hold(brokenLock_);
    // Keeps the first reason, since later failures are often just its consequences.
    if (brokenWhy_.empty()) brokenWhy_ = why;
    broken_ = true;
  }

  ENetHost* server_ = nullptr;
  ENetHost* client_ = nullptr;
  ENetPeer* toServer_ = nullptr;
  ENetPeer* toClient_ = nullptr;
  std::unique_ptr<LossGate> clientGate_;
  std::unique_ptr<LossGate> serverGate_;
  std::atomic<bool> broken_{false};
  std::mutex brokenLock_;
  std::string brokenWhy_;
};

int InterceptReceived(ENetHost* host, ENetEvent* /*event*/) {
  EnetPair* pair = g_activePair.load(std::memory_order_acquire);
  // Returning 1 tells ENet the datagram has been dealt with, so it is lost to the protocol; 0 lets
  // it through.
  return pair && pair->DropAt(host) ? 1 : 0;
}

}  // namespace

bool InitEnet() {
  // The static runs the start-up once, even with concurrent callers, and a failure is remembered
  // rather than retried.
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    enet_time_get();  // fixes ENet's time base before two threads read it
    return true;
  }();
  return ok;
}

std::unique_ptr<ITransportPair> MakeEnetPair() { return std::make_unique<EnetPair>(); }

}  // namespace qv::bench
