// The universe's test users under the online core and facade: peer-to-peer session states, the
// acceptor rule, the carrier's sender check, and session requests completing only during Update.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/connection/NetConnection.h"
#include "engine/net/mesh/connection/NetConnectionMgr.h"
#include "tests/net/mesh/connection/MeshLink.h"
#include "tests/online/universeusers/UniverseTestUsers.h"

namespace qv {
namespace {

class ProviderTest : public ::testing::Test {
 protected:
  ProviderTest() : simulated_(clock_, 31), network_(simulated_, clock_), a_(network_), b_(network_) {}

  static bool Send(CUniverseTestUser& from, CUniverseTestUser& to, uint8_t value, int32_t channel = 3) {
    return from.Online()->SendP2PPacketToUser(to.GetLocalUserId(), &value, 1, P2PSendType::kUnreliableNoDelay,
                                              channel);
  }
  // The value of the next packet on the channel, or -1.
  static int Read(CUniverseTestUser& service, OnlineId* sender = nullptr, int32_t channel = 3) {
    uint8_t buffer[16];
    uint32_t size = 0;
    OnlineId from;
    if (!service.Online()->ReadP2PPacket(channel, buffer, sizeof buffer, &size, &from)) return -1;
    if (sender != nullptr) *sender = from;
    return size == 1 ? buffer[0] : -2;
  }
  static P2PSessionState State(CUniverseTestUser& service, OnlineId peer, bool* exists = nullptr) {
    P2PSessionState state;
    const bool found = service.Online()->GetP2PSessionState(peer, &state);
    if (exists != nullptr) *exists = found;
    return state;
  }

  CVirtualClock clock_{1000};
  CSimulatedNetwork simulated_;
  CUniverseTestNetwork network_;
  CUniverseTestUser a_;
  CUniverseTestUser b_;
};

TEST_F(ProviderTest, SessionStateFollowsTrafficBothWays) {
  bool exists = true;
  State(a_, b_.GetLocalUserId(), &exists);
  EXPECT_FALSE(exists);
  b_.Online()->AddP2PSessionAcceptor();
  ASSERT_TRUE(Send(a_, b_, 7));
  P2PSessionState state = State(a_, b_.GetLocalUserId());
  EXPECT_TRUE(state.connecting && !state.active);
  b_.Update();  // the session request reaches b's services, which accept it
  OnlineId sender;
  EXPECT_EQ(Read(b_, &sender), 7);
  EXPECT_TRUE(sender.Equals(a_.GetLocalUserId()));
  Send(b_, a_, 8);
  EXPECT_TRUE(State(b_, a_.GetLocalUserId()).active);
  EXPECT_EQ(Read(a_), 8);
  EXPECT_TRUE(State(a_, b_.GetLocalUserId()).active);
  // A running peer that stays silent is never reported as failed.
  clock_.Advance(60000);
  EXPECT_TRUE(State(a_, b_.GetLocalUserId()).active);
}

// A peer that is not signed in (it quit, or never came) fails the session with error 3 as soon as
// a packet goes to it; a running peer that never accepts fails it with error 4 at the accept
// time-out.
TEST_F(ProviderTest, PeerThatIsNotRunningOrNeverAcceptsFailsTheSession) {
  b_.Online()->AddP2PSessionAcceptor();
  Send(a_, b_, 1);
  b_.Update();
  Send(b_, a_, 2);
  Read(a_);
  ASSERT_TRUE(State(a_, b_.GetLocalUserId()).active);
  b_.Close();
  const OnlineId nobody = network_.NewUserId();
  for (OnlineId peer : {b_.GetLocalUserId(), nobody}) {
    ASSERT_TRUE(a_.Online()->SendP2PPacketToUser(peer, "x", 1, P2PSendType::kUnreliableNoDelay, 3));  // taken
    const P2PSessionState state = State(a_, peer);
    EXPECT_EQ(state.error, 3);
    EXPECT_FALSE(state.active || state.connecting);
  }

  CUniverseTestUser silent(network_);  // holds no acceptor
  Send(a_, silent, 1);
  silent.Update();
  clock_.Advance(kP2PAcceptTimeoutMs);
  EXPECT_EQ(State(a_, silent.GetLocalUserId()).error, 0) << "accepting at exactly the time-out still works";
  clock_.Advance(1);
  const P2PSessionState state = State(a_, silent.GetLocalUserId());
  EXPECT_EQ(state.error, 4);
  EXPECT_FALSE(state.active || state.connecting);
}

// What a mesh connection makes of each session state.
TEST_F(ProviderTest, ScriptedSessionStatesDecideWhetherTheLinkIsUsable) {
  struct Case {
    P2PSessionState state;
    bool usable;
    bool failed;
  };
  const Case cases[] = {
      {{true, false, 0}, true, false},  {{false, true, 0}, true, false},  {{false, false, 0}, false, false},
      {{true, false, 1}, false, false}, {{false, true, 2}, false, false}, {{true, false, 3}, true, true},
      {{false, false, 3}, false, true}, {{false, false, 4}, false, true},
  };
  const OnlineId peer = b_.GetLocalUserId();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state.active << c.state.connecting << int{c.state.error});
    a_.SetSessionState(peer, c.state);
    CP2PPeer link(a_.Online());
    link.Open(peer);
    EXPECT_EQ(link.IsSessionUsable(), c.usable);
    EXPECT_EQ(link.IsSessionFailed(), c.failed);
    // A scripted state holds whatever the traffic does, until it is cleared.
    Send(b_, a_, 1);
    EXPECT_EQ(link.IsSessionUsable(), c.usable);
    link.Close(3);
  }
  a_.ClearSessionState(peer);
  CP2PPeer link(a_.Online());
  link.Open(peer);
  EXPECT_TRUE(link.IsSessionUsable());  // connecting after the open request
  // The local user is always reachable, whatever is scripted.
  a_.SetSessionState(a_.GetLocalUserId(), P2PSessionState{false, false, 4});
  CP2PPeer self(a_.Online());
  self.Open(a_.GetLocalUserId());
  EXPECT_TRUE(self.IsSessionUsable());
}

