// Users, persona, presence, friends, avatars and overlay as a client sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Each test here builds its own LocalUniverse, signs in one or more clients and checks what those
// clients see of users, names, friendships, presence, avatars, invites and the overlay. A Player
// bundles a user, its client and a log that the registered callbacks fill. Tests change state
// through a client's interfaces or directly inside universe.Locked. Plain reads show a change at
// once, but notifications reach a log only when that client runs RunCallbacks, so a log is checked
// after a pump.
constexpr uint32_t kIndividualHigh = (1u << 24) | (1u << 20) | 1u;

struct PersonaLog {
  std::vector<std::pair<uint64_t, uint32_t>> changes;  // (user, flags)
  std::vector<LobbyInvite> invites;
  std::vector<uint32_t> installed;
  // The id is flattened to 64 bits so that a whole vector of changes can be compared with ==,
  // order included.
  void OnPersona(const PersonaStateChanged& changed) {
    changes.emplace_back(changed.user.ToU64(), changed.changeFlags);
  }
  void OnInvite(const LobbyInvite& invite) { invites.push_back(invite); }
  void OnInstalled(const ContentInstalled& content) { installed.push_back(content.appId); }
};

// A signed-in client with a log of its notifications.
struct Player {
  // Members are initialised in the order they are declared, not the order of this list: client
  // needs id, and the three callbacks take the address of log, so those fields must stay declared
  // first.
  Player(LocalUniverse& universe, const std::string& name)
      : id(universe.CreateUser(name)),
        client(universe, id),
        persona(&log, &PersonaLog::OnPersona),
        invite(&log, &PersonaLog::OnInvite),
        installed(&log, &PersonaLog::OnInstalled) {
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow. A failed Init is reported and construction goes on.
    EXPECT_TRUE(client.Init());
    persona.Register(client);
    invite.Register(client);
    installed.Register(client);
  }
  OnlineId id;
  LocalClient client;
  PersonaLog log;
  // The callbacks are built with a pointer to this object's own log, so a Player must stay where
  // it was constructed. Being declared last, they are also destroyed before the log and the
  // client.
  TPlatformCallback<PersonaLog, PersonaStateChanged> persona;
  TPlatformCallback<PersonaLog, LobbyInvite> invite;
  TPlatformCallback<PersonaLog, ContentInstalled> installed;
};

TEST(UsersTest, IdsFollowTheIndividualLayoutAndWantedIdsOnlyInTestMode) {
  LocalUniverse universe;
  const OnlineId a = universe.CreateUser("A");
  const OnlineId b = universe.CreateUser("B");
  for (const OnlineId& id : {a, b}) {
    EXPECT_TRUE(id.IsValid());
    // These three fields are what kIndividualHigh packs: universe 1 from bit 24, account type 1
    // from bit 20 and instance 1 in the low bits.
    EXPECT_EQ(id.GetUniverse(), 1u);
    EXPECT_EQ(id.GetAccountType(), 1u);
    EXPECT_EQ(id.GetInstance(), 1u);
    EXPECT_NE(id.GetAccountNumber(), 0u);
  }
  EXPECT_FALSE(a.Equals(b));
  // The wanted id is well formed, and the same one is accepted further down, so the refusal here
  // comes from the default configuration alone.
  EXPECT_FALSE(universe.CreateUser("C", OnlineId{900, kIndividualHigh}).IsValid());  // not in test mode

  LocalUniverseConfig config;
  config.testMode = true;
  LocalUniverse test(config);
  const OnlineId wanted{900, kIndividualHigh};
  EXPECT_TRUE(test.CreateUser("C", wanted).Equals(wanted));
  EXPECT_FALSE(test.CreateUser("D", wanted).IsValid());                                // taken
  EXPECT_FALSE(test.CreateUser("E", OnlineId{0, kIndividualHigh}).IsValid());          // account 0
  // Account 5 is not zero and not taken, so the high half causes the refusal: it holds type 3
  // where an individual has 1, and instance 0.
  EXPECT_FALSE(test.CreateUser("F", OnlineId{5, (1u << 24) | (3u << 20)}).IsValid());  // a game server
}

