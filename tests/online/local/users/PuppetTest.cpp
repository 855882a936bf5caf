// Puppets script other users against an engine client.
#include <gtest/gtest.h>

#include "engine/online/local/universe/LocalClient.h"
#include "tests/online/puppets/LocalPuppet.h"

namespace qv {
namespace {

// Lets a LocalPuppet act as a second user in the same universe as a LocalClient and checks both
// directions. Changes made by the puppet are queued until the client runs its callbacks and are
// then collected here. Calls made by the client are read back from the puppet's own callbacks.
struct Heard {
  std::vector<PersonaStateChanged> changes;
  void OnPersona(const PersonaStateChanged& changed) { changes.push_back(changed); }
};

TEST(PuppetTest, APuppetsChangesReachTheClientAndTheClientsCallsReachThePuppet) {
  LocalUniverse universe;
  LocalClient client(universe, universe.CreateUser("Ann"));
  ASSERT_TRUE(client.Init());
  Heard heard;
  TPlatformCallback<Heard, PersonaStateChanged> callback(&heard, &Heard::OnPersona);
  callback.Register(client);

  LocalPuppet bob(universe, "Bob");
  bob.Befriend(client.GetUser());
  client.RunCallbacks();
  // Drops whatever befriending raised, so that only the four changes below are compared.
  heard.changes.clear();

  bob.SetPersonaName("Bobby");
  bob.SetRichPresence("status", "lobby");
  FriendGameInfo game;
  game.gameId = universe.Config().appId;
  game.gamePort = 27015;
  bob.SetGamePlayed(&game);
  bob.RaisePersonaChange(0x4000);
  client.RunCallbacks();
  std::vector<uint32_t> flags;
  for (const auto& change : heard.changes) {
    EXPECT_TRUE(change.user.Equals(bob.Id()));
    flags.push_back(change.changeFlags);
  }
  // Each call arrives as its own change, in call order and unmerged. The raw 0x4000 comes through
  // as given.
  EXPECT_EQ(flags, (std::vector<uint32_t>{kPersonaChangeName, kPersonaChangeRichPresence,
                                          kPersonaChangeGamePlayed, 0x4000}));
  FriendGameInfo seen;
  ASSERT_TRUE(client.Friends()->GetFriendGamePlayed(bob.Id(), &seen));
  EXPECT_EQ(seen.gamePort, 27015);
  bob.SetGamePlayed(nullptr);
  // The getter sees the cleared game at once, without RunCallbacks: only notifications wait for
  // the pump.
  EXPECT_FALSE(client.Friends()->GetFriendGamePlayed(bob.Id(), &seen));

  const OnlineId lobby{5, (1u << 24) | (8u << 20) | (1u << 18)};
  ASSERT_TRUE(client.Friends()->InviteUserToLobby(bob.Id(), lobby));
  const auto invites = bob.Callbacks<LobbyInvite>();
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_TRUE(invites[0].user.Equals(client.GetUser()));
  EXPECT_TRUE(invites[0].lobby.Equals(lobby));

  bob.SetRelationshipOf(client.GetUser(), FriendRelationship::kIgnoredFriend);
  EXPECT_EQ(client.Friends()->GetFriendRelationship(bob.Id()), FriendRelationship::kIgnoredFriend);
  bob.Edit([](UniverseUser& user) { user.restrictions = kRestrictionAnyChat; });
  bob.RaiseContentInstalled(9, client.GetUser());
  callback.Unregister();
}

}  // namespace
}  // namespace qv