// On a platform a vanished peer shows in the session state, so its mesh connection stops being
// connected long before the receive timeout.
TEST(ProviderLinkTest, ConnectionToAPeerThatQuitStopsBeingConnected) {
  testing_mesh::MeshLink link(testing_mesh::LinkKind::kPeerToPeer, 32);
  for (int t = 0; t < 50; ++t) link.Tick();
  ASSERT_TRUE(link.a->IsConnected());
  link.Service(1)->Close();
  uint32_t elapsed = 0;
  while (link.a->IsConnected() && elapsed < 20000) {
    link.clock.Advance(10);
    link.Pump(0);
    link.a->Update();
    elapsed += 10;
  }
  // The first packet sent after the peer quit fails the session: the next acknowledgement, at
  // most 200 ms later.
  EXPECT_LE(elapsed, 210u);
  EXPECT_FALSE(link.a->IsTimedOut());
}

TEST_F(ProviderTest, IncomingSessionsNeedAnAcceptorReference) {
  Send(a_, b_, 1);
  b_.Update();
  EXPECT_EQ(Read(b_), -1);  // waits: b holds no acceptor
  clock_.Advance(kP2PAcceptTimeoutMs + 1);
  b_.Update();  // dropped at the time-out
  b_.Online()->AddP2PSessionAcceptor();
  Send(a_, b_, 2);
  b_.Update();
  EXPECT_EQ(Read(b_), 2);
  EXPECT_EQ(Read(b_), -1) << "the packet from before the time-out is gone";
  b_.Online()->ReleaseP2PSessionAcceptor();
  Send(a_, b_, 3);
  EXPECT_EQ(Read(b_), 3);  // the session exists now
  // Answers to a session this user opened need no acceptor.
  CUniverseTestUser c(network_);
  Send(a_, c, 4);
  Send(c, a_, 5);
  EXPECT_EQ(Read(a_), 5);
}

