// An engine client meets a puppet's lobby: found by a search, its data and game server read,
// joined on the puppet's join request, and its chat heard; then both talk peer to peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"
#include "tests/online/puppets/PuppetNet.h"

namespace qv {
namespace {

// Records what an engine client is told while it deals with a lobby owned by a puppet, a second
// user driven straight through the test's PuppetNet. The puppet acts, the engine's RunCallbacks
// delivers the notices into these vectors, and the test then checks their content. The steps build
// on each other: the join request lets the engine into the lobby, and accepting the session lets
// it read the puppet's packet.
struct Heard {
  std::vector<LobbyJoinRequested> requests;
  std::vector<LobbyChatMessage> chat;
  std::vector<LobbyMatchListResult> lists;
  std::vector<OnlineId> sessions;
  void OnRequest(const LobbyJoinRequested& request) { requests.push_back(request); }
  void OnChat(const LobbyChatMessage& message) { chat.push_back(message); }
  void OnList(const LobbyMatchListResult& list, bool) { lists.push_back(list); }
  void OnSession(const P2PSessionRequest& request) { sessions.push_back(request.remote); }
};

TEST(PuppetLobby, EngineFindsJoinsAndHearsAPuppetsLobbyThenTalksToItPeerToPeer) {
  LocalUniverse universe;
  const OnlineId puppetId = universe.CreateUser("puppet");
  const OnlineId engineId = universe.CreateUser("engine");
  // The test signs the puppet in by itself, as the puppet has no LocalClient to go through Init.
  universe.SignIn(puppetId);
  test::PuppetNet puppet(universe, puppetId);
  LocalClient engine(universe, engineId);
  ASSERT_TRUE(engine.Init());
  PlatformMatchmaking& matchmaking = *engine.Matchmaking();

  const OnlineId lobby =
      puppet.CreateLobby(LobbyType::kFriendsOnly, 4, {{"AppID", "4200"}, {"PRP_map", "7"}});
  ASSERT_TRUE(lobby.IsLobby());
  const OnlineId server{12, (1u << 24) | (3u << 20)};
  ASSERT_TRUE(puppet.SetLobbyGameServer(lobby, 0x0A000001, 27015, server));

  Heard heard;
  TPlatformCallResult<Heard, LobbyMatchListResult> list;
  // The filter matches the lobby's "AppID" of "4200" read as a number, so the empty list can only
  // come from the lobby's type.
  matchmaking.AddRequestLobbyListNumericalFilter("AppID", 4200, LobbyComparison::kEqual);
  list.Set(engine, matchmaking.RequestLobbyList(), &heard, &Heard::OnList);
  engine.RunCallbacks();
  ASSERT_EQ(heard.lists.size(), 1u);
  EXPECT_EQ(heard.lists[0].lobbiesMatching, 0u) << "a friends-only lobby is not listed";

  // Changes the value from "7" to "8" before the engine joins, so the later read has to show the
  // current value and not the one given at creation.
  ASSERT_TRUE(puppet.SetLobbyData(lobby, "PRP_map", "8"));
  TPlatformCallback<Heard, LobbyJoinRequested> requests(&heard, &Heard::OnRequest);
  TPlatformCallback<Heard, LobbyChatMessage> chat(&heard, &Heard::OnChat);
  TPlatformCallback<Heard, P2PSessionRequest> sessions(&heard, &Heard::OnSession);
  requests.Register(engine);
  chat.Register(engine);
  sessions.Register(engine);

  // The two users are not friends, so this request is what admits the engine to the friends-only
  // lobby.
  ASSERT_TRUE(puppet.RaiseJoinRequest(engineId, lobby));
  engine.RunCallbacks();
  ASSERT_EQ(heard.requests.size(), 1u);
  EXPECT_TRUE(heard.requests[0].lobby.Equals(lobby));
  EXPECT_TRUE(heard.requests[0].friendId.Equals(puppetId));
  // No pump is needed before the next check: membership changes inside the call, and only its
  // result waits for RunCallbacks.
  matchmaking.JoinLobby(lobby);
  EXPECT_EQ(matchmaking.GetNumLobbyMembers(lobby), 2u);

  char value[8];
  ASSERT_TRUE(matchmaking.GetLobbyData(lobby, "PRP_map", value, sizeof value));
  EXPECT_STREQ(value, "8");
  uint32_t ip = 0;
  uint16_t port = 0;
  OnlineId named;
  ASSERT_TRUE(matchmaking.GetLobbyGameServer(lobby, &ip, &port, &named));
  EXPECT_EQ(ip, 0x0A000001u);
  EXPECT_TRUE(named.Equals(server));

  ASSERT_TRUE(puppet.SendLobbyChat(lobby, "tgl hf"));
  engine.RunCallbacks();
  ASSERT_EQ(heard.chat.size(), 1u);
  EXPECT_TRUE(heard.chat[0].sender.Equals(puppetId));

  // The first packet from a peer without a session reaches the engine as a session request in its
  // pump. The packet itself waits until the engine accepts, so the accept must come before the
  // read.
  ASSERT_TRUE(puppet.SendPacket(engineId, "hello"));
  engine.RunCallbacks();
  ASSERT_EQ(heard.sessions.size(), 1u);
  EXPECT_TRUE(heard.sessions[0].Equals(puppetId));
  ASSERT_TRUE(engine.Networking()->AcceptP2PSessionWithUser(puppetId));
  char packet[16];
  uint32_t size = 0;
  OnlineId sender;
  ASSERT_TRUE(engine.Networking()->ReadP2PPacket(packet, sizeof packet, &size, &sender, 0));
  EXPECT_EQ(std::string(packet, size), "hello");
  EXPECT_TRUE(sender.Equals(puppetId));

  ASSERT_TRUE(engine.Networking()->SendP2PPacket(puppetId, "back", 4, P2PSendType::kReliable, 0));
  // The reply may be empty, so it is asserted before its sender and bytes are used.
  const auto reply = puppet.ReadPacket();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->sender.Equals(engineId));
  EXPECT_EQ(std::string(reply->bytes.begin(), reply->bytes.end()), "back");

  // The callbacks are taken off the engine while it is still running, before Shutdown.
  requests.Unregister();
  chat.Unregister();
  sessions.Unregister();
  engine.Shutdown();
}

}  // namespace
}  // namespace qv
