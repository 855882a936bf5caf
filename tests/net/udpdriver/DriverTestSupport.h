// What the UDP driver tests share: a fake net manager (the driver's owner), a raw UDP peer that
// speaks the handshake by hand, a stub name resolver and a few waits.
#pragma once

#include <netdb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/socket/Sockets.h"
#include "engine/net/driver/NetDriver.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/online/NetOnlineService.h"
#include "engine/net/udpdriver/ConnectionlessPackets.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/fakes/OnlineTestStack.h"

namespace qv::test {

inline constexpr uint32_t kLoopback = 0x7f000001;

// The online provider under the owner's online service: keeps the datagrams the driver hands over
// (SendDatagram) and takes them all.
class FakeOnlineProvider final : public CPlatformOnlineProvider {
 public:
  explicit FakeOnlineProvider(IOnlineEventSink& sink);
  struct Packet {
    std::vector<uint8_t> bytes;
    uint8_t address[4];
    uint16_t port;
  };
  bool SendDatagram(const uint8_t* bytes, uint32_t byteCount, const uint8_t address[4],
                    uint16_t port) override;
  std::vector<Packet> packets;
};

// The driver's owner: records what the driver tells it; everything on the main thread.
class FakeOwner final : public INetDriverOwner {
 public:
  explicit FakeOwner(INetClock* clock, IDatagramSocketFactory* sockets = nullptr);

  AddConnectionResult AddConnection(CNetDriverConnection* connection) override;
  void RemoveConnection(CNetDriverConnection* connection, uint32_t reason) override;
  bool HasListener() const override { return hasListener; }
  INetOnlineService* GetOnlineService() override { return &onlineStack.Service(); }
  const HandshakeHooks& GetHandshakeHooks() const override { return hooks; }
  const NetEnvironment& GetEnvironment() const override { return environment; }

  NetEnvironment environment;
  HandshakeHooks hooks;
  AddConnectionResult addResult = AddConnectionResult::kAccepted;
  bool hasListener = true;
  // The online core and facade over the recording provider.
  COnlineTestStack onlineStack;
  FakeOnlineProvider& online;
  std::vector<CNetDriverConnection*> added;
  std::vector<std::pair<CNetDriverConnection*, uint32_t>> removed;
};

// A plain UDP socket on 127.0.0.1, for playing a client or a server by hand.
class RawPeer {
 public:
  explicit RawPeer(uint16_t port = 0);
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  uint16_t Port() const { return port_; }
  Ipv4Endpoint Endpoint() const { return Ipv4Endpoint{kLoopback, port_}; }
  void Send(const std::vector<uint8_t>& bytes, uint16_t toPort) const;
  // One datagram within the time limit (real time); false when none came.
  bool Receive(std::vector<uint8_t>* bytes, Ipv4Endpoint* from, int timeoutMs) const;
  // Skips other datagrams (pings, notices) until a handshake reply comes.
  bool ReceiveReply(ConnectReply* reply, int timeoutMs) const;
  void SendRequest(uint16_t toPort, const Guid& protocol, uint32_t connectionValue,
                   uint32_t rate = 256000) const;
  // Everything waiting now.
  std::vector<std::vector<uint8_t>> Drain() const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port nobody uses at the moment (bound and released).
uint16_t FreePort();

// Polls `condition` (real time) until it holds or `timeoutMs` pass.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Names for the tests' lookups; anything else fails.
class StubResolver final : public IHostResolver {
 public:
  explicit StubResolver(std::map<std::string, uint32_t> names) : names_(std::move(names)) {}
  int Lookup(const char* host, addrinfo** results) const override;
  void Release(addrinfo* results) const override;

 private:
  std::map<std::string, uint32_t> names_;
};

Guid TestProtocol();
Guid OtherProtocolGuid();
DriverSettings TestSettings();
DriverSettings OtherSettings();

}  // namespace qv::test