TEST_F(ProviderTest, PacketsToYourselfAndForgedSendersAndChannels) {
  Send(a_, a_, 9, 0);
  OnlineId sender;
  EXPECT_EQ(Read(a_, &sender, 0), 9);
  EXPECT_TRUE(sender.Equals(a_.GetLocalUserId()));

  b_.Online()->AddP2PSessionAcceptor();
  Send(a_, b_, 6, 5);
  b_.Update();
  EXPECT_EQ(Read(b_, nullptr, 3), -1);  // another channel
  EXPECT_EQ(Read(b_, nullptr, 5), 6);

  // A datagram from a socket that claims to be a.
  std::unique_ptr<IDatagramSocket> raw = simulated_.CreateSocket();
  ASSERT_TRUE(raw->OpenAndBind(Ipv4Endpoint{0, 0}));
  uint8_t forged[kTestP2PHeaderBytes + 1] = {'Q', 'U', 'P', '2'};
  const uint64_t id = a_.GetLocalUserId().ToU64();
  for (int i = 0; i < 8; ++i) forged[4 + i] = static_cast<uint8_t>(id >> (8 * i));
  forged[12] = 3;
  forged[kTestP2PHeaderBytes] = 42;
  Ipv4Endpoint to;
  ASSERT_TRUE(network_.FindUser(b_.GetLocalUserId(), &to));
  raw->SendTo(forged, sizeof forged, to);
  EXPECT_EQ(Read(b_), -1);
  EXPECT_EQ(network_.GetForgedDatagramCount(), 1u);

  // A packet larger than the reader's buffer is read and dropped (its size told, nothing
  // stored), and the next one still comes.
  std::vector<uint8_t> big(100, 1);
  a_.Online()->SendP2PPacketToUser(b_.GetLocalUserId(), big.data(), 100, P2PSendType::kReliable, 3);
  Send(a_, b_, 11);
  uint8_t buffer[16] = {};
  uint32_t size = 0;
  OnlineId from;
  EXPECT_TRUE(b_.Online()->ReadP2PPacket(3, buffer, sizeof buffer, &size, &from));
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(Read(b_), 11);
}

// Packets too large for the mesh's receive buffer, sent by anyone, are each read and dropped:
// they never end a poll, so what follows them in the same frame is still read.
TEST_F(ProviderTest, OversizedPacketsDoNotEndTheMeshPoll) {
  MeshTransport transport;
  transport.net.clock = &clock_;
  transport.net.sockets = &simulated_;
  transport.online = b_.Online();
  CNetConnectionMgr manager(0, 0, transport);
  ASSERT_TRUE(manager.OpenLocalConnection(false));
  std::vector<uint8_t> big(kTestP2PMaxPacketBytes, 0x5a);
  static_assert(kTestP2PMaxPacketBytes > kMeshReceiveBufferBytes);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a_.Online()->SendP2PPacketToUser(b_.GetLocalUserId(), big.data(),
                                                 static_cast<uint32_t>(big.size()),
                                                 P2PSendType::kUnreliableNoDelay, 0));
  }
  uint8_t small[4] = {1, 2, 3, 4};
  ASSERT_TRUE(a_.Online()->SendP2PPacketToUser(b_.GetLocalUserId(), small, sizeof small,
                                               P2PSendType::kUnreliableNoDelay, 0));
  b_.Update();  // the manager's acceptor lets the new session in
  manager.Poll();
  CMessageReader datagram;
  MeshAddress sender;
  ASSERT_TRUE(manager.PopUnknown(&datagram, &sender));
  EXPECT_EQ(datagram.GetLength(), 32u);
  EXPECT_EQ(sender, (MeshAddress{a_.GetLocalUserId().low, a_.GetLocalUserId().high}));
  EXPECT_EQ(manager.GetDroppedCount(), 3u);
  EXPECT_FALSE(manager.PopUnknown(&datagram, &sender));
}

