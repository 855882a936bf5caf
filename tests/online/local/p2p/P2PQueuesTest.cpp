// The universe's peer-to-peer part: the accept rules, time-outs, ordering, size limits and queues,
// driven through the universe's lock as its clients drive it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {
namespace {

// Exercises the packet queues between users of one in-memory universe, where time moves only when
// a test changes the clock variable. The fixture signs in two users and leaves a third signed out,
// and its helpers wrap single queue calls in the universe's lock, turning out-parameters into
// optional values. A packet from a new peer raises a session request for the receiver, waits for
// an accept, and is then read in order per channel. Callbacks pile up as items per user until a
// test takes them, so a test that counts items must first take the ones it does not mean to count.
struct Received {
  OnlineId sender;
  std::string bytes;
};

class P2PQueues : public ::testing::Test {
 protected:
  P2PQueues() : universe_(Config()) {
    // The clock reads the fixture's counter at each call, so a test moves universe time just by
    // changing now_.
    universe_.SetClock([this] { return now_; });
    a_ = universe_.CreateUser("a");
    b_ = universe_.CreateUser("b");
    // Created but not signed in, which gives the tests a peer that exists and still cannot be
    // reached.
    offline_ = universe_.CreateUser("offline");
    universe_.SignIn(a_);
    universe_.SignIn(b_);
  }
  static LocalUniverseConfig Config() {
    LocalUniverseConfig config;
    // Tests below assert on random loss and delay, so the seed is fixed rather than left to vary
    // between runs.
    config.seed = 1234;
    return config;
  }

  bool Send(OnlineId from, OnlineId to, const std::string& bytes, P2PSendType type = P2PSendType::kReliable,
            int32_t channel = 0) {
    return universe_.Locked([&](UniverseState& state, auto&) {
      return state.p2p.Send(from, to, bytes.data(), static_cast<uint32_t>(bytes.size()), type, channel);
    });
  }
  // Empty when nothing is readable on that channel. An oversize packet still counts as read, so
  // its result is engaged although its bytes were not stored.
  std::optional<Received> Read(OnlineId reader, int32_t channel = 0, uint32_t capacity = 2048) {
    std::vector<char> buffer(capacity);
    uint32_t size = 0;
    OnlineId sender;
    const bool got = universe_.Locked([&](UniverseState& state, auto&) {
      return state.p2p.Read(reader, buffer.data(), capacity, &size, &sender, channel);
    });
    if (!got) return std::nullopt;
    // For an oversize packet size is the packet's full length, not the stored length. With
    // capacity 50 and a packet of 100, the minimum keeps the string inside the 50-byte buffer.
    return Received{sender, std::string(buffer.data(), std::min(size, capacity))};
  }
  void Accept(OnlineId user, OnlineId peer) {
    universe_.Locked([&](UniverseState& state, auto&) { return state.p2p.Accept(user, peer); });
  }
  // The session as seen from user's side; the two sides can differ, for instance after a time-out,
  // when the sender keeps an error and the receiver has no session.
  std::optional<P2PSessionState> State(OnlineId user, OnlineId peer) {
    P2PSessionState session;
    const bool has = universe_.Locked(
        [&](UniverseState& state, auto&) { return state.p2p.GetSessionState(user, peer, &session); });
    if (!has) return std::nullopt;
    return session;
  }
  // Taking removes the items, so a second call returns only what was raised since the first.
  std::vector<UniverseItem> Items(OnlineId user) {
    std::vector<UniverseItem> items;
    universe_.TakeItems(user, items);
    return items;
  }
  // Copies the bytes out with memcpy instead of casting, since a byte payload need not be aligned
  // for T. The size check catches an item that carries another type.
  template <typename T>
  static T Payload(const UniverseItem& item) {
    T value;
    EXPECT_EQ(item.payload.size(), sizeof(T));
    std::memcpy(&value, item.payload.data(), sizeof(T));
    return value;
  }

