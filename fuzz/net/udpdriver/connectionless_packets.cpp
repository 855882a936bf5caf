// The handshake's connectionless packets from arbitrary senders.
//
// Input: records of {1 byte: sender (low 2 bits; sender 0 plays the server) and a clock step
// (high 6 bits, x 250 ms), 1 byte: length, that many bytes}.
//
// 1. Each record goes through the request and reply decoders: short packets never decode, and a
//    decoded packet encodes back to the same bits.
// 2. The records are fed one by one to a hosting driver (maximum 2 connections, small queue caps)
//    through a fake socket, with a main-thread update after each record that steps the clock:
//    replies go only to senders of whole requests, the connection count stays within the maximum
//    and the unconnected queue within its caps.
// 3. The same records answer a client's handshake: the result is the one the first decodable
//    reply from the server's address dictates (or no reply), whatever the others say.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/net/environment/VirtualClock.h"
#include "engine/net/udpdriver/ConnectionlessPackets.h"
#include "engine/net/udpdriver/UdpDriver.h"
#include "fuzz/common/FuzzCheck.h"

namespace qv {
namespace {

using fuzz::Check;
using Bytes = std::vector<uint8_t>;

constexpr Ipv4Endpoint kLocal{0x0a000001, 27888};
constexpr uint32_t kMaxConnections = 2;

Ipv4Endpoint Sender(uint32_t index) {
  return Ipv4Endpoint{0x0a000100u + index, static_cast<uint16_t>(5000 + index)};
}

struct Record {
  uint32_t sender;
  uint32_t stepMs;
  Bytes bytes;
};

std::vector<Record> Parse(const uint8_t* data, size_t size) {
  std::vector<Record> records;
  size_t at = 0;
  while (at + 2 <= size && records.size() < 64) {
    Record record;
    record.sender = data[at] & 3u;
    record.stepMs = (data[at] >> 2) * 250u;
    const size_t length = data[at + 1];
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    record.bytes.assign(data + at, data + at + take);
    at += take;
    records.push_back(std::move(record));
  }
  return records;
}

// A socket fed by the harness. The driver's receive thread blocks in Wait; the harness knows
// that everything was handled once the inbox is empty and the thread waits again.
class FakeSocket final : public IDatagramSocket {
 public:
  struct Datagram {
    Bytes bytes;
    Ipv4Endpoint peer;
  };

  bool OpenAndBind(const Ipv4Endpoint&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    return true;
  }
  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* bytes = static_cast<const uint8_t*>(data);
    sent_.push_back(Datagram{Bytes(bytes, bytes + size), to});
    return static_cast<int>(size);
  }
  DatagramReceive ReceiveFrom(void* buffer, size_t capacity, size_t* received, Ipv4Endpoint* from) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return DatagramReceive::kError;
    if (inbox_.empty()) return DatagramReceive::kNothing;
    Datagram datagram = std::move(inbox_.front());
    inbox_.pop_front();
    if (datagram.bytes.size() > capacity) return DatagramReceive::kTruncated;
    std::copy(datagram.bytes.begin(), datagram.bytes.end(), static_cast<uint8_t*>(buffer));
    *received = datagram.bytes.size();
    *from = datagram.peer;
    return DatagramReceive::kDatagram;
  }
  DatagramWait Wait(uint32_t timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    const bool ready = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [this] { return !inbox_.empty() || woken_ || !open_; });
    --waiting_;
    if (!open_) return DatagramWait::kError;
    if (woken_) {
      woken_ = false;
      return DatagramWait::kWoken;
    }
    return ready ? DatagramWait::kReadable : DatagramWait::kTimeout;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  bool GetLocalAddress(Ipv4Endpoint* local) const override {
    *local = kLocal;
    return true;
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    changed_.notify_all();
  }
  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

  void Push(Datagram datagram) {
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(std::move(datagram));
    changed_.notify_all();
  }
  // Returns once the receive thread has taken everything and waits again.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return inbox_.empty() && waiting_ > 0; });
  }
  std::vector<Datagram> TakeSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(sent_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Datagram> inbox_;
  std::vector<Datagram> sent_;
  bool open_ = false;
  bool woken_ = false;
  int waiting_ = 0;
};

class FakeSockets final : public IDatagramSocketFactory {
 public:
  std::unique_ptr<IDatagramSocket> CreateSocket() override {
    auto socket = std::make_unique<FakeSocket>();
    last = socket.get();
    return socket;
  }
  FakeSocket* last = nullptr;
};

class Owner final : public INetDriverOwner {
 public:
  Owner(INetClock* clock, IDatagramSocketFactory* sockets) {
    environment.clock = clock;
    environment.sockets = sockets;
  }
  AddConnectionResult AddConnection(CNetDriverConnection*) override { return AddConnectionResult::kAccepted; }
  void RemoveConnection(CNetDriverConnection*, uint32_t) override {}
  bool HasListener() const override { return true; }
  INetOnlineService* GetOnlineService() override { return nullptr; }
  const HandshakeHooks& GetHandshakeHooks() const override { return hooks; }
  const NetEnvironment& GetEnvironment() const override { return environment; }

