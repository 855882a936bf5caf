/*
 * Exercises the net manager as the link between drivers and a connection listener. A driver made
 * on demand for a type offers connections to the manager, which queues them while there is no
 * listener and otherwise asks the listener; accepted ones are listed until their driver closes
 * them. Sending, receiving, updates and statistics are then checked across those drivers and
 * connections. Most tests share a fixture whose factory makes fake drivers, and whose log and
 * listener record what the manager caused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/net/loopback/LocalNetDriver.h"
#include "engine/net/udpdriver/UdpDriver.h"
#include "tests/net/mgr/NetMgrFakes.h"

namespace qv::test {
namespace {

class NetMgrTest : public ::testing::Test {
 protected:
  NetMgrTest() {
    // The factory runs when a type is first asked for and not here, so a test can still change
    // initResult_ before its first call to Driver.
    manager_.SetDriverFactory([this](uint32_t type, INetDriverOwner* owner) -> std::unique_ptr<CNetDriver> {
      ++factoryCalls_;
      // Only types 0 and 1 exist for this factory; null tells the manager that there is no such
      // driver.
      if (type > 1) return nullptr;
      auto driver = std::make_unique<FakeDriver>(type, owner, "type" + std::to_string(type), &log_);
      driver->initResult = initResult_;
      return driver;
    });
  }
  // The cast is valid because the fixture's factory makes nothing but FakeDriver objects. The
  // result is null if the type is unknown or Init fails.
  FakeDriver* Driver(uint32_t type) { return static_cast<FakeDriver*>(manager_.FindOrCreateDriver(type)); }

  // The log is declared before the manager and so destroyed after it, because the fake drivers
  // write their names into it from their destructors.
  DriverLog log_;
  FakeListener listener_;  // outlives the manager, which may still call it
  bool initResult_ = true;
  int factoryCalls_ = 0;
  NetMgr manager_{NetMgrRole::kClient, NoEnvironment()};
};

// No factory is set here, so the manager makes its own kinds. Unknown types give null and leave no
// entry behind, and a second request for a known type returns the same object.
TEST(NetMgrDrivers, EngineKindsAndUnknownTypes) {
  NetMgr manager(NetMgrRole::kClient, NoEnvironment());
  EXPECT_EQ(manager.FindOrCreateDriver(2), nullptr);
  EXPECT_EQ(manager.FindOrCreateDriver(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(manager.GetDriverCount(), 0u);
  CNetDriver* loopback = manager.FindOrCreateDriver(kNetDriverLoopback);
  ASSERT_NE(loopback, nullptr);
  EXPECT_NE(dynamic_cast<CLocalNetDriver*>(loopback), nullptr);
  EXPECT_EQ(manager.FindOrCreateDriver(kNetDriverLoopback), loopback);
  EXPECT_EQ(manager.FindDriver(kNetDriverLoopback), loopback);
  EXPECT_EQ(manager.GetDriverCount(), 1u);
}

TEST(NetMgrDrivers, TypeOneIsTheUdpDriver) {
  NetMgr manager(NetMgrRole::kServer);  // the system environment
  CNetDriver* udp = manager.FindOrCreateDriver(kNetDriverUdp);
  ASSERT_NE(udp, nullptr);
  EXPECT_NE(dynamic_cast<CUDPDriver*>(udp), nullptr);
  EXPECT_EQ(manager.FindDriver(kNetDriverUdp), udp);
  // FindDriver only looks; it does not create the missing loopback driver.
  EXPECT_EQ(manager.FindDriver(kNetDriverLoopback), nullptr);
}

TEST_F(NetMgrTest, FailedInitKeepsNoDriver) {
  initResult_ = false;
  EXPECT_EQ(manager_.FindOrCreateDriver(1), nullptr);
  EXPECT_EQ(manager_.GetDriverCount(), 0u);
  // One entry in the log proves that the factory's driver did reach the Init call and was not kept
  // after it failed.
  ASSERT_EQ(log_.destroyed.size(), 1u);  // made, refused, destroyed
  EXPECT_EQ(manager_.FindDriver(1), nullptr);
}

TEST_F(NetMgrTest, DriversGetTheSettingsWhenMadeAndWhenChanged) {
  DriverSettings settings;
  settings.words[0] = 0x11111111u;
  settings.words[3] = 0x44444444u;
  manager_.SetDriverSettings(settings);
  FakeDriver* first = Driver(0);
  ASSERT_EQ(first->settingsSeen.size(), 1u);
  EXPECT_EQ(std::memcmp(&first->settingsSeen[0], &settings, sizeof settings), 0);
  // Made after the first SetDriverSettings, so it receives those settings on creation. The later
  // change then brings both drivers to two records.
  FakeDriver* second = Driver(1);
  // Changes only the test's own copy; the drivers see it through the next SetDriverSettings call.
  settings.words[1] = 7;
  manager_.SetDriverSettings(settings);
  EXPECT_EQ(first->settingsSeen.size(), 2u);
  ASSERT_EQ(second->settingsSeen.size(), 2u);
  EXPECT_EQ(second->settingsSeen[1].words[1], 7u);
}

TEST_F(NetMgrTest, PendingConnectionsAreOfferedOldestFirstWhenTheListenerIsSet) {
  FakeDriver* driver = Driver(1);
  // With no listener nobody can accept the connection yet, so it waits and is left out of
  // GetConnections.
  auto [first, firstResult] = driver->Offer();
  auto [second, secondResult] = driver->Offer(true);
  EXPECT_EQ(firstResult, AddConnectionResult::kQueued);
  EXPECT_EQ(secondResult, AddConnectionResult::kQueued);
  EXPECT_EQ(manager_.GetPendingCount(), 2u);
  EXPECT_TRUE(manager_.GetConnections().empty());

  manager_.SetListener(&listener_);
  ASSERT_EQ(listener_.added.size(), 2u);
  // The listener hears of the waiting connections in the order of their offers, each with its own
  // local flag, and they are listed in that order too.
  EXPECT_EQ(listener_.added[0].first, first);
  EXPECT_FALSE(listener_.added[0].second);
  EXPECT_EQ(listener_.added[1].first, second);
  EXPECT_TRUE(listener_.added[1].second);
  EXPECT_EQ(manager_.GetPendingCount(), 0u);
  EXPECT_EQ(manager_.GetConnections(), (std::vector<CNetDriverConnection*>{first, second}));
}

TEST_F(NetMgrTest, RefusedConnectionsAreNotListed) {
  FakeDriver* driver = Driver(1);
  listener_.accept = false;
  manager_.SetListener(&listener_);
  // The listener is already set, so it is asked during the offer and the driver learns of the
  // refusal from the returned result.
  auto [connection, result] = driver->Offer();
  EXPECT_EQ(result, AddConnectionResult::kRefused);
  EXPECT_EQ(listener_.added.size(), 1u);
  EXPECT_TRUE(manager_.GetConnections().empty());
  EXPECT_TRUE(listener_.removed.empty());  // it never was a connection of the listener's
  EXPECT_EQ(driver->ConnectionCount(), 0u);
}

TEST_F(NetMgrTest, AQueuedConnectionRefusedLaterIsClosedThroughItsDriver) {
  FakeDriver* driver = Driver(1);
  auto [connection, result] = driver->Offer();
  ASSERT_EQ(result, AddConnectionResult::kQueued);
  listener_.accept = false;
  // The offer was answered with kQueued long before, so the driver cannot learn of the refusal
  // from a result. The manager has to call CloseConnection on the driver itself.
  manager_.SetListener(&listener_);
  ASSERT_EQ(driver->closes.size(), 1u);
  EXPECT_EQ(driver->closes[0].reason, kCloseReasonRefused);
  EXPECT_EQ(driver->ConnectionCount(), 0u);
  EXPECT_TRUE(manager_.GetConnections().empty());
  // The closed connection must leave the queue as well, or the manager would keep a pointer to a
  // destroyed object.
  EXPECT_EQ(manager_.GetPendingCount(), 0u);
}

TEST_F(NetMgrTest, RemovingAQueuedConnectionDropsItFromTheQueue) {
  FakeDriver* driver = Driver(1);
  auto [kept, keptResult] = driver->Offer();
  auto [dropped, droppedResult] = driver->Offer();
  // If the queue kept this entry, setting the listener below would offer it a connection that has
  // been destroyed.
  driver->CloseConnection(dropped, 3);  // removed, then destroyed by the driver
  EXPECT_EQ(manager_.GetPendingCount(), 1u);
  manager_.SetListener(&listener_);
  ASSERT_EQ(listener_.added.size(), 1u);
  EXPECT_EQ(listener_.added[0].first, kept);
  // The listener never saw the dropped connection, so it is not told of its removal either.
  EXPECT_TRUE(listener_.removed.empty());

  driver->CloseConnection(kept, 9);
  ASSERT_EQ(listener_.removed.size(), 1u);
  // The driver's reason passes through the manager unchanged.
  EXPECT_EQ(listener_.removed[0].second, 9u);
  EXPECT_TRUE(manager_.GetConnections().empty());
}

TEST_F(NetMgrTest, GuaranteedDeliveryIsDroppedOnLocalConnections) {
  FakeDriver* driver = Driver(0);
  manager_.SetListener(&listener_);
  CNetDriverConnection* remote = driver->Offer(false).first;
  CNetDriverConnection* local = driver->Offer(true).first;
  struct Case {
    CNetDriverConnection* connection;
    uint32_t flags;
    bool reliable;
  };
  // Setting every flag bit shows that the other bits do not disturb the guaranteed one: remote
  // connections still send reliably, local ones still do not.
  const Case cases[] = {{remote, 0, false}, {remote, kNetSendGuaranteed, true}, {remote, 0xFFFFFFFFu, true},
                        {local, 0, false},  {local, kNetSendGuaranteed, false}, {local, 0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    // Emptied for each case, so that entry 0 is the send of this case.
    driver->sends.clear();
    EXPECT_TRUE(manager_.SendMessage(c.connection, MakeMessage(5, 12), c.flags));
    ASSERT_EQ(driver->sends.size(), 1u);
    EXPECT_EQ(driver->sends[0].connection, c.connection);
    EXPECT_EQ(driver->sends[0].reliable, c.reliable)
        << "flags " << c.flags << " local " << c.connection->IsLocal();
    EXPECT_EQ(driver->sends[0].bits, 12u);
  }
  driver->sends.clear();
  // A null connection gives false, and no driver is asked to send.
  EXPECT_FALSE(manager_.SendMessage(nullptr, MakeMessage(5), kNetSendGuaranteed));
  EXPECT_TRUE(driver->sends.empty());
}

TEST_F(NetMgrTest, ReceiveAsksDriversInOrderAndRewindsTheMessage) {
  FakeDriver* first = Driver(0);
  FakeDriver* second = Driver(1);
  manager_.SetListener(&listener_);
  CNetDriverConnection* a = first->Offer().first;
  CNetDriverConnection* b = second->Offer().first;
  CMessageReader partlyRead = MakeMessage(0xABCD1234u);
  // Leaves the read position at bit 20, which the manager has to put back to 0 before handing the
  // message over.
  partlyRead.ReadBits(20);
  // Filled before the first driver's inbox, so the result shows that the order of the drivers
  // decides and not the order of arrival.
  second->inbox.push_back({partlyRead, b});
  first->inbox.push_back({MakeMessage(1), a});

  CMessageReader message;
  CNetDriverConnection* from = nullptr;
  ASSERT_TRUE(manager_.ReceiveMessage(&message, &from));
  EXPECT_EQ(from, a);
  EXPECT_EQ(message.ReadBits(32), 1u);
  ASSERT_TRUE(manager_.ReceiveMessage(&message, &from));
  EXPECT_EQ(from, b);
  EXPECT_EQ(message.GetPosition(), 0u);
  EXPECT_EQ(message.ReadBits(32), 0xABCD1234u);
  EXPECT_FALSE(manager_.ReceiveMessage(&message, &from));
}

TEST_F(NetMgrTest, UpdateRunsEveryDriverAndDestructionGoesLastFirst) {
  FakeDriver* first = Driver(0);
  FakeDriver* second = Driver(1);
  manager_.Update();
  manager_.Update();
  EXPECT_EQ(first->updates, 2);
  EXPECT_EQ(second->updates, 2);

  manager_.SetListener(&listener_);
  CNetDriverConnection* connection = second->Offer().first;
  manager_.Shutdown();
  // Type 0 was made first and is destroyed last.
  EXPECT_EQ(log_.destroyed, (std::vector<std::string>{"type1", "type0"}));
  // The fake driver closes its connections from its destructor, so the manager must keep the
  // listener until all drivers are gone and only then clear it.
  ASSERT_EQ(listener_.removed.size(), 1u);  // the listener hears of the closing connection
  EXPECT_EQ(listener_.removed[0].first, connection);
  EXPECT_EQ(manager_.GetListener(), nullptr);
  EXPECT_EQ(manager_.GetDriverCount(), 0u);
  EXPECT_TRUE(manager_.GetConnections().empty());
}

TEST_F(NetMgrTest, ResetAndHistoryActOnEveryConnection) {
  FakeDriver* driver = Driver(1);
  manager_.SetListener(&listener_);
  CNetDriverConnection* a = driver->Offer().first;
  CNetDriverConnection* b = driver->Offer().first;
  // Gives both connections custom windows; without this call CustomWindows would be null in the
  // loop.
  manager_.SetConnStatsHistory(20);
  for (CNetDriverConnection* connection : {a, b}) {
    ASSERT_NE(connection->CustomWindows(), nullptr);
    connection->StandardWindows()[2].Add(100, 0);
    connection->StandardWindows()[2].Add(100, 500);
    (*connection->CustomWindows())[1].Add(50, 0);
    (*connection->CustomWindows())[1].Add(50, 1000);
  }
  const ConnStats stats = NetMgr::GetConnStats(a);
  // The standard window took in 200 over a time of 500, and 200 * 1000 / 500 = 400. The custom one
  // took in 100 over 1000, which gives 100. Both amounts count, the one at time 0 included.
  EXPECT_FLOAT_EQ(stats.windowRates[2], 400.0f);
  EXPECT_TRUE(stats.hasCustomHistory);
  EXPECT_FLOAT_EQ(stats.customRates[1], 100.0f);

  // Empties the windows but keeps them: the custom ones are still there to be asked for their
  // count.
  manager_.ResetConnStats();
  for (CNetDriverConnection* connection : {a, b}) {
    EXPECT_EQ(connection->StandardWindows()[2].GetCount(), 0u);
    EXPECT_EQ((*connection->CustomWindows())[1].GetCount(), 0u);
  }
  // A history of 0 removes the custom windows altogether, and the statistics then report that
  // there are none.
  manager_.SetConnStatsHistory(0);
  EXPECT_EQ(a->CustomWindows(), nullptr);
  EXPECT_FALSE(NetMgr::GetConnStats(a).hasCustomHistory);
}

}  // namespace
}  // namespace qv::test