  // Declared before universe_, so it is destroyed after it and the clock callback never outlives
  // the counter it reads.
  uint32_t now_ = 1000;
  LocalUniverse universe_;
  OnlineId a_, b_, offline_;
};

TEST_F(P2PQueues, NewPeerWaitsForAcceptThenItsPacketsArriveInOrder) {
  ASSERT_TRUE(Send(a_, b_, "one"));
  ASSERT_TRUE(Send(a_, b_, "two"));
  EXPECT_FALSE(Read(b_)) << "a packet from a peer nobody accepted waits";

  // Both sends happened before this, so one item proves that the second packet did not raise its
  // own request. Taking it here also clears the way for the empty check at the end.
  auto items = Items(b_);
  ASSERT_EQ(items.size(), 1u) << "one session request, however many packets wait";
  EXPECT_EQ(items[0].kind, UniverseItem::Kind::kCallback);
  EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallbackId::kP2PSessionRequest));
  EXPECT_TRUE(Payload<P2PSessionRequest>(items[0]).remote.Equals(a_));
  EXPECT_TRUE(Items(a_).empty());

  // Until the receiver accepts, the sender's side is connecting and not yet active.
  auto sender = State(a_, b_);
  ASSERT_TRUE(sender);
  EXPECT_TRUE(sender->connecting);
  EXPECT_FALSE(sender->active);

  // The accept releases the two waiting packets, and "three" is sent afterwards. Reading them as
  // one, two, three shows that released packets stay ahead of newer ones.
  Accept(b_, a_);
  ASSERT_TRUE(Send(a_, b_, "three"));
  for (const char* expected : {"one", "two", "three"}) {
    auto got = Read(b_);
    ASSERT_TRUE(got) << expected;
    EXPECT_EQ(got->bytes, expected);
    EXPECT_TRUE(got->sender.Equals(a_));
  }
  EXPECT_FALSE(Read(b_));
  EXPECT_TRUE(State(a_, b_)->active);
  EXPECT_TRUE(State(b_, a_)->active);
  EXPECT_TRUE(Items(b_).empty()) << "no second request once accepted";
}

// Waiting packets survive an accept that comes exactly at the time-out and are dropped one
// millisecond later, also when the clock wraps while they wait.
TEST_F(P2PQueues, WaitingPacketsAreDroppedOnlyPastTheAcceptTimeOut) {
  // One wait measured from a chosen clock start. Starting at 0xFFFFFFFF - 5000, a wait of 6000 ms
  // leaves the clock at 999, and only the unsigned difference 999 - start gives 6000 again;
  // comparing the raw times would misjudge the age.
  struct Case {
    uint32_t start;
    uint32_t waited;
    bool delivered;
  };
  const Case cases[] = {
      {1000, kP2PAcceptTimeoutMs, true},
      {1000, kP2PAcceptTimeoutMs + 1, false},
      {0xFFFFFFFFu - 5000, kP2PAcceptTimeoutMs, true},
      {0xFFFFFFFFu - 5000, kP2PAcceptTimeoutMs + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " waited " << c.waited);
    // Each case needs its own universe because the clock must already stand at the case's start
    // before anything is sent.
    LocalUniverse universe(Config());
    uint32_t now = c.start;
    universe.SetClock([&now] { return now; });
    const OnlineId a = universe.CreateUser("a");
    const OnlineId b = universe.CreateUser("b");
    universe.SignIn(a);
    universe.SignIn(b);
    // One lock spans the send, the wait and the read, so no other call can notice the expiry in
    // between. A failing ASSERT in here leaves only the lambda, not the test.
    universe.Locked([&](UniverseState& state, auto&) {
      ASSERT_TRUE(state.p2p.Send(a, b, "x", 1, P2PSendType::kReliable, 0));
      // The time moves between the send and the accept, so the accept comes at exactly waited
      // milliseconds after the packet.
      now += c.waited;
      state.p2p.Accept(b, a);
      char byte = 0;
      uint32_t size = 0;
      OnlineId sender;
      EXPECT_EQ(state.p2p.Read(b, &byte, 1, &size, &sender, 0), c.delivered);
    });

    // The drop is reported to the sender, not the receiver: exactly one connect-failed item naming
    // b. A delivered packet must leave the sender without items.
    std::vector<UniverseItem> senderItems;
    universe.TakeItems(a, senderItems);
    if (c.delivered) {
      EXPECT_TRUE(senderItems.empty());
      continue;
    }
    ASSERT_EQ(senderItems.size(), 1u);
    EXPECT_EQ(senderItems[0].id, static_cast<uint32_t>(PlatformCallbackId::kP2PSessionConnectFailed));
    const auto failed = Payload<P2PSessionConnectFailed>(senderItems[0]);
    EXPECT_TRUE(failed.remote.Equals(b));
    EXPECT_EQ(failed.error, P2PSessionError::kTimeout);
  }
}