  NetEnvironment environment;
  HandshakeHooks hooks;
};

DriverSettings Settings() {
  DriverSettings settings;
  settings.words[0] = 0x11223344;
  settings.words[1] = 0x55667788;
  settings.words[2] = 0x99aabbcc;
  settings.words[3] = 0xddeeff00;
  return settings;
}

// Encoding a decoded packet gives back the input's bits (padding bits aside).
void CheckRoundTrip(const Bytes& input, const Bytes& encoded, uint32_t bits) {
  Check(input.size() >= encoded.size());
  for (uint32_t bit = 0; bit < bits; ++bit) {
    Check(((input[bit / 8] >> (bit % 8)) & 1) == ((encoded[bit / 8] >> (bit % 8)) & 1));
  }
}

void CheckDecoders(const Bytes& bytes) {
  ConnectRequest request;
  if (DecodeConnectRequest(bytes.data(), bytes.size(), &request)) {
    Check(bytes.size() >= kConnectRequestBytes);
    Check(IsConnectionlessPacket(bytes.data(), bytes.size()));
    CheckRoundTrip(bytes, EncodeConnectRequest(request), kConnectRequestBits);
  }
  ConnectReply reply;
  if (DecodeConnectReply(bytes.data(), bytes.size(), &reply)) {
    Check(bytes.size() >= kConnectReplyBytes);
    Check(IsConnectionlessPacket(bytes.data(), bytes.size()));
    CheckRoundTrip(bytes, EncodeConnectReply(reply), reply.accepted ? 34 : 35);
  }
}

void RunServer(const std::vector<Record>& records) {
  CVirtualClock clock(0xffffff00u);
  FakeSockets sockets;
  Owner owner(&clock, &sockets);
  CUDPDriver driver(&owner);
  driver.Init();
  driver.SetDriverSettings(Settings());
  UdpDriverLimits limits;
  limits.unconnectedMaxPackets = 4;
  limits.unconnectedMaxBytes = 300;
  driver.SetLimits(limits);
  Check(driver.Host(0, "", kMaxConnections) == 0);
  FakeSocket* socket = sockets.last;

  bool wholeRequestFrom[4] = {};
  for (const Record& record : records) {
    ConnectRequest request;
    if (DecodeConnectRequest(record.bytes.data(), record.bytes.size(), &request))
      wholeRequestFrom[record.sender] = true;
    socket->Push(FakeSocket::Datagram{record.bytes, Sender(record.sender)});
    socket->WaitIdle();
    for (const FakeSocket::Datagram& sent : socket->TakeSent()) {
      if (IsConnectionlessPacket(sent.bytes.data(), sent.bytes.size())) {
        // Only whole requests are ever answered.
        bool known = false;
        for (uint32_t s = 0; s < 4; ++s) known = known || (sent.peer == Sender(s) && wholeRequestFrom[s]);
        Check(known);
      }
    }
    Check(driver.GetConnectionCount() <= kMaxConnections);
    Check(driver.GetUnconnectedPacketCount() <= limits.unconnectedMaxPackets);
    // Records without a clock step pile up between main-thread updates, as in a long frame.
    if (record.stepMs > 0) {
      clock.Advance(record.stepMs);
      driver.Update();
    }
  }
  driver.Shutdown();
}

void RunClient(const std::vector<Record>& records) {
  CVirtualClock clock(0xffffff00u);
  FakeSockets sockets;
  Owner owner(&clock, &sockets);
  bool fed = false;
  owner.hooks.pumpAndDispatch = [&] {
    // The receive thread is parked now; the handshake alone reads the socket.
    if (!fed) {
      for (const Record& record : records)
        sockets.last->Push(FakeSocket::Datagram{record.bytes, Sender(record.sender)});
      fed = true;
    }
    clock.Advance(1000);
  };
  CUDPDriver driver(&owner);
  driver.Init();
  driver.SetDriverSettings(Settings());

  int32_t expected = kConnectNoReply;
  for (const Record& record : records) {
    ConnectReply reply;
    if (record.sender != 0 || !DecodeConnectReply(record.bytes.data(), record.bytes.size(), &reply)) continue;
    expected =
        reply.accepted ? kConnectOk : (reply.serverFull ? kConnectServerFull : kConnectProtocolDiffers);
    break;
  }
  // The client asks Sender(0), the server's address.
  const Ipv4Endpoint server = Sender(0);
  char address[32];
  snprintf(address, sizeof address, "%u.%u.%u.%u:%u", server.address >> 24, (server.address >> 16) & 255,
           (server.address >> 8) & 255, server.address & 255, server.port);
  Check(driver.Connect(address, nullptr, 1, nullptr) == expected);
  Check(driver.GetConnectionCount() == (expected == kConnectOk ? 1u : 0u));
  driver.Shutdown();
}

}  // namespace
}  // namespace qv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<qv::Record> records = qv::Parse(data, size);
  for (const qv::Record& record : records) qv::CheckDecoders(record.bytes);
  qv::RunServer(records);
  qv::RunClient(records);
  return 0;
}
