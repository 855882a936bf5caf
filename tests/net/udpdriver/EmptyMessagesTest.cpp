// Empty messages through the real net managers and both drivers: every driver takes them and
// delivers nothing for them, and they cost none of the messages sent around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/mgr/NetMgr.h"
#include "tests/net/udpdriver/SimulatedNetworkSetup.h"

namespace qv {
namespace {

class AcceptingListener final : public INetConnectionListener {
 public:
  bool OnConnectionAdded(CNetDriverConnection* connection, bool /*local*/) override {
    added.push_back(connection);
    return true;
  }
  void OnConnectionRemoved(CNetDriverConnection* /*connection*/, uint32_t /*reason*/) override {}
  std::vector<CNetDriverConnection*> added;
};

CMessageReader Value(uint32_t value) {
  CMessageWriter writer;
  writer.WriteBits(value, 32);
  return CMessageReader(writer);
}

// A client and a server net manager joined by one driver type, on the simulated network.
class Sides {
 public:
  explicit Sides(uint32_t driverType) : setup_(41), type_(driverType) {
    server_ = std::make_unique<NetMgr>(NetMgrRole::kServer, setup_.environment);
    client_ = std::make_unique<NetMgr>(NetMgrRole::kClient, setup_.environment);
    server_->SetListener(&serverListener_);
    client_->SetListener(&clientListener_);
    server_->SetDriverSettings(test::TestSettings());
    client_->SetDriverSettings(test::TestSettings());
    CNetDriver* serverDriver = server_->FindOrCreateDriver(type_);
    CNetDriver* clientDriver = client_->FindOrCreateDriver(type_);
    if (type_ == kNetDriverLoopback) {
      clientDriver->Pair(serverDriver);
    } else {
      client_->SetHandshakeHooks(HandshakeHooks{[this] { setup_.clock.Advance(test::kPumpStepMs); }, nullptr});
      EXPECT_EQ(serverDriver->Host(kServerEnd.port, "127.0.0.1", 4), 0);
      EXPECT_EQ(clientDriver->Connect("127.0.0.1:27888", nullptr, 5, nullptr), kConnectOk);
    }
    Pump();
  }

  ~Sides() {
    client_.reset();
    server_.reset();
  }

  CNetDriverConnection* ToServer() const {
    return clientListener_.added.empty() ? nullptr : clientListener_.added.front();
  }
  bool Connected() const { return ToServer() != nullptr && !serverListener_.added.empty(); }
  NetMgr& Client() { return *client_; }

  // Runs both sides for a second of virtual time; every message the server received, in order.
  std::vector<CMessageReader> ReceiveAtServer() {
    std::vector<CMessageReader> received;
    for (int step = 0; step < 100; ++step) {
      Pump();
      CMessageReader message;
      CNetDriverConnection* from = nullptr;
      while (server_->ReceiveMessage(&message, &from)) received.push_back(message);
    }
    return received;
  }

 private:
  static constexpr Ipv4Endpoint kServerEnd{0x7f000001, 27888};

  void Pump() {
    setup_.clock.Advance(10);
    client_->Update();
    server_->Update();
    if (type_ == kNetDriverUdp) {
      Ipv4Endpoint clientEnd;
      auto* udp = static_cast<CUDPDriver*>(client_->FindDriver(kNetDriverUdp));
      ASSERT_TRUE(udp->GetLocalEndpoint(&clientEnd));
      clientEnd.address = kServerEnd.address;
      ASSERT_TRUE(setup_.Settle({{clientEnd, kServerEnd}, {kServerEnd, clientEnd}}, 2));
    }
  }

  test::SimulatedNetworkSetup setup_;
  uint32_t type_;
  AcceptingListener serverListener_;
  AcceptingListener clientListener_;
  std::unique_ptr<NetMgr> server_;
  std::unique_ptr<NetMgr> client_;
};

TEST(EmptyMessages, EveryDriverTakesThemAndDeliversNothingForThem) {
  for (const uint32_t type : {kNetDriverLoopback, kNetDriverUdp}) {
    SCOPED_TRACE(type == kNetDriverLoopback ? "loopback" : "udp");
    Sides sides(type);
    ASSERT_TRUE(sides.Connected());
    const CMessageReader empty;
    // Each kind in one datagram on the UDP link: an empty message between two others.
    for (const uint32_t flags : {kNetSendGuaranteed, 0u}) {
      const uint32_t base = flags == kNetSendGuaranteed ? 10 : 20;
      EXPECT_TRUE(sides.Client().SendMessage(sides.ToServer(), Value(base + 1), flags));
      EXPECT_TRUE(sides.Client().SendMessage(sides.ToServer(), empty, flags));
      EXPECT_TRUE(sides.Client().SendMessage(sides.ToServer(), Value(base + 2), flags));
    }
    const std::vector<CMessageReader> received = sides.ReceiveAtServer();
    std::vector<uint32_t> values;
    for (CMessageReader message : received) {
      EXPECT_EQ(message.GetLength(), 32u);
      values.push_back(message.ReadBits(32));
    }
    // The UDP link delivers a datagram's reliable messages before its unreliable ones.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<uint32_t>{11, 12, 21, 22}));
  }
}

}  // namespace
}  // namespace qv