TEST_F(P2PQueues, AfterATimeOutTheSenderSeesTheErrorAndANewSendAsksAgain) {
  ASSERT_TRUE(Send(a_, b_, "lost"));
  // Discards the first session request, so the count after the second send covers only the new
  // one.
  Items(b_);
  // One past the limit, since a wait of exactly the limit still counts as in time.
  now_ += kP2PAcceptTimeoutMs + 1;
  // No pump or other queue call runs after the clock moved, so asking for the state must itself
  // take the expiry into account.
  auto state = State(a_, b_);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->error, static_cast<uint8_t>(P2PSessionError::kTimeout));
  EXPECT_FALSE(state->active);
  EXPECT_FALSE(state->connecting);
  EXPECT_FALSE(State(b_, a_)) << "the receiver forgets the request";

  // A new send starts the session over: the receiver is asked again, and after the accept the
  // sender's error is back to 0.
  ASSERT_TRUE(Send(a_, b_, "again"));
  auto items = Items(b_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallbackId::kP2PSessionRequest));
  Accept(b_, a_);
  auto got = Read(b_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "again") << "the timed-out packet stays dropped";
  EXPECT_EQ(State(a_, b_)->error, 0);
}

// Neither side calls Accept here. Sending to a peer counts as accepting that peer, so once both
// have sent, both directions are open.
TEST_F(P2PQueues, SendingToAPeerAcceptsItImplicitly) {
  ASSERT_TRUE(Send(b_, a_, "from b"));  // waits for a; a gets the request
  ASSERT_TRUE(Send(a_, b_, "from a"));  // b has sent to a: in at once; a's send lets b's in
  auto atB = Read(b_);
  ASSERT_TRUE(atB);
  EXPECT_EQ(atB->bytes, "from a");
  auto atA = Read(a_);
  ASSERT_TRUE(atA);
  EXPECT_EQ(atA->bytes, "from b");
  EXPECT_TRUE(Items(b_).empty()) << "b asked for the session itself";
  EXPECT_TRUE(State(a_, b_)->active);
}

TEST_F(P2PQueues, ReliablePacketsKeepOrderWhileUnreliableOnesAreLostAndDelayed) {
  // The first knob sets the loss and the second the longest delay in milliseconds. Both apply to
  // unreliable packets, while the reliable ones must come through complete and in order.
  universe_.Locked([](UniverseState& state, auto&) { state.p2p.SetKnobs(P2PLinkKnobs{50, 30}); });
  Accept(b_, a_);
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    // The two types use separate channels, so each can be drained and checked without the other
    // mixed in.
    ASSERT_TRUE(Send(a_, b_, std::to_string(i), P2PSendType::kReliable, 1));
    ASSERT_TRUE(Send(a_, b_, std::to_string(i), P2PSendType::kUnreliable, 2));
    // Ticks at i = 0, 10, ..., 190, so the 200 rounds spread over 20 ms and packets with different
    // send times and delays overlap.
    if (i % 10 == 0) ++now_;
  }
  now_ += 31;  // every delayed packet is due
  for (int i = 0; i < kCount; ++i) {
    auto got = Read(b_, 1);
    ASSERT_TRUE(got) << i;
    ASSERT_EQ(got->bytes, std::to_string(i));
  }
  EXPECT_FALSE(Read(b_, 1));

  // Unreliable packets may arrive in any order, so each carries its index as text and is ticked
  // off here; a repeated index would be a duplicate.
  std::vector<bool> seen(kCount, false);
  int unreliable = 0;
  while (auto got = Read(b_, 2)) {
    const int index = std::stoi(got->bytes);
    ASSERT_FALSE(seen[index]) << "an unreliable packet arrived twice";
    seen[index] = true;
    ++unreliable;
  }
  // Both bounds are strict: at least one packet must arrive and at least one must be lost, or the
  // loss knob has not been exercised.
  EXPECT_GT(unreliable, 0);
  EXPECT_LT(unreliable, kCount) << "the loss knob loses some unreliable packets";
}

