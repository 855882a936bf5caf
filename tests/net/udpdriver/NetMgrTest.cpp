// The UDP driver under the real net manager: a connection that arrives before the server side has
// a listener waits in the manager's queue, alive, and carries messages once it is taken.
#include <gtest/gtest.h>

#include <thread>

#include "engine/net/message/Message.h"
#include "engine/net/mgr/NetMgr.h"
#include "tests/net/udpdriver/DriverFixture.h"

namespace qv {
namespace {

class RecordingListener final : public INetConnectionListener {
 public:
  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override {
    added.push_back(connection);
    EXPECT_FALSE(local);
    return true;
  }
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override {
    removed.emplace_back(connection, reason);
  }
  std::vector<CNetDriverConnection*> added;
  std::vector<std::pair<CNetDriverConnection*, uint32_t>> removed;
};

TEST(UdpDriverWithNetMgr, QueuedConnectionIsTakenWhenTheListenerArrives) {
  CVirtualClock clock(test::kClockStart);
  NetEnvironment environment = GetSystemNetEnvironment();
  environment.clock = &clock;
  NetMgr serverMgr(NetMgrRole::kServer, environment);
  NetMgr clientMgr(NetMgrRole::kClient, environment);
  serverMgr.SetDriverSettings(test::TestSettings());
  clientMgr.SetDriverSettings(test::TestSettings());
  clientMgr.SetHandshakeHooks(HandshakeHooks{[&] {
                                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                               clock.Advance(test::kPumpStepMs);
                                             },
                                             nullptr});
  RecordingListener serverListener;
  RecordingListener clientListener;
  clientMgr.SetListener(&clientListener);

  const uint16_t port = test::FreePort();
  ASSERT_EQ(serverMgr.FindOrCreateDriver(kNetDriverUdp)->Host(port, "127.0.0.1", 4), 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(clientMgr.FindOrCreateDriver(kNetDriverUdp)->Connect(address.c_str(), nullptr, 3, nullptr),
            kConnectOk);
  ASSERT_EQ(clientListener.added.size(), 1u);

  // No listener on the server yet: the connection is queued by the manager, kept by the driver.
  serverMgr.Update();
  EXPECT_EQ(serverMgr.GetPendingCount(), 1u);

  CMessageWriter writer;
  writer.WriteBits(0xc0ffee, 24);
  ASSERT_TRUE(clientMgr.SendMessage(clientListener.added[0], CMessageReader(writer), kNetSendGuaranteed));

  serverMgr.SetListener(&serverListener);
  ASSERT_EQ(serverListener.added.size(), 1u);
  EXPECT_EQ(serverMgr.GetPendingCount(), 0u);

  CMessageReader message;
  CNetDriverConnection* from = nullptr;
  ASSERT_TRUE(test::WaitUntil([&] {
    clock.Advance(10);
    clientMgr.Update();
    serverMgr.Update();
    return serverMgr.ReceiveMessage(&message, &from);
  }));
  EXPECT_EQ(from, serverListener.added[0]);
  EXPECT_EQ(message.ReadBits(24), 0xc0ffeeu);

  // The client leaving tells the server through the disconnect notice.
  clientMgr.Shutdown();
  ASSERT_TRUE(test::WaitUntil([&] {
    clock.Advance(10);
    serverMgr.Update();
    return !serverListener.removed.empty();
  }));
  EXPECT_EQ(serverListener.removed[0].first, serverListener.added[0]);
  EXPECT_EQ(serverListener.removed[0].second, kCloseReasonDriverClosing);
}

}  // namespace
}  // namespace qv
