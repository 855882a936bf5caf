/*
 * Pairs a client and a server net manager in one process through their loopback drivers, then
 * checks message exchange, closing and teardown. One Pair call links both drivers, and each
 * manager's Update then offers that side's connection to its listener, which accepts or refuses
 * it. A message sent on one side waits in the other side's driver until that manager receives it.
 * When either side closes, refuses or is destroyed, the other has to end up unpaired. Tests
 * therefore pair first, update next and only then take connections from the listeners.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/net/loopback/LocalNetDriver.h"
#include "engine/net/message/Message.h"
#include "engine/net/mgr/NetMgr.h"

namespace qv {
namespace {

// Records each offer before answering it, so a refused connection still shows up in added. The
// stored pointers are not owned, and after a removal they serve only for comparison.
class RecordingListener : public INetConnectionListener {
 public:
  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override {
    added.push_back(connection);
    addedLocal.push_back(local);
    return accept;
  }
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override {
    removed.push_back({connection, reason});
  }
  // The answer to the next offer. It has to be set before the Update or SetListener call that
  // makes the offer.
  bool accept = true;
  std::vector<CNetDriverConnection*> added;
  std::vector<bool> addedLocal;
  std::vector<std::pair<CNetDriverConnection*, uint32_t>> removed;
};

// Shared by all managers and alive until the program ends, so it stays valid for as long as any
// Side uses it.
const NetEnvironment& NoEnvironment() {
  static const NetEnvironment environment;
  return environment;
}

CMessageReader MakeMessage(uint32_t value) {
  CMessageWriter writer;
  writer.WriteBits(value, 32);
  return CMessageReader(writer);
}

// One engine side: a net manager with its loopback driver. The listener outlives the manager.
struct Side {
  explicit Side(NetMgrRole role, bool withListener = true)
      : manager(std::make_unique<NetMgr>(role, NoEnvironment())) {
    // Without a listener the manager has nobody to ask, and an offered connection stays pending
    // until SetListener is called.
    if (withListener) manager->SetListener(&listener);
    // The downcast relies on the loopback type being served by CLocalNetDriver.
    driver = static_cast<CLocalNetDriver*>(manager->FindOrCreateDriver(kNetDriverLoopback));
  }
  // Drains every waiting message as its 32-bit value.
  std::vector<uint32_t> ReceiveAll(CNetDriverConnection** from = nullptr) {
    std::vector<uint32_t> values;
    CMessageReader message;
    CNetDriverConnection* connection = nullptr;
    while (manager->ReceiveMessage(&message, &connection)) {
      values.push_back(message.ReadBits(32));
      // Keeps only the sender of the last message, and leaves the caller's pointer untouched if
      // nothing was waiting.
      if (from != nullptr) *from = connection;
    }
    return values;
  }
  // Declared before the manager, so it is destroyed after it and can still take callbacks during
  // the manager's teardown.
  RecordingListener listener;
  std::unique_ptr<NetMgr> manager;
  // Owned by the manager, so it dangles once the manager is reset.
  CLocalNetDriver* driver = nullptr;
};

TEST(LocalNetDriver, FixedAnswers) {
  Side side(NetMgrRole::kClient);
  EXPECT_TRUE(side.driver->Init());
  EXPECT_EQ(side.driver->GetType(), kNetDriverLoopback);
  EXPECT_EQ(side.driver->Host(0, nullptr, 4), 1);
  EXPECT_EQ(side.driver->Connect("x", nullptr, 0, nullptr), 0);
  EXPECT_EQ(side.driver->OpenClientSocket(nullptr), 1);
}

TEST(LocalNetDriver, SendWhileUnpairedFailsAndQueuesNothing) {
  Side client(NetMgrRole::kClient);
  Side server(NetMgrRole::kServer);
  EXPECT_FALSE(client.driver->SendMessage(MakeMessage(1), nullptr, false));
  EXPECT_EQ(server.driver->GetQueuedCount(), 0u);
  EXPECT_EQ(client.driver->GetQueuedCount(), 0u);

  // Pairing with null or with itself must be ignored and leave the driver free for the real
  // pairing below.
  client.driver->Pair(nullptr);
  client.driver->Pair(client.driver);
  EXPECT_EQ(client.driver->GetPeer(), nullptr);
  client.driver->Pair(server.driver);
  EXPECT_EQ(client.driver->GetPeer(), server.driver);
  Side third(NetMgrRole::kClient);
  third.driver->Pair(server.driver);  // already paired: refused
  EXPECT_EQ(third.driver->GetPeer(), nullptr);
  EXPECT_EQ(server.driver->GetPeer(), client.driver);
}

TEST(LocalNetDriver, ClientAndServerExchangeMessagesBothWays) {
  Side client(NetMgrRole::kClient);
  Side server(NetMgrRole::kServer);
  client.driver->Pair(server.driver);
  // Each manager has to run its own Update, because a side's listener learns of the connection
  // only through that side's manager.
  client.manager->Update();
  server.manager->Update();
  ASSERT_EQ(client.listener.added.size(), 1u);
  ASSERT_EQ(server.listener.added.size(), 1u);
  EXPECT_TRUE(client.listener.addedLocal[0]);
  CNetDriverConnection* toServer = client.listener.added[0];
  CNetDriverConnection* toClient = server.listener.added[0];
  EXPECT_TRUE(toServer->IsLocal());

  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(client.manager->SendMessage(toServer, MakeMessage(100 + i), kNetSendGuaranteed));
    EXPECT_TRUE(server.manager->SendMessage(toClient, MakeMessage(200 + i), 0));
  }
  CNetDriverConnection* from = nullptr;
  EXPECT_EQ(server.ReceiveAll(&from), (std::vector<uint32_t>{100, 101, 102, 103, 104}));
  // The receiver is given its own connection object, not the one the sender used, so a reply can
  // go straight back through it.
  EXPECT_EQ(from, toClient);
  EXPECT_EQ(client.ReceiveAll(&from), (std::vector<uint32_t>{200, 201, 202, 203, 204}));
  EXPECT_EQ(from, toServer);

  // Queue nodes are reused rather than made anew for every message.
  const size_t nodes = server.driver->GetFreeNodeCount();
  // Sends and drains one message at a time, so a single node is enough for all fifty. A free count
  // that grew would mean nodes were being added instead of reused.
  for (uint32_t i = 0; i < 50; ++i) {
    client.manager->SendMessage(toServer, MakeMessage(i), 0);
    server.ReceiveAll();
  }
  EXPECT_EQ(server.driver->GetFreeNodeCount(), nodes);
}

TEST(LocalNetDriver, MessagesSentBeforeThePeerOfferedItsConnectionArriveLaterInOrder) {
  Side client(NetMgrRole::kClient);
  Side server(NetMgrRole::kServer);
  client.driver->Pair(server.driver);
  // Only the client updates, so the server's listener has not yet been offered its connection when
  // the messages are sent.
  client.manager->Update();
  CNetDriverConnection* toServer = client.listener.added.at(0);
  for (uint32_t i = 0; i < 3; ++i) client.manager->SendMessage(toServer, MakeMessage(i + 1), 0);
  EXPECT_EQ(server.driver->GetQueuedCount(), 3u);
  EXPECT_TRUE(server.ReceiveAll().empty());  // nobody on that side knows the connection yet
  server.manager->Update();
  EXPECT_EQ(server.ReceiveAll(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(LocalNetDriver, ClosingOneSideRemovesBothWithReasonOneForTheOther) {
  for (bool closeClient : {true, false}) {
    Side client(NetMgrRole::kClient);
    Side server(NetMgrRole::kServer);
    client.driver->Pair(server.driver);
    client.manager->Update();
    server.manager->Update();
    // Leaves a message waiting in the server's driver, so the queue check below shows that closing
    // clears it.
    client.manager->SendMessage(client.listener.added.at(0), MakeMessage(9), 0);
    Side& closer = closeClient ? client : server;
    Side& other = closeClient ? server : client;
    CNetDriverConnection* closed = closer.listener.added.at(0);
    // Reason 7 goes to the closer's own listener only; the other side is told
    // kCloseReasonUnpaired, whichever side closes.
    closer.driver->CloseConnection(closed, 7);

    ASSERT_EQ(closer.listener.removed.size(), 1u);
    EXPECT_EQ(closer.listener.removed[0], std::make_pair(closed, 7u));
    ASSERT_EQ(other.listener.removed.size(), 1u);
    EXPECT_EQ(other.listener.removed[0], std::make_pair(other.listener.added.at(0), kCloseReasonUnpaired));
    for (Side* side : {&client, &server}) {
      EXPECT_EQ(side->driver->GetPeer(), nullptr);
      EXPECT_EQ(side->driver->GetConnection(), nullptr);
      EXPECT_EQ(side->driver->GetQueuedCount(), 0u);
      EXPECT_TRUE(side->manager->GetConnections().empty());
      EXPECT_FALSE(side->driver->SendMessage(MakeMessage(1), nullptr, false));
    }
  }
}

// The refusal and queued paths, each ended by destroying the two managers in either order; under
// AddressSanitizer this shows that no side keeps a pointer to a destroyed connection or driver.
enum class Path { kRefused, kQueued, kQueuedThenAccepted, kQueuedThenRefused };

// The parameter holds the path and whether the client is destroyed first.
class LoopbackLifetime : public ::testing::TestWithParam<std::tuple<Path, bool>> {};

TEST_P(LoopbackLifetime, BothSidesStaySound) {
  const auto [path, destroyClientFirst] = GetParam();
  Side client(NetMgrRole::kClient);
  // Only the refused path starts with a server listener. In the other three the server's Update
  // finds none and queues the connection.
  Side server(NetMgrRole::kServer, /*withListener=*/path == Path::kRefused);
  // Set before any offer is made. The plain refusal happens during Update, the queued one later,
  // inside SetListener.
  server.listener.accept = path != Path::kRefused && path != Path::kQueuedThenRefused;
  client.driver->Pair(server.driver);
  client.manager->Update();
  CNetDriverConnection* toServer = client.listener.added.at(0);
  client.manager->SendMessage(toServer, MakeMessage(1), 0);
  server.manager->Update();

  switch (path) {
    case Path::kRefused:
      // Both sides are unpaired: the client's connection is removed with reason 1.
      EXPECT_EQ(server.listener.added.size(), 1u);
      EXPECT_TRUE(server.manager->GetConnections().empty());
      ASSERT_EQ(client.listener.removed.size(), 1u);
      EXPECT_EQ(client.listener.removed[0], std::make_pair(toServer, kCloseReasonUnpaired));
      EXPECT_EQ(client.driver->GetPeer(), nullptr);
      EXPECT_EQ(server.driver->GetPeer(), nullptr);
      EXPECT_FALSE(client.driver->SendMessage(MakeMessage(2), nullptr, false));
      break;
    case Path::kQueued:
      EXPECT_EQ(server.manager->GetPendingCount(), 1u);
      EXPECT_NE(server.driver->GetConnection(), nullptr);
      // Adds a second message while the connection is still pending, so teardown happens with
      // messages queued and nobody having accepted.
      client.manager->SendMessage(toServer, MakeMessage(2), 0);
      break;
    case Path::kQueuedThenAccepted:
      server.manager->SetListener(&server.listener);
      // SetListener offers the pending connection itself; no further Update is needed.
      ASSERT_EQ(server.listener.added.size(), 1u);
      EXPECT_EQ(server.listener.added[0], server.driver->GetConnection());
      client.manager->SendMessage(toServer, MakeMessage(2), 0);
      // Message 1 was sent before the connection was offered and message 2 after it was accepted,
      // and the order must hold across that change.
      EXPECT_EQ(server.ReceiveAll(), (std::vector<uint32_t>{1, 2}));
      break;
    case Path::kQueuedThenRefused:
      server.manager->SetListener(&server.listener);
      EXPECT_EQ(server.listener.added.size(), 1u);
      // The side that refuses gets no removal callback, since it never accepted the connection.
      // Only the client, whose connection was live, is told.
      EXPECT_TRUE(server.listener.removed.empty());
      EXPECT_EQ(server.manager->GetPendingCount(), 0u);
      ASSERT_EQ(client.listener.removed.size(), 1u);
      EXPECT_EQ(client.listener.removed[0].second, kCloseReasonUnpaired);
      EXPECT_EQ(client.driver->GetPeer(), nullptr);
      EXPECT_EQ(server.driver->GetConnection(), nullptr);
      break;
  }

  if (destroyClientFirst) {
    // From here client.driver and toServer point at destroyed objects, so only the server's state
    // is checked.
    client.manager.reset();
    // A connection still waiting for a listener must leave the pending list too, or a later
    // SetListener would offer a destroyed one.
    EXPECT_EQ(server.manager->GetPendingCount(), 0u);
    EXPECT_EQ(server.driver->GetConnection(), nullptr);
    server.manager.reset();
  } else {
    server.manager.reset();
    EXPECT_TRUE(client.manager->GetConnections().empty());
    EXPECT_EQ(client.driver->GetPeer(), nullptr);
    client.manager.reset();
  }
}

std::string PathName(const ::testing::TestParamInfo<std::tuple<Path, bool>>& info) {
  static const char* const kNames[] = {"Refused", "Queued", "QueuedThenAccepted", "QueuedThenRefused"};
  // The enumerator's value is the index, so kNames must keep the order of Path. kQueued is 1 and,
  // with true, gives Queued_ClientDestroyedFirst. The names must also be unique for gtest to
  // accept them.
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) +
         (std::get<1>(info.param) ? "_ClientDestroyedFirst" : "_ServerDestroyedFirst");
}

// Four paths times two destruction orders give eight tests.
INSTANTIATE_TEST_SUITE_P(Paths, LoopbackLifetime,
                         ::testing::Combine(::testing::Values(Path::kRefused, Path::kQueued,
                                                              Path::kQueuedThenAccepted,
                                                              Path::kQueuedThenRefused),
                                            ::testing::Bool()),
                         PathName);

}  // namespace
}  // namespace qv