TEST_F(P2PQueues, DelayedUnreliablePacketIsNotReadBeforeItIsDue) {
  // With loss at 0, each packet must turn up sooner or later, which is what lets the test demand
  // an exact total of 20.
  universe_.Locked([](UniverseState& state, auto&) { state.p2p.SetKnobs(P2PLinkKnobs{0, 1000}); });
  Accept(b_, a_);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Send(a_, b_, "u", P2PSendType::kUnreliableNoDelay));
  // The clock stands still during this loop, so it counts only packets that were due at once. At
  // least one of the 20 must be held back.
  int early = 0;
  while (Read(b_)) ++early;
  EXPECT_LT(early, 20);
  // Advances by the whole longest delay, after which no packet may still be held.
  now_ += 1000;
  int late = 0;
  while (Read(b_)) ++late;
  EXPECT_EQ(early + late, 20);
}

TEST_F(P2PQueues, SendsAreCheckedForTypeSizeChannelAndPeer) {
  // The type is a raw number so that a value outside the enum, 4, can be passed too. Types 0 and 1
  // are held to the unreliable limit, 2 and 3 to the reliable one, and each limit is itself still
  // allowed.
  struct Case {
    uint32_t type;
    uint32_t size;
    int32_t channel;
    bool valid_peer;
    bool accepted;
  };
  const Case cases[] = {
      {0, kP2PUnreliableMaxBytes, 0, true, true},
      {0, kP2PUnreliableMaxBytes + 1, 0, true, false},
      {1, kP2PUnreliableMaxBytes + 1, 0, true, false},
      {2, kP2PUnreliableMaxBytes + 1, 0, true, true},
      {3, kP2PReliableMaxBytes, 0, true, true},
      {2, kP2PReliableMaxBytes + 1, 0, true, false},
      {2, 0, 0, true, false},
      {4, 10, 0, true, false},
      {2, 10, -1, true, false},
      {2, 10, 0, false, false},
  };
  // One byte longer than the largest legal packet, so even the case that exceeds the reliable
  // limit describes memory that exists.
  const std::vector<char> bytes(kP2PReliableMaxBytes + 1, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " channel " << c.channel
                                    << " valid peer " << c.valid_peer);
    const OnlineId peer = c.valid_peer ? b_ : OnlineId{5, 0};
    const bool sent = universe_.Locked([&](UniverseState& state, auto&) {
      return state.p2p.Send(a_, peer, bytes.data(), c.size, static_cast<P2PSendType>(c.type), c.channel);
    });
    EXPECT_EQ(sent, c.accepted);
  }
}

TEST_F(P2PQueues, OversizePacketIsConsumedAndTheNextReadGetsTheNextOne) {
  Accept(b_, a_);
  ASSERT_TRUE(Send(a_, b_, "small"));
  ASSERT_TRUE(Send(a_, b_, std::string(100, 'L')));
  ASSERT_TRUE(Send(a_, b_, "after"));

  // Five bytes fit into 50, so this read is an ordinary one and leaves the 100-byte packet at the
  // front.
  EXPECT_EQ(Read(b_, 0, 50)->bytes, "small");
  char buffer[50];
  // The fill pattern makes a partial copy visible: if even one byte of the packet were stored, the
  // comparison with 50 '#' would fail.
  std::memset(buffer, '#', sizeof buffer);
  uint32_t size = 0;
  OnlineId sender;
  const bool got = universe_.Locked([&](UniverseState& state, auto&) {
    return state.p2p.Read(b_, buffer, sizeof buffer, &size, &sender, 0);
  });
  EXPECT_TRUE(got);
  // The read reports success with the packet's full length, so a caller recognises the loss by
  // size being larger than its buffer.
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(50, '#')) << "nothing stored";
  EXPECT_EQ(Read(b_, 0, 50)->bytes, "after");
  // The receiver's count of oversize packets is the lasting trace of the one dropped above.
  EXPECT_EQ(universe_.Locked([&](UniverseState& state, auto&) { return state.p2p.OversizeDropped(b_); }), 1u);
}

TEST_F(P2PQueues, SendToOneselfLoopsBackWithoutARequest) {
  // No accept comes first, and the packet is readable at once on the channel it was sent to.
  ASSERT_TRUE(Send(a_, a_, "echo", P2PSendType::kUnreliable, 4));
  auto got = Read(a_, 4);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "echo");
  EXPECT_TRUE(got->sender.Equals(a_));
  EXPECT_TRUE(Items(a_).empty());
  EXPECT_TRUE(State(a_, a_)->active);
}

