// The connection manager over the simulated network: routing, the two queues, the online
// service's part, and the limits under a flood.
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/connection/NetConnectionMgr.h"
#include "engine/online/platform/AbsentPlatform.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/net/mesh/connection/MeshLink.h"
#include "tests/net/reliable/TestDatagrams.h"
#include "tests/online/fakes/OnlineTestStack.h"

namespace qv::testing_mesh {
namespace {

using testing_net::PatternMessage;
using testing_net::SameBits;

// The provider under the manager's online service: records what the manager offers it and how
// many acceptor references are held.
class RecordingProvider final : public CPlatformOnlineProvider {
 public:
  explicit RecordingProvider(IOnlineEventSink& sink) : CPlatformOnlineProvider(sink, GetAbsentPlatform()) {}
  // Copies the bytes and the address, since the checks run after the call has returned. The answer
  // is whatever the test put in take: true means the service keeps the datagram, false leaves it
  // to the manager.
  bool SendDatagram(const uint8_t* bytes, uint32_t count, const uint8_t address[4], uint16_t port) override {
    offered.emplace_back(bytes, bytes + count);
    lastAddress.assign(address, address + 4);
    lastPort = port;
    return take;
  }
  void AddP2PSessionAcceptor() override { ++acceptors; }
  // The count goes up and down rather than being a flag, so a reference taken twice or released
  // twice would show as 2 or -1.
  void ReleaseP2PSessionAcceptor() override { --acceptors; }

  bool take = false;
  int acceptors = 0;
  std::vector<std::vector<uint8_t>> offered;
  std::vector<uint8_t> lastAddress;
  uint16_t lastPort = 0;
};

// Owns what a manager needs around it: clock, simulated network and online stack, joined in
// transport_ by plain pointers. Each test creates its managers and peers as locals, so they are
// gone before these members are destroyed.
class MeshManagerTest : public ::testing::Test {
 protected:
  MeshManagerTest() : network_(clock_, 21) {
    transport_.net.clock = &clock_;
    transport_.net.sockets = &network_;
    transport_.online = &stack_.Service();
  }

  // A connection on a socket of its own, aimed at the manager's port.
  ConnectionRef Peer(CNetConnectionMgr& manager, uint16_t* port) {
    // The manager must have opened its socket before this runs, because its bound port is read
    // here. Port 0 lets the network choose the peer's own port, which comes back through the out
    // parameter and is how the tests name this peer as a sender.
    ConnectionRef peer = MakeConnection(0, 0, true, transport_);
    peer->Open(0, port);
    peer->SetRemoteAddress(MeshAddress::FromSocket(kLocal, manager.GetBoundPort()));
    return peer;
  }