// Records every answer it gets; a record's lobby stands for it.
class Recorder final : public ISessionListener {
 public:
  void OnLobbySessionCreated(SessionRecord* record, uint32_t, uint32_t) override {
    records.push_back(record);
    Log("created " + std::to_string(TestSessionHandle(record)));
  }
  void OnSearchResultJoined(SessionRecord* record) override {
    records.push_back(record);
    Log("joined " + std::to_string(TestSessionHandle(record)));
  }
  void OnSessionEnded() override { Log("ended"); }
  void OnLocalPlayerRegistered(uint32_t user, bool success) override {
    Log("registered " + std::to_string(user) + (success ? " ok" : " failed"));
  }
  void OnLocalPlayerUnregistered(uint32_t user) override { Log("unregistered " + std::to_string(user)); }
  void OnRemotePlayerRemoved(const OnlinePlayerId& player) override {
    Log("player unregistered " + std::to_string(player.GetPlatformUser().low));
  }
  void Log(std::string event) {
    events.push_back(std::move(event));
    if (onEvent) onEvent();
  }
  std::vector<std::string> events;
  std::vector<SessionRecord*> records;  // the provider's; freed when the session ends or the provider goes
  std::function<void()> onEvent;
};

TEST_F(ProviderTest, SessionRequestsCompleteOnlyDuringUpdate) {
  Recorder host;
  CTestSessionSettings settings(4, true);
  ASSERT_TRUE(a_.Online()->CreateSession(&settings, &host));
  EXPECT_TRUE(host.events.empty());
  a_.Update();
  ASSERT_EQ(host.events.size(), 1u);
  const std::vector<uint32_t> hosted = network_.FindSessionsHostedBy(a_.GetLocalUserId());
  ASSERT_EQ(hosted.size(), 1u);
  const uint32_t session = hosted[0];
  EXPECT_EQ(host.events[0], "created " + std::to_string(session));
  OnlineId id;
  ASSERT_TRUE(a_.Online()->GetSessionIdChecked(host.records[0], &id));
  EXPECT_TRUE(id.Equals(a_.GetLocalUserId()));

  Recorder joiner;
  CTestSearchResult result = network_.MakeSearchResult(session);
  ASSERT_TRUE(b_.Online()->JoinSearchResult(&result, &joiner));
  a_.Update();  // another user's Update delivers nothing of b's
  EXPECT_TRUE(joiner.events.empty());
  b_.Update();
  ASSERT_EQ(joiner.events, std::vector<std::string>{"joined " + std::to_string(session)});
  SessionRecord* joined = joiner.records[0];
  ASSERT_TRUE(b_.Online()->AddLocalUserToSession(joined, 0, 0, &joiner));
  OnlinePlayerId player;
  ASSERT_TRUE(a_.Online()->GetLocalPlayerId(0, &player));
  ASSERT_TRUE(b_.Online()->RemoveRemotePlayerFromSession(joined, player, &joiner));
  ASSERT_TRUE(b_.Online()->RemoveLocalUserFromSession(joined, 0, &joiner));
  ASSERT_TRUE(b_.Online()->EndSession(joined, &joiner));
  a_.Update();
  EXPECT_EQ(joiner.events.size(), 1u);
  b_.Update();
  EXPECT_EQ(joiner.events,
            (std::vector<std::string>{"joined " + std::to_string(session), "registered 0 ok",
                                      "player unregistered " + std::to_string(a_.GetLocalUserId().low),
                                      "unregistered 0", "ended"}));
  ASSERT_NE(network_.FindSession(session), nullptr);
  EXPECT_EQ(network_.FindSession(session)->members.size(), 1u);  // b ended its part
  EXPECT_EQ(b_.Provider().GetLiveRecordCount(), 0u) << "ending the session freed its record";

  // A request made by an event handler waits for the next Update.
  Recorder again;
  again.onEvent = [&] {
    if (again.events.size() == 1) b_.Online()->AddLocalUserToSession(again.records[0], 0, 0, &again);
  };
  b_.Online()->JoinSearchResult(&result, &again);
  b_.Update();
  EXPECT_EQ(again.events.size(), 1u);
  b_.Update();
  EXPECT_EQ(again.events.size(), 2u);
  EXPECT_TRUE(b_.Online()->ReleaseSessionInfo(again.records[0]));
  EXPECT_EQ(b_.Provider().GetLiveRecordCount(), 0u);
}

