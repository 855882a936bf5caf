// The driver's threads under load: receive threads of a server and several clients handle
// traffic while the main thread sends, closes connections and shuts the drivers down. Run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "engine/net/message/Message.h"
#include "tests/net/udpdriver/DriverFixture.h"

namespace qv {
namespace {

// Writes words + 1 words, so even words = 0 gives a message of 32 bits.
CMessageReader Payload(uint32_t value, uint32_t words) {
  CMessageWriter writer;
  for (uint32_t i = 0; i <= words; ++i) writer.WriteBits(value + i, 32);
  return CMessageReader(writer);
}

// The driver is declared after its owner and so destroyed first, as it was built with a pointer to
// that owner.
struct Client {
  std::unique_ptr<test::FakeOwner> owner;
  std::unique_ptr<CUDPDriver> driver;
  CNetDriverConnection* connection = nullptr;
};

class DriverThreads : public test::UdpDriverFixture {};

// Four clients and one server share a virtual clock that moves 5 ms a round, 1500 ms in all.
// Closing from the server, closing from a client and shutting down the server come at rounds 100,
// 150 and 200, so each happens amid traffic and is followed by more of it.
TEST_F(DriverThreads, TrafficWhileClosingAndShuttingDown) {
  const uint16_t port = HostServer(8);
  std::vector<Client> clients(4);
  for (size_t i = 0; i < clients.size(); ++i) {
    Client& c = clients[i];
    c.owner = std::make_unique<test::FakeOwner>(&clock);
    c.owner->hooks = clientOwner.hooks;
    c.driver = std::make_unique<CUDPDriver>(c.owner.get());
    c.driver->Init();
    c.driver->SetDriverSettings(test::TestSettings());
    ASSERT_EQ(c.driver->Connect(At(port).c_str(), nullptr, static_cast<uint32_t>(i), nullptr), kConnectOk);
    c.connection = c.owner->added.at(0);
  }
  ASSERT_TRUE(PumpUntil([&] { return serverOwner.added.size() == clients.size(); }));

  size_t receivedAtServer = 0;
  size_t receivedAtClients = 0;
  for (int round = 0; round < 300; ++round) {
    clock.Advance(5);
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      // Every third round is sent unreliably, and the length runs from 1 to 40 words. The result
      // is ignored, since sends on closed connections are expected later in the run.
      c.driver->SendMessage(Payload(static_cast<uint32_t>(round), round % 40), c.connection, round % 3 != 0);
      c.driver->Update();
      CMessageReader message;
      CNetDriverConnection* from = nullptr;
      while (c.driver->ReceiveMessage(&message, &from)) ++receivedAtClients;
    }
    // The added list still holds connections that were closed since, so this loop also tries to
    // send on those, and after round 200 on a driver that has shut down.
    for (CNetDriverConnection* connection : serverOwner.added) {
      server->SendMessage(Payload(static_cast<uint32_t>(round), 3), connection, true);
    }
    server->Update();
    CMessageReader message;
    CNetDriverConnection* from = nullptr;
    while (server->ReceiveMessage(&message, &from)) ++receivedAtServer;

    if (round == 100) server->CloseConnection(serverOwner.added[0], 11);              // the server kicks one
    if (round == 150) clients[1].driver->CloseConnection(clients[1].connection, 12);  // one leaves
    if (round == 200) server->Shutdown();  // while the clients keep sending
    // A real pause, because the receive threads need actual time to run; advancing the virtual
    // clock gives them none.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (Client& c : clients) c.driver->Shutdown();

  EXPECT_GT(receivedAtServer, 0u);
  EXPECT_GT(receivedAtClients, 0u);
  // Every server-side connection was removed exactly once.
  std::vector<CNetDriverConnection*> removed;
  for (auto& [connection, reason] : serverOwner.removed) removed.push_back(connection);
  // Sorting puts equal pointers side by side, so adjacent_find detects a connection reported as
  // removed twice. With no repeats, the equal count below means that none was left out.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(std::adjacent_find(removed.begin(), removed.end()), removed.end());
  EXPECT_EQ(removed.size(), serverOwner.added.size());
  EXPECT_EQ(server->GetConnectionCount(), 0u);
  EXPECT_FALSE(server->IsReceiveThreadRunning());
}

// Hosts and connects five times on the same two driver objects, without a Shutdown call in
// between. Both receive threads must be running after each round, and the client must then still
// be able to open a client socket and report a nonzero port.
TEST_F(DriverThreads, RepeatedHostAndConnectRestartTheThread) {
  for (int i = 0; i < 5; ++i) {
    const uint16_t port = HostServer(4);
    ASSERT_EQ(client->Connect(At(port).c_str(), nullptr, static_cast<uint32_t>(i), nullptr), kConnectOk);
    EXPECT_TRUE(server->IsReceiveThreadRunning());
    EXPECT_TRUE(client->IsReceiveThreadRunning());
    uint16_t clientPort = 0;
    ASSERT_EQ(client->OpenClientSocket(&clientPort), 0);
    EXPECT_NE(clientPort, 0);
  }
}

}  // namespace
}  // namespace qv