  static constexpr uint32_t kLocal = CSimulatedNetwork::kDefaultHostAddress;
  CVirtualClock clock_;
  CSimulatedNetwork network_;
  // The stack builds its provider through this factory, so the cast on the next member is valid
  // only while the factory makes a RecordingProvider. service_ must also stay declared after
  // stack_, as members are initialised in declaration order.
  COnlineTestStack stack_{[](IOnlineEventSink& sink) { return std::make_unique<RecordingProvider>(sink); }};
  RecordingProvider& service_ = static_cast<RecordingProvider&>(stack_.Provider());
  MeshTransport transport_;
};

TEST_F(MeshManagerTest, HoldsOneAcceptorReferenceForItsLifetime) {
  {
    // The inner block ends the manager's life before the second check, which therefore sees the
    // effect of its destructor.
    CNetConnectionMgr manager(0, 0, transport_);
    EXPECT_EQ(service_.acceptors, 1);
  }
  EXPECT_EQ(service_.acceptors, 0);
}

// Two peers share one host address and differ only in port, so the port has to take part in the
// lookup. Each message must surface on the connection made for its sender.
TEST_F(MeshManagerTest, RoutesDatagramsByTheirSender) {
  CNetConnectionMgr manager(0, 0, transport_);
  ASSERT_TRUE(manager.OpenSocket(0));
  uint16_t port1 = 0, port2 = 0;
  ConnectionRef peer1 = Peer(manager, &port1);
  ConnectionRef peer2 = Peer(manager, &port2);
  CNetConnection* to1 = manager.FindOrCreateConnection(MeshAddress::FromSocket(kLocal, port1), true);
  CNetConnection* to2 = manager.FindOrCreateConnection(MeshAddress::FromSocket(kLocal, port2), true);
  // Asking again for a known address gives back the same connection, so the count stays at 2.
  EXPECT_EQ(manager.FindOrCreateConnection(MeshAddress::FromSocket(kLocal, port1), true), to1);
  EXPECT_EQ(manager.GetConnections().size(), 2u);

  peer1->QueueMessage(PatternMessage(1, 40), true);
  peer2->QueueMessage(PatternMessage(2, 40), true);
  // Update puts the queued messages on the network, and a single Poll has to read both datagrams
  // and hand each to its connection.
  peer1->Update();
  peer2->Update();
  manager.Poll();
  CMessageReader m;
  ASSERT_TRUE(to1->PopReceived(&m));
  EXPECT_TRUE(SameBits(m, PatternMessage(1, 40)));
  ASSERT_TRUE(to2->PopReceived(&m));
  EXPECT_TRUE(SameBits(m, PatternMessage(2, 40)));
  // The service is offered only datagrams from unknown senders; these two had connections.
  EXPECT_TRUE(service_.offered.empty());

  // Answers go out from the manager's socket, so the peers see them from the manager's port.
  to1->QueueMessage(PatternMessage(3, 40), true);
  to1->Update();
  CMessageReader datagram;
  MeshAddress sender;
  // Reads the raw datagram from the peer's socket instead of popping a message, because the point
  // here is the sender address it carries.
  ASSERT_TRUE(peer1->ReadPacket(&datagram, &sender));
  EXPECT_EQ(sender, MeshAddress::FromSocket(kLocal, manager.GetBoundPort()));

  // A second removal of the same connection answers false and leaves the other one in place.
  EXPECT_TRUE(manager.RemoveConnection(to1));
  EXPECT_FALSE(manager.RemoveConnection(to1));
  EXPECT_EQ(manager.GetConnections().size(), 1u);
}

TEST_F(MeshManagerTest, LocalNodeConnectionReachesItself) {
  CNetConnectionMgr manager(0, 0, transport_);
  ASSERT_TRUE(manager.OpenSocket(0));
  const MeshAddress self = MeshAddress::FromSocket(0x7f000001, manager.GetBoundPort());
  CNetConnection* local = manager.FindOrCreateConnection(self, true);
  local->QueueMessage(PatternMessage(5, 100), true);
  local->Update();
  manager.Poll();
  CMessageReader m;
  ASSERT_TRUE(local->PopReceived(&m));
  EXPECT_TRUE(SameBits(m, PatternMessage(5, 100)));
}

// Connectionless messages are recognised by the protocol word of the carried message; anything
// else from an unknown sender is offered to the online service, then queued.
TEST_F(MeshManagerTest, SortsDatagramsOfUnknownSenders) {
  struct Case {
    const char* name;
    uint32_t managerWord;
    uint32_t messageWord;
    bool serviceTakes;
    bool connectionless;
    bool unknown;
  };
  // At most one of the last two flags is true in a row: a datagram lands in one queue, or in
  // neither when the service takes it. The third row shows that a manager whose word is 0 does not
  // treat the usual protocol word as connectionless.
  const Case cases[] = {
      {"protocol word matches", kMeshProtocolWord, kMeshProtocolWord, false, true, false},
      {"another word", kMeshProtocolWord, 0x12345678, false, false, true},
      {"no protocol word set", 0, kMeshProtocolWord, false, false, true},
      {"the service takes it", kMeshProtocolWord, 0x12345678, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The provider belongs to the fixture and outlives each case's manager, so its record is
    // emptied for every row.
    service_.offered.clear();
    service_.take = c.serviceTakes;
    CNetConnectionMgr manager(0, 0, transport_);
    manager.SetProtocolWord(c.managerWord);
    ASSERT_TRUE(manager.OpenSocket(0));
    uint16_t port = 0;
    ConnectionRef stranger = Peer(manager, &port);
    CMessageWriter w;
    // The carried message is 40 bits: the 32-bit word that decides the sorting, then 0x2A as a
    // marker. Both are read back below, which shows that the word stays at the front of a
    // connectionless message.
    w.WriteBits(c.messageWord, 32);
    w.WriteBits(0x2A, 8);
    stranger->QueueMessage(CMessageReader(w), false);
    stranger->Update();
    manager.Poll();

    CMessageReader m;
    MeshAddress sender;
    EXPECT_EQ(manager.PopConnectionless(&m, &sender), c.connectionless);
    if (c.connectionless) {
      EXPECT_EQ(sender, MeshAddress::FromSocket(kLocal, port));
      EXPECT_EQ(m.ReadBits(32), kMeshProtocolWord);
      EXPECT_EQ(m.ReadBits(8), 0x2Au);
    }
    // A connectionless message bypasses the service. Any other datagram here is offered exactly
    // once, whether or not it is taken.
    EXPECT_EQ(service_.offered.size(), c.connectionless ? 0u : 1u);
    if (!service_.offered.empty()) {
      // The service gets the address lowest byte first: 0x7f000001 arrives as 1, 0, 0, 127.
      EXPECT_EQ(service_.lastAddress, (std::vector<uint8_t>{1, 0, 0, 127}));
      EXPECT_EQ(service_.lastPort, port);
    }
    EXPECT_EQ(manager.PopUnknown(&m, &sender), c.unknown);
    if (c.unknown) {
      EXPECT_EQ(sender, MeshAddress::FromSocket(kLocal, port));
      // GetLength counts bits, hence the factor of 8 on the byte count the service saw.
      EXPECT_EQ(m.GetLength(), service_.offered[0].size() * 8);  // the whole datagram
    }
  }
}

// A flood cannot keep Poll reading, and neither queue grows past its cap.
TEST_F(MeshManagerTest, FloodIsCappedPerPollAndPerQueue) {
  // The matching word fills the connectionless queue and the other word the unknown queue, so each
  // cap is tested in turn and the sum of both counts is the size of the one in use.
  for (uint32_t word : {kMeshProtocolWord, 0x0BADF00Du}) {
    SCOPED_TRACE(word);
    CNetConnectionMgr manager(0, 0, transport_);
    manager.SetProtocolWord(kMeshProtocolWord);
    ASSERT_TRUE(manager.OpenSocket(0));
    uint16_t port = 0;
    ConnectionRef stranger = Peer(manager, &port);
    CMessageWriter w;
    w.WriteBits(word, 32);
    CMessageReader message(w);
    for (int i = 0; i < 3000; ++i) {
      stranger->QueueMessage(message, false);
      stranger->SendPending();  // one datagram each
    }
    manager.Poll();
    const size_t queued = manager.GetConnectionlessCount() + manager.GetUnknownCount();
    EXPECT_EQ(queued, kMeshQueueLimit);
    // What one Poll read is what it queued plus what it dropped, and with 3000 datagrams waiting
    // that must be exactly the per-poll limit.
    EXPECT_EQ(queued + manager.GetDroppedCount(), kMeshPollDatagramLimit);
    manager.Poll();
    manager.Poll();
    EXPECT_EQ(manager.GetConnectionlessCount() + manager.GetUnknownCount(), kMeshQueueLimit);
    // Nothing is popped, so the queue stays full and later datagrams are all dropped. Three polls
    // must account for all 3000, which needs a per-poll limit of at least 1000.
    EXPECT_EQ(manager.GetDroppedCount() + kMeshQueueLimit, 3000u);
  }
}

TEST_F(MeshManagerTest, DatagramLongerThanTheReceiveBufferIsDropped) {
  CNetConnectionMgr manager(0, 0, transport_);
  ASSERT_TRUE(manager.OpenSocket(0));
  // A bare socket is used because a mesh connection splits its messages into small datagrams. One
  // byte over the buffer size is the smallest datagram that must be refused; it is counted as
  // dropped and does not reach the service or the unknown queue.
  std::unique_ptr<IDatagramSocket> raw = network_.CreateSocket();
  ASSERT_TRUE(raw->OpenAndBind(Ipv4Endpoint{0, 0}));
  std::vector<uint8_t> big(kMeshReceiveBufferBytes + 1, 0);
  raw->SendTo(big.data(), big.size(), Ipv4Endpoint{kLocal, manager.GetBoundPort()});
  manager.Poll();
  CMessageReader m;
  MeshAddress sender;
  EXPECT_FALSE(manager.PopUnknown(&m, &sender));
  EXPECT_EQ(manager.GetDroppedCount(), 1u);
  EXPECT_TRUE(service_.offered.empty());
}

}  // namespace
}  // namespace qv::testing_mesh