// Each request can be refused or fail. Creating and joining are queued whatever the provider says
// and a refusal answers with a null record; the registrations are refused by the facade's user
// gate (the provider signs out while it refuses them); a refused removal of a remote player has
// no answer.
TEST_F(ProviderTest, ScriptedRefusalsAndFailures) {
  Recorder creator;
  CTestSessionSettings settings(2, true);
  a_.Online()->CreateSession(&settings, &creator);
  a_.Update();
  ASSERT_EQ(creator.records.size(), 1u);
  SessionRecord* record = creator.records[0];
  const uint32_t session = network_.FindSessionsHostedBy(a_.GetLocalUserId())[0];
  CTestSearchResult result = network_.MakeSearchResult(session);
  OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(a_.GetLocalUserId());

  struct Case {
    TestSessionRequest request;
    std::function<bool(INetOnlineService&, Recorder&)> call;
    bool refusedCall;          // what the call answers while refused
    std::string refusedEvent;  // the answer while refused; empty for none
    std::string failedEvent;   // the answer on failure; empty when the request cannot fail
  };
  const Case cases[] = {
      {TestSessionRequest::kCreateSession, [&](auto& s, auto& r) { return s.CreateSession(&settings, &r); },
       true, "created 0", "created 0"},
      {TestSessionRequest::kJoinSearchResult,
       [&](auto& s, auto& r) { return s.JoinSearchResult(&result, &r); }, true, "joined 0", "joined 0"},
      {TestSessionRequest::kAddLocalUser,
       [&](auto& s, auto& r) { return s.AddLocalUserToSession(record, 0, 0, &r); }, false, "",
       "registered 0 failed"},
      {TestSessionRequest::kRemoveLocalUser,
       [&](auto& s, auto& r) { return s.RemoveLocalUserFromSession(record, 0, &r); }, false, "", ""},
      {TestSessionRequest::kRemoveRemotePlayer,
       [&](auto& s, auto& r) { return s.RemoveRemotePlayerFromSession(record, player, &r); }, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    CUniverseTestUser service(network_);
    Recorder refused;
    service.SetRefuse(c.request, true);
    EXPECT_EQ(c.call(*service.Online(), refused), c.refusedCall);
    service.Update();
    EXPECT_EQ(refused.events,
              c.refusedEvent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusedEvent});
    EXPECT_EQ(service.GetPendingCompletionCount(), 0u);
    service.SetRefuse(c.request, false);
    if (c.failedEvent.empty()) continue;
    Recorder failing;
    service.SetFail(c.request, true);
    EXPECT_TRUE(c.call(*service.Online(), failing));
    service.Update();
    EXPECT_EQ(failing.events, std::vector<std::string>{c.failedEvent});
  }
}

TEST_F(ProviderTest, JoiningAFullOrClosedSessionGivesHandleZero) {
  Recorder host;
  CTestSessionSettings full(1, true);
  CTestSessionSettings closed(0, false);
  a_.Online()->CreateSession(&full, &host);
  a_.Online()->CreateSession(&closed, &host);
  a_.Update();
  for (uint32_t session : network_.FindSessionsHostedBy(a_.GetLocalUserId())) {
    Recorder joiner;
    CTestSearchResult result = network_.MakeSearchResult(session);
    b_.Online()->JoinSearchResult(&result, &joiner);
    b_.Update();
    EXPECT_EQ(joiner.events, std::vector<std::string>{"joined 0"});
  }
}