TEST(UsersTest, NamesAreCopiedBoundedAtUtf8BoundariesAndTerminated) {
  LocalUniverse universe;
  // "Zoë" + a 4-byte character: Z o (0xC3 0xAB) (0xF0 0x9F 0x98 0x80)
  Player player(universe, "Zo\xC3\xAB\xF0\x9F\x98\x80");
  struct Case {
    uint32_t capacity;
    const char* expected;
  };
  // The capacity counts the terminator. The full name takes 2 + 2 + 4 = 8 bytes, so it first fits
  // at 9. Capacity 4 leaves 3 bytes, which would split the two-byte character, so the name stops
  // at "Zo"; capacity 8 leaves 7, which would split the four-byte one.
  const Case cases[] = {
      {1, ""},
      {3, "Zo"},
      {4, "Zo"},
      {5, "Zo\xC3\xAB"},
      {8, "Zo\xC3\xAB"},
      {9, "Zo\xC3\xAB\xF0\x9F\x98\x80"},
      {64, "Zo\xC3\xAB\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    // The buffer is larger than the biggest capacity tested (64), so buffer[c.capacity] below is a
    // valid byte that must keep its fill.
    char buffer[80];
    std::memset(buffer, 'x', sizeof(buffer));
    // A shortened name still counts as success; the return value does not tell the caller about
    // truncation.
    ASSERT_TRUE(player.client.Friends()->GetPersonaName(buffer, c.capacity));
    EXPECT_STREQ(buffer, c.expected) << "capacity " << c.capacity;
    EXPECT_EQ(buffer[c.capacity], 'x') << "wrote past capacity " << c.capacity;
  }
  char untouched = 'x';
  // With capacity 0 there is no room even for the terminator, so the call succeeds and writes
  // nothing.
  EXPECT_TRUE(player.client.Friends()->GetPersonaName(&untouched, 0));
  EXPECT_EQ(untouched, 'x');

  // A name far longer than any buffer is kept bounded by the universe too.
  const OnlineId longName = universe.CreateUser(std::string(5000, 'n'));
  // The buffer has to be larger than kMaxPersonaBytes, or strlen would measure the buffer's limit
  // and not the universe's. One-byte characters let the name fill that limit exactly.
  char big[1024];
  ASSERT_TRUE(player.client.Friends()->GetFriendPersonaName(longName, big, sizeof(big)));
  EXPECT_EQ(std::strlen(big), UniverseUsers::kMaxPersonaBytes);
  // An unknown user gives false and an empty string, so the long name read just before does not
  // linger in the buffer.
  EXPECT_FALSE(
      player.client.Friends()->GetFriendPersonaName(OnlineId{4444, kIndividualHigh}, big, sizeof(big)));
  EXPECT_STREQ(big, "");
}

TEST(UsersTest, FriendsGraphCountsByFlagAndPersonaChangesReachThoseWhoKnowTheUser) {
  LocalUniverse universe;
  Player ann(universe, "Ann"), bob(universe, "Bob"), eve(universe, "Eve");
  // Relationships are set on the universe's state under its lock, as no client call in this test
  // makes them. The lambda returns 0 only to have a value to return.
  universe.Locked([&](UniverseState& state, UniverseContext&) {
    state.users.Befriend(ann.id, bob.id);
    state.users.SetRelationship(ann.id, eve.id, FriendRelationship::kIgnoredFriend);
    return 0;
  });
  PlatformFriends& friends = *ann.client.Friends();
  // Eve is related to Ann too, but an ignored friend is counted under kBlocked, which leaves Bob
  // as the only immediate friend.
  EXPECT_EQ(friends.GetFriendCount(FriendFlags::kImmediate), 1u);
  EXPECT_TRUE(friends.GetFriendByIndex(0, FriendFlags::kImmediate).Equals(bob.id));
  // An index equal to the count is past the end and answers an invalid id.
  EXPECT_FALSE(friends.GetFriendByIndex(1, FriendFlags::kImmediate).IsValid());
  EXPECT_TRUE(friends.HasFriend(bob.id, FriendFlags::kImmediate));
  EXPECT_FALSE(friends.HasFriend(eve.id, FriendFlags::kImmediate));
  EXPECT_TRUE(friends.HasFriend(eve.id, FriendFlags::kBlocked));
  EXPECT_EQ(friends.GetFriendRelationship(bob.id), FriendRelationship::kFriend);
  EXPECT_EQ(friends.GetFriendRelationship(eve.id), FriendRelationship::kIgnoredFriend);
  EXPECT_EQ(eve.client.Friends()->GetFriendRelationship(ann.id), FriendRelationship::kNone);  // directed

  // Whatever the setup raised is delivered and thrown away, so that the exact comparisons below
  // see only Bob's two changes.
  for (Player* p : {&ann, &bob, &eve}) {
    p->client.RunCallbacks();
    p->log.changes.clear();
  }
  // Bob renames himself and goes away: Bob and Ann (who knows him) hear it, Eve does not.
  universe.Locked([&](UniverseState& state, UniverseContext&) {
    state.users.SetPersonaName(bob.id, "Robert");
    state.users.SetPersonaState(bob.id, PersonaState::kOffline);
    return 0;
  });
  EXPECT_TRUE(ann.log.changes.empty());  // only inside the pump
  for (Player* p : {&ann, &bob, &eve}) p->client.RunCallbacks();
  // Each setter raises its own notification, in call order. Going offline is a single one carrying
  // two flags, not two notifications.
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {
      {bob.id.ToU64(), kPersonaChangeName},
      {bob.id.ToU64(), kPersonaChangeState | kPersonaChangeGoneOffline},
  };
  EXPECT_EQ(ann.log.changes, expected);
  EXPECT_EQ(bob.log.changes, expected);
  // Eve and Bob were never related. Ann's ignoring of Eve does not make Eve a listener to Ann's
  // friends.
  EXPECT_TRUE(eve.log.changes.empty());
  EXPECT_EQ(friends.GetFriendPersonaState(bob.id), PersonaState::kOffline);
  char name[16];
  ASSERT_TRUE(friends.GetFriendPersonaName(bob.id, name, sizeof(name)));
  EXPECT_STREQ(name, "Robert");
}

TEST(UsersTest, RichPresenceIsSetReadAndClearedWithinBounds) {
  LocalUniverse universe;
  Player ann(universe, "Ann"), bob(universe, "Bob");
  PlatformFriends& mine = *ann.client.Friends();
  char value[300];
  EXPECT_TRUE(mine.SetRichPresence("status", "In a match"));
  ASSERT_TRUE(bob.client.Friends()->GetFriendRichPresence(ann.id, "status", value, sizeof(value)));
  EXPECT_STREQ(value, "In a match");
  EXPECT_TRUE(mine.SetRichPresence("status", ""));  // empty clears
  // A cleared key reads as if it had never been set: the call answers false and empties the
  // buffer, which still held the old value.
  EXPECT_FALSE(bob.client.Friends()->GetFriendRichPresence(ann.id, "status", value, sizeof(value)));
  EXPECT_STREQ(value, "");

  // Both limits are exclusive: a key or value of exactly the maximum length is refused, and one
  // byte less, made with substr(1), is accepted.
  const std::string longKey(UniverseUsers::kMaxPresenceKeyBytes, 'k');
  const std::string longValue(UniverseUsers::kMaxPresenceValueBytes, 'v');
  EXPECT_FALSE(mine.SetRichPresence(nullptr, "x"));
  EXPECT_FALSE(mine.SetRichPresence("", "x"));
  EXPECT_FALSE(mine.SetRichPresence(longKey.c_str(), "x"));
  EXPECT_FALSE(mine.SetRichPresence("k", longValue.c_str()));
  EXPECT_TRUE(mine.SetRichPresence(longKey.substr(1).c_str(), longValue.substr(1).c_str()));

  ann.client.RunCallbacks();
  ASSERT_FALSE(ann.log.changes.empty());
  // Only the latest change is checked, and it must carry this flag and no other.
  EXPECT_EQ(ann.log.changes.back().second, static_cast<uint32_t>(kPersonaChangeRichPresence));
}

TEST(UsersTest, AvatarsAreDeterministicPerUserAndNeedTheExactSize) {
  LocalUniverse universe;
  Player ann(universe, "Ann");
  const OnlineId bob = universe.CreateUser("Bob");
  PlatformFriends& friends = *ann.client.Friends();
  PlatformUtils& utils = *ann.client.Utils();
  // An image handle of 0 means there is no avatar, which is what an unknown user gets.
  const int32_t annImage = friends.GetMediumFriendAvatar(ann.id);
  const int32_t bobImage = friends.GetMediumFriendAvatar(bob);
  EXPECT_NE(annImage, 0);
  EXPECT_NE(bobImage, 0);
  EXPECT_EQ(friends.GetMediumFriendAvatar(OnlineId{4444, kIndividualHigh}), 0);

  // A medium avatar is 64 by 64 pixels of four bytes, 16384 bytes in all.
  std::vector<uint8_t> first(64 * 64 * 4), again(64 * 64 * 4), other(64 * 64 * 4);
  ASSERT_TRUE(utils.GetImageRgba(annImage, first.data(), static_cast<uint32_t>(first.size())));
  ASSERT_TRUE(utils.GetImageRgba(annImage, again.data(), static_cast<uint32_t>(again.size())));
  ASSERT_TRUE(utils.GetImageRgba(bobImage, other.data(), static_cast<uint32_t>(other.size())));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. ASSERT stops
  // at the first bad pixel instead of reporting up to 4096.
  for (size_t i = 3; i < first.size(); i += 4) ASSERT_EQ(first[i], 255) << "opaque";
  // One byte short, 16383, is refused outright rather than filled in part.
  EXPECT_FALSE(utils.GetImageRgba(annImage, first.data(), static_cast<uint32_t>(first.size() - 1)));
  EXPECT_FALSE(utils.GetImageRgba(0, first.data(), static_cast<uint32_t>(first.size())));
}

TEST(UsersTest, InvitesContentAndOverlayAreCarriedAndRecorded) {
  LocalUniverse universe;
  Player ann(universe, "Ann"), bob(universe, "Bob");
  // The type field holds 8 here where a user's id holds 1, so this id cannot be mistaken for an
  // individual's.
  const OnlineId lobby{1234, (1u << 24) | (8u << 20) | (1u << 18)};
  EXPECT_TRUE(ann.client.Friends()->InviteUserToLobby(bob.id, lobby));
  EXPECT_FALSE(ann.client.Friends()->InviteUserToLobby(OnlineId{4444, kIndividualHigh}, lobby));
  EXPECT_TRUE(bob.log.invites.empty());
  bob.client.RunCallbacks();
  ASSERT_EQ(bob.log.invites.size(), 1u);
  EXPECT_TRUE(bob.log.invites[0].user.Equals(ann.id));
  EXPECT_TRUE(bob.log.invites[0].lobby.Equals(lobby));
  // The inviter passes only the invitee and the lobby; the game id is filled in from the
  // universe's configuration.
  EXPECT_EQ(bob.log.invites[0].gameId, universe.Config().appId);

  universe.Locked([&](UniverseState& state, UniverseContext&) {
    state.users.RaiseContentInstalled(ann.id, 77);
    return 0;
  });
  ann.client.RunCallbacks();
  EXPECT_EQ(ann.log.installed, std::vector<uint32_t>{77});

  EXPECT_TRUE(ann.client.Utils()->IsOverlayEnabled());
  ann.client.Friends()->ActivateGameOverlay("Achievements");
  ann.client.Friends()->ActivateGameOverlayToUser("profile", bob.id);
  ann.client.Friends()->ActivateGameOverlayToStore(99, 1);
  universe.Locked([&](UniverseState& state, UniverseContext&) {
    // The overlay is switched off before the calls are read, which also shows that switching it
    // off keeps what was recorded.
    state.users.SetOverlayEnabled(false);
    const auto& calls = state.users.OverlayCalls();
    EXPECT_EQ(calls.size(), 3u);
    // An ASSERT cannot be used in a lambda that returns a value, so this early return keeps the
    // indexing below within the vector.
    if (calls.size() != 3u) return 0;
    EXPECT_EQ(calls[0].dialog, "Achievements");
    EXPECT_EQ(calls[1].dialog, "profile");
    EXPECT_TRUE(calls[1].target.Equals(bob.id));
    EXPECT_EQ(calls[2].appId, 99u);
    return 0;
  });
  EXPECT_FALSE(ann.client.Utils()->IsOverlayEnabled());
}

TEST(UsersTest, FlagsOfTheUserInterfaceComeFromTheUniverse) {
  LocalUniverse universe;
  Player ann(universe, "Ann");
  EXPECT_TRUE(ann.client.User()->GetUserId().Equals(ann.id));
  EXPECT_TRUE(ann.client.User()->IsLoggedOn());
  EXPECT_FALSE(ann.client.User()->IsBehindNat());
  EXPECT_FALSE(ann.client.Apps()->IsAntiCheatBanned());
  EXPECT_EQ(ann.client.Friends()->GetUserRestrictions(), 0u);
  universe.Locked([&](UniverseState& state, UniverseContext&) {
    // Find gives a pointer into the universe's own state, so these writes are what the client
    // reads next, with no pump between. Ann was created above, so she is found.
    UniverseUser* user = state.users.Find(ann.id);
    user->loggedOn = false;
    user->behindNat = true;
    user->antiCheatBanned = true;
    user->restrictions = kRestrictionVoiceChat | kRestrictionGroupChat;
    return 0;
  });
  EXPECT_FALSE(ann.client.User()->IsLoggedOn());
  EXPECT_TRUE(ann.client.User()->IsBehindNat());
  EXPECT_TRUE(ann.client.Apps()->IsAntiCheatBanned());
  // The literal 12 pins the numeric value of the two restriction flags combined.
  EXPECT_EQ(ann.client.Friends()->GetUserRestrictions(), 12u);
  EXPECT_EQ(ann.client.Utils()->GetAppId(), universe.Config().appId);
}

}  // namespace
}  // namespace qv