TEST_F(P2PQueues, PeerNotSignedInFailsTheSenderOnce) {
  // Both sends report success although the peer is offline. The failure comes as a callback, and
  // the second send adds no further one.
  EXPECT_TRUE(Send(a_, offline_, "hello"));
  EXPECT_TRUE(Send(a_, offline_, "hello again"));
  auto items = Items(a_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallbackId::kP2PSessionConnectFailed));
  const auto failed = Payload<P2PSessionConnectFailed>(items[0]);
  EXPECT_TRUE(failed.remote.Equals(offline_));
  EXPECT_EQ(failed.error, P2PSessionError::kPeerNotConnected);
  auto state = State(a_, offline_);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->error, static_cast<uint8_t>(P2PSessionError::kPeerNotConnected));
  EXPECT_FALSE(state->active);
  EXPECT_FALSE(state->connecting);

  // The failure is not permanent: once the peer is signed in, the next send clears the error and
  // raises a session request as for a new peer.
  universe_.SignIn(offline_);
  EXPECT_TRUE(Send(a_, offline_, "now"));
  EXPECT_EQ(State(a_, offline_)->error, 0);
  EXPECT_EQ(Items(offline_).size(), 1u) << "the session request";
}

TEST_F(P2PQueues, FullQueueDropsUnreliableAndRefusesReliable) {
  Accept(b_, a_);
  const std::string mega(kP2PReliableMaxBytes, 'm');
  // Sends as many full-size packets as fit. The condition checks the total including the next
  // packet, so the loop stops before the limit would be passed.
  for (uint64_t sent = 0; sent + mega.size() <= kP2PQueueLimitBytes; sent += mega.size()) {
    ASSERT_TRUE(Send(a_, b_, mega));
  }
  EXPECT_FALSE(Send(a_, b_, mega)) << "a reliable packet is refused, never dropped";
  // The send returns true although the packet is discarded, so true does not promise delivery for
  // unreliable types. One byte must already be too much, which needs the loop to have filled the
  // queue to the brim.
  EXPECT_TRUE(Send(a_, b_, "u", P2PSendType::kUnreliable)) << "an unreliable one is dropped";
  ASSERT_TRUE(Read(b_, 0, kP2PReliableMaxBytes));
  EXPECT_TRUE(Send(a_, b_, "r")) << "room again after a read";
  std::string last;
  while (auto got = Read(b_, 0, kP2PReliableMaxBytes)) last = got->bytes;
  EXPECT_EQ(last, "r") << "the dropped unreliable packet never arrives";
}

// The sender picks the channel, so a limit per channel alone bounds nothing: a peer spreading
// reliable packets over many channels of an accepting receiver that never reads them would grow
// the universe without end. What waits for one receiver on all its channels is bounded too, and
// reading makes room again.
TEST_F(P2PQueues, PacketsSpreadOverManyChannelsAreBoundedPerReceiver) {
  Accept(b_, a_);
  const std::string mega(kP2PReliableMaxBytes, 'm');
  uint64_t queued = 0;
  int32_t channel = 0;
  // One packet per channel keeps each channel far from its own limit, so the refusal that ends the
  // loop can only come from the receiver's total.
  while (Send(a_, b_, mega, P2PSendType::kReliable, channel)) {
    queued += mega.size();
    // Ends the test if the bound does not hold; otherwise the loop would go on allocating.
    ASSERT_LE(queued, kP2PReceiverLimitBytes);
    ++channel;
  }
  EXPECT_EQ(queued, kP2PReceiverLimitBytes);
  ASSERT_TRUE(Read(b_, 0, kP2PReliableMaxBytes));
  // The channel still holds the number that was refused, so the same send now succeeds only
  // because channel 0 gave up its packet.
  EXPECT_TRUE(Send(a_, b_, mega, P2PSendType::kReliable, channel)) << "room again after a read";
}

