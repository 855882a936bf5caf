// A hosting driver and a connecting driver in one process, on one virtual clock. The client's
// handshake pump moves the clock 50 ms per step (after a 1 ms real pause, so the server's receive
// thread gets to answer), which runs a 10 s handshake in a fraction of a second.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "engine/net/udp/UdpConnection.h"
#include "engine/net/udpdriver/UdpDriver.h"
#include "tests/net/udpdriver/DriverTestSupport.h"
#include "tests/net/udpdriver/PrivateNetwork.h"

namespace qv::test {

inline constexpr uint32_t kPumpStepMs = 50;
// Near the 32-bit wrap, so every deadline of a test crosses it.
inline constexpr uint32_t kClockStart = 0xfffff000u;

class UdpDriverFixture : public ::testing::Test {
 protected:
  UdpDriverFixture() {
    clientOwner.hooks.pumpAndDispatch = [this] {
      ++pumps;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock.Advance(kPumpStepMs);
    };
    server = std::make_unique<CUDPDriver>(&serverOwner);
    client = std::make_unique<CUDPDriver>(&clientOwner);
    server->Init();
    client->Init();
    server->SetDriverSettings(TestSettings());
    client->SetDriverSettings(TestSettings());
  }

  // Hosts on a free port of 127.0.0.1 and answers it.
  uint16_t HostServer(uint32_t maxConnections) {
    const uint16_t port = FreePort();
    EXPECT_EQ(server->Host(port, "127.0.0.1", maxConnections), 0);
    return port;
  }

  static std::string At(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

  // Runs both drivers' main-thread steps until `condition` holds.
  bool PumpUntil(const std::function<bool()>& condition, uint32_t stepMs = 10) {
    return WaitUntil([&] {
      clock.Advance(stepMs);
      server->Update();
      client->Update();
      return condition();
    });
  }

  CVirtualClock clock{kClockStart};
  FakeOwner serverOwner{&clock};
  FakeOwner clientOwner{&clock};
  int pumps = 0;
  // Declared after the owners: a driver tells its owner about its connections when it goes.
  std::unique_ptr<CUDPDriver> server;
  std::unique_ptr<CUDPDriver> client;
};

inline CUDPConnection* AsUdp(CNetDriverConnection* connection) {
  return static_cast<CUDPConnection*>(connection);
}

}  // namespace qv::test