// Held answers keep their request in flight, in order, until the hold is lifted.
TEST_F(ProviderTest, HeldAnswersWaitInOrder) {
  Recorder host;
  CTestSessionSettings settings(4, true);
  a_.SetHold(TestSessionRequest::kCreateSession, true);
  a_.Online()->CreateSession(&settings, &host);
  a_.Online()->CreateSession(&settings, &host);
  for (int i = 0; i < 5; ++i) a_.Update();
  EXPECT_TRUE(host.events.empty());
  EXPECT_NE(a_.GetPendingCompletionCount(), 0u);
  a_.SetHold(TestSessionRequest::kCreateSession, false);
  a_.Update();
  a_.Update();
  ASSERT_EQ(host.records.size(), 2u);
  EXPECT_LT(TestSessionHandle(host.records[0]), TestSessionHandle(host.records[1]));
  EXPECT_EQ(a_.GetPendingCompletionCount(), 0u);
}

TEST_F(ProviderTest, ForgottenListenerGetsNothing) {
  Recorder first;
  Recorder second;
  CTestSessionSettings settings(4, true);
  a_.Online()->CreateSession(&settings, &first);
  a_.Online()->CreateSession(&settings, &second);
  a_.Online()->CreateSession(&settings, &first);
  // The first event's handler forgets the second listener, whose event is due in the same Update.
  first.onEvent = [&] { a_.Online()->ForgetListener(&second); };
  a_.Update();
  EXPECT_EQ(first.events.size(), 2u);
  EXPECT_TRUE(second.events.empty());
  // A listener forgotten after its answer was posted, before the Update that would deliver it,
  // hears nothing of it either. (The service forgets posted answers only: a listener whose
  // requests still wait stays alive until they are answered, as the net group's does.)
  a_.Online()->CreateSession(&settings, &first);
  a_.Stack().RunWorkerPass();
  a_.Online()->ForgetListener(&first);
  a_.Update();
  EXPECT_EQ(first.events.size(), 2u);
  EXPECT_EQ(a_.GetPendingCompletionCount(), 0u);
}

TEST_F(ProviderTest, IdentitiesAndSettableAnswers) {
  INetOnlineService& online = *a_.Online();
  OnlinePlayerId mine;
  ASSERT_TRUE(online.GetLocalPlayerId(0, &mine));
  EXPECT_EQ(mine.kind, OnlinePlayerId::kKindPlatform);
  EXPECT_TRUE(mine.GetPlatformUser().Equals(a_.GetLocalUserId()));
  bool same = true;
  online.ArePlayerIdsEqual(mine, OnlinePlayerId::ForPlatformUser(b_.GetLocalUserId()), &same);
  EXPECT_FALSE(same);
  online.ArePlayerIdsEqual(mine, OnlinePlayerId::ForPlatformUser(a_.GetLocalUserId()), &same);
  EXPECT_TRUE(same);

  bool voice = true;
  online.UnsupportedOp171(&voice);
  EXPECT_FALSE(voice);
  a_.SetVoiceOffered(true);
  online.UnsupportedOp171(&voice);
  EXPECT_TRUE(voice);

  const uint8_t bytes[3] = {1, 2, 3};
  const uint8_t address[4] = {1, 0, 0, 127};
  EXPECT_FALSE(online.SendDatagram(bytes, 3, address, 4000));
  a_.SetTakeUnknownPackets(true);
  EXPECT_TRUE(online.SendDatagram(bytes, 3, address, 4001));
  ASSERT_EQ(a_.GetUnknownPackets().size(), 2u);
  EXPECT_EQ(a_.GetUnknownPackets()[1].port, 4001);
  EXPECT_EQ(a_.GetUnknownPackets()[1].bytes, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qv