TEST_F(P2PQueues, ClosingAChannelDropsItsPacketsAndTheLastOneEndsTheSession) {
  Accept(b_, a_);
  ASSERT_TRUE(Send(a_, b_, "c1", P2PSendType::kReliable, 1));
  ASSERT_TRUE(Send(a_, b_, "c2", P2PSendType::kReliable, 2));
  // Returns whether there was something to close, so closing again after the session has ended
  // gives false.
  auto close = [&](OnlineId user, OnlineId peer, int32_t channel) {
    return universe_.Locked(
        [&](UniverseState& state, auto&) { return state.p2p.CloseChannel(user, peer, channel); });
  };
  EXPECT_TRUE(close(b_, a_, 1));
  EXPECT_FALSE(Read(b_, 1));
  EXPECT_EQ(Read(b_, 2)->bytes, "c2") << "another channel keeps its packets";
  EXPECT_TRUE(State(b_, a_));
  EXPECT_TRUE(close(b_, a_, 2));
  EXPECT_FALSE(State(b_, a_)) << "no channel left: no session";
  EXPECT_FALSE(close(b_, a_, 2));

  ASSERT_TRUE(Send(a_, b_, "later", P2PSendType::kReliable, 1));
  EXPECT_FALSE(Read(b_, 1)) << "a closed session must be accepted again";
  // The first Accept came before any packet and raised no request, so this single item belongs to
  // the send after the close.
  EXPECT_EQ(Items(b_).size(), 1u);
}

// Carried mode: nothing reaches the receiver until the carrier hands the packet back; then the
// accept rules and order apply as to a direct send, and self-sends never leave.
TEST_F(P2PQueues, CarriedPacketsLandOnlyWhenHandedBack) {
  // Takes the packets that wait to be carried and leaves none behind, as the empty second call
  // below confirms.
  auto carried = [&] {
    std::vector<P2PCarriedPacket> out;
    universe_.Locked([&](UniverseState& state, auto&) { state.p2p.TakeCarried(out); });
    return out;
  };
  // Takes the packet by value, so moving it into the universe leaves the caller's copy intact and
  // out[0] can be handed back twice.
  auto arrive = [&](P2PCarriedPacket packet) {
    return universe_.Locked([&](UniverseState& state, auto&) { return state.p2p.Arrive(std::move(packet)); });
  };
  universe_.Locked([](UniverseState& state, auto&) { state.p2p.SetCarried(true); });

  ASSERT_TRUE(Send(a_, b_, "one"));
  ASSERT_TRUE(Send(a_, b_, "two", P2PSendType::kUnreliable, 2));
  ASSERT_TRUE(Send(a_, a_, "self"));
  // The size limit is applied at the send itself, so an illegal packet is never given to the
  // carrier.
  EXPECT_FALSE(Send(a_, b_, std::string(kP2PUnreliableMaxBytes + 1, 'x'), P2PSendType::kUnreliable));
  EXPECT_TRUE(Send(a_, offline_, "nobody"));
  EXPECT_FALSE(Read(b_).has_value());
  EXPECT_TRUE(Items(b_).empty()) << "no session request before the packet lands";
  ASSERT_EQ(Read(a_)->bytes, "self");

  std::vector<P2PCarriedPacket> out = carried();
  ASSERT_EQ(out.size(), 2u) << "only the packets to a signed-in peer leave";
  EXPECT_TRUE(out[0].sender.Equals(a_));
  EXPECT_TRUE(out[0].receiver.Equals(b_));
  EXPECT_EQ(out[1].channel, 2);
  EXPECT_EQ(out[1].type, P2PSendType::kUnreliable);
  EXPECT_TRUE(carried().empty());

  ASSERT_TRUE(arrive(out[0]));
  ASSERT_TRUE(arrive(out[0])) << "a carrier may duplicate";
  EXPECT_FALSE(Read(b_).has_value()) << "a new peer still waits for its accept";
  auto items = Items(b_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallbackId::kP2PSessionRequest));
  Accept(b_, a_);
  // Both copies are delivered: the queue does not recognise a duplicate, even of a reliable
  // packet.
  for (const char* expected : {"one", "one"}) {
    auto got = Read(b_);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, expected);
    EXPECT_TRUE(got->sender.Equals(a_));
  }
  // The receiver is looked up again on arrival, so having been signed in at the time of the send
  // is not enough.
  universe_.SignOut(b_);
  EXPECT_FALSE(arrive(out[1])) << "the receiver left while the packet travelled";
  P2PCarriedPacket empty = out[1];
  empty.bytes.clear();
  EXPECT_FALSE(arrive(empty));
}

}  // namespace
}  // namespace qv
