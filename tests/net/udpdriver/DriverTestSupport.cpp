#include "tests/net/udpdriver/DriverTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/online/platform/AbsentPlatform.h"

namespace qv::test {
namespace {

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  in.sin_port = htons(port);
  return in;
}

}  // namespace

FakeOnlineProvider::FakeOnlineProvider(IOnlineEventSink& sink)
    : CPlatformOnlineProvider(sink, GetAbsentPlatform()) {}

bool FakeOnlineProvider::SendDatagram(const uint8_t* bytes, uint32_t byteCount, const uint8_t address[4],
                                      uint16_t port) {
  // The bytes are copied, so a recorded packet stays valid after the caller reuses its buffer.
  Packet packet{
      std::vector<uint8_t>(bytes, bytes + byteCount), {address[0], address[1], address[2], address[3]}, port};
  packets.push_back(std::move(packet));
  return true;
}

// The cast in the initializer is valid because the factory lambda creates exactly this provider
// type. The stack must be declared before the reference in the class, since members are
// initialized in declaration order. A null clock or socket factory leaves the system's one in
// place.
FakeOwner::FakeOwner(INetClock* clock, IDatagramSocketFactory* sockets)
    : onlineStack([](IOnlineEventSink& sink) { return std::make_unique<FakeOnlineProvider>(sink); }),
      online(static_cast<FakeOnlineProvider&>(onlineStack.Provider())) {
  environment = GetSystemNetEnvironment();
  if (clock != nullptr) environment.clock = clock;
  if (sockets != nullptr) environment.sockets = sockets;
}

// Records the offer whatever the answer, so after a refusal the list counts attempts and not live
// connections.
AddConnectionResult FakeOwner::AddConnection(CNetDriverConnection* connection) {
  added.push_back(connection);
  return addResult;
}

void FakeOwner::RemoveConnection(CNetDriverConnection* connection, uint32_t reason) {
  removed.emplace_back(connection, reason);
}

// With port 0 the kernel picks a free port, which getsockname then reads back. If the socket or
// the bind fails, the port stays 0.
RawPeer::RawPeer(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  sockaddr_in local = ToSockaddr(kLoopback, port);
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
}

RawPeer::~RawPeer() {
  if (fd_ >= 0) close(fd_);
}

void RawPeer::Send(const std::vector<uint8_t>& bytes, uint16_t toPort) const {
  sockaddr_in to = ToSockaddr(kLoopback, toPort);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

bool RawPeer::Receive(std::vector<uint8_t>* bytes, Ipv4Endpoint* from, int timeoutMs) const {
  pollfd wait{fd_, POLLIN, 0};
  if (poll(&wait, 1, timeoutMs) <= 0) return false;
  uint8_t buffer[65536];
  sockaddr_in sender{};
  socklen_t length = sizeof sender;
  // The buffer exceeds the largest UDP payload, so nothing is cut off. MSG_DONTWAIT keeps the time
  // limit honest should the datagram poll announced be gone by now.
  const ssize_t size =
      recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
  if (size < 0) return false;
  bytes->assign(buffer, buffer + size);
  if (from != nullptr) *from = Ipv4Endpoint{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
  return true;
}

// Fixes one deadline up front, so skipped datagrams do not extend the wait: with 100 ms allowed
// and a ping after 30, the next wait is at most 70. Less than one whole millisecond left counts as
// expired.
bool RawPeer::ReceiveReply(ConnectReply* reply, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<uint8_t> bytes;
    if (!Receive(&bytes, nullptr, static_cast<int>(left.count()))) return false;
    if (DecodeConnectReply(bytes.data(), bytes.size(), reply)) return true;
  }
}

void RawPeer::SendRequest(uint16_t toPort, const Guid& protocol, uint32_t connectionValue,
                          uint32_t rate) const {
  ConnectRequest request;
  request.protocol = protocol;
  request.rate = rate;
  request.connectionValue = connectionValue;
  Send(EncodeConnectRequest(request), toPort);
}

std::vector<std::vector<uint8_t>> RawPeer::Drain() const {
  std::vector<std::vector<uint8_t>> all;
  std::vector<uint8_t> bytes;
  while (Receive(&bytes, nullptr, 0)) all.push_back(bytes);
  return all;
}

// The port number is read before the probe's destructor closes the socket, so the caller receives
// a port it can bind itself.
uint16_t FreePort() {
  RawPeer probe;
  return probe.Port();
}

// The condition is tested before the time, so it runs at least once even with a limit of 0.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int StubResolver::Lookup(const char* host, addrinfo** results) const {
  auto it = names_.find(host != nullptr ? host : "");
  if (it == names_.end()) return EAI_NONAME;
  // Zeroed memory leaves ai_next null, making this a list of one entry. Entry and address are
  // separate blocks, so the result has to go back through Release, which frees both.
  auto* info = static_cast<addrinfo*>(calloc(1, sizeof(addrinfo)));
  auto* address = static_cast<sockaddr_in*>(calloc(1, sizeof(sockaddr_in)));
  *address = ToSockaddr(it->second, 0);
  info->ai_family = AF_INET;
  info->ai_socktype = SOCK_DGRAM;
  info->ai_addrlen = sizeof(sockaddr_in);
  info->ai_addr = reinterpret_cast<sockaddr*>(address);
  *results = info;
  return 0;
}

void StubResolver::Release(addrinfo* results) const {
  while (results != nullptr) {
    // The link must be read before its entry is freed.
    addrinfo* next = results->ai_next;
    free(results->ai_addr);
    free(results);
    results = next;
  }
}

Guid TestProtocol() { return ProtocolFromSettings(TestSettings()); }

Guid OtherProtocolGuid() { return ProtocolFromSettings(OtherSettings()); }

DriverSettings TestSettings() {
  DriverSettings settings;
  settings.words[0] = 0x6c3a91d2;
  settings.words[1] = 0x11e4b7f0;
  settings.words[2] = 0x8a55c3e1;
  settings.words[3] = 0x0f1e2d3c;
  return settings;
}

DriverSettings OtherSettings() {
  DriverSettings settings = TestSettings();
  // Flips the lowest bit of the last word, 0x0f1e2d3c to 0x0f1e2d3d, so the two settings differ by
  // a single bit.
  settings.words[3] ^= 1;
  return settings;
}

}  // namespace qv::test
