// The provider with its services over a scripted platform: what changes with Initialize and
// Shutdown, the sign-in state and the local id, chat restriction, privileges, account type and NAT
// state, names cut safely, overlay calls, the login ticket and peer-to-peer session acceptance.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/online/provider/PlatformOnlineProvider.h"
#include "engine/online/provider/TicketDataSetting.h"
#include "tests/online/fakes/ScriptedOnlinePlatform.h"

namespace qv {
namespace {

// Takes ownership of each posted event but never fires it, so a test can check first what was
// posted and then, by calling Fire itself, what a listener hears.
class CountingSink final : public IOnlineEventSink {
 public:
  void PostEvent(OnlineEvent* event) override { events.emplace_back(event); }
  // The token is a fixed value, and FinishRequest ignores the one it gets back, so these tests
  // check how often a request finishes and not which one.
  OnlineRequestToken GetCurrentRequest() const override { return {0, 3}; }
  void FinishRequest(OnlineRequestToken) override { ++finishes; }
  std::vector<std::unique_ptr<OnlineEvent>> events;
  int finishes = 0;
};

// The provider is declared last, so it is built from a sink and a platform that already exist and
// is destroyed before them. Moving it up would hand it objects that are not yet alive.
struct Fixture {
  Fixture() : provider(sink, platform) {}
  CountingSink sink;
  ScriptedOnlinePlatform platform;
  IOnlineServiceListener listener;
  CPlatformOnlineProvider provider;
};

// The low half, 42, is the number the overlay and name tests look for in their texts. The value
// shifted to bit 20 of the high half is what the account type cases replace.
const OnlineId kFriend{42, (1u << 24) | (1u << 20) | 1u};

// A flag the operation may leave: 'l' when left, else '0' or '1'.
char FlagText(const std::function<void(bool*)>& call) {
  // 0x5A is neither 0 nor 1, so an untouched flag differs from a written false. Reading the byte
  // as unsigned char avoids reading a bool that holds neither of its two values.
  unsigned char raw = 0x5A;
  call(reinterpret_cast<bool*>(&raw));
  return raw == 0x5A ? 'l' : static_cast<char>('0' + raw);
}

// Sign-in state, IsLoggedOn, avatar classes 1 and 2, peer-to-peer availability, a valid local id.
std::string ServiceState(CPlatformOnlineProvider& p) {
  // 99 is not an expected state, so a call that left the variable alone would show up in the text.
  // "2 1 10 p2p id" reads as state 2, logged on, class 1 supported but class 2 not, peer-to-peer
  // available, valid id.
  uint32_t state = 99;
  p.GetSignInState(0, &state);
  std::string text = std::to_string(state) + " ";
  text += FlagText([&](bool* x) { p.IsLoggedOn(x); });
  text +=
      std::string(" ") + (p.IsAvatarSizeSupported(1) ? "1" : "0") + (p.IsAvatarSizeSupported(2) ? "1" : "0");
  text +=
      std::string(" ") + (p.IsP2PAvailable() ? "p2p" : "-") + (p.GetLocalUserId().IsValid() ? " id" : " -");
  return text;
}

TEST(PlatformProviderTest, AnswersFollowTheServicesLifetime) {
  Fixture f;
  // Without services the sign-in state is still written, as 0, while IsLoggedOn leaves its flag
  // untouched, hence the 'l'. Callers of IsLoggedOn must therefore set the flag beforehand.
  EXPECT_EQ(ServiceState(f.provider), "0 l 00 - -");
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  EXPECT_EQ(ServiceState(f.provider), "2 1 10 p2p id");
  EXPECT_TRUE(f.provider.Shutdown());
  EXPECT_EQ(ServiceState(f.provider), "0 l 00 - -");
  EXPECT_EQ(f.platform.shutdownCalls, 1);
  EXPECT_TRUE(f.provider.Shutdown());  // a second one finds nothing to do
  EXPECT_EQ(f.platform.shutdownCalls, 1);

  // Up again after a shutdown.
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  EXPECT_EQ(ServiceState(f.provider), "2 1 10 p2p id");
}

TEST(PlatformProviderTest, FailedStartAnswersAsWithoutServices) {
  Fixture f;
  f.platform.initFails = true;
  EXPECT_FALSE(f.provider.Initialize(27015, &f.listener));
  EXPECT_EQ(ServiceState(f.provider), "0 l 00 - -");
  // A start that fails must leave nothing registered on the platform, as no later Shutdown is
  // needed to clean up after it.
  EXPECT_EQ(f.platform.RegisteredCallbacks(), 0u);
  // Update without services still answers true and posts nothing, so its result does not tell
  // whether the services run.
  EXPECT_TRUE(f.provider.Update());
  EXPECT_TRUE(f.sink.events.empty());
}

// State 2 needs all three conditions at once: logged on, a persona that is not offline and a
// friends interface. Each of the last three cases breaks just one of them and drops to state 1,
// not 0, because the services are running. The id's kind follows along, 1 with state 2 and 0 with
// state 1.
TEST(PlatformProviderTest, SignInStateAndLocalIdKind) {
  struct Case {
    bool loggedOn;
    PersonaState persona;
    bool hasFriends;
    uint32_t state;
    uint32_t kind;
  } cases[] = {
      {true, PersonaState::kOnline, true, 2, 1},  {true, PersonaState::kAway, true, 2, 1},
      {true, PersonaState::kOffline, true, 1, 0}, {false, PersonaState::kOnline, true, 1, 0},
      {true, PersonaState::kOnline, false, 1, 0},  // no friends interface: offline
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loggedOn) + " " + std::to_string(static_cast<int>(c.persona)) + " " +
                 std::to_string(c.hasFriends));
    Fixture f;
    f.platform.loggedOn = c.loggedOn;
    f.platform.personaState = c.persona;
    f.platform.hasFriends = c.hasFriends;
    ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
    uint32_t state = 99;
    f.provider.GetSignInState(0, &state);
    EXPECT_EQ(state, c.state);
    OnlinePlayerId id;
    // The id is handed out even when the user counts as offline. Only its kind changes, while the
    // valid mark and the stored user stay the same.
    ASSERT_TRUE(f.provider.GetLocalPlayerId(0, &id));
    EXPECT_EQ(id.valid, 1);
    EXPECT_EQ(id.kind, c.kind);
    EXPECT_TRUE(id.GetStoredUser().Equals(f.platform.userId));
    // The stored user takes up the first 8 bytes, and the bytes after it must be zero.
    for (uint32_t i = 8; i < kOnlinePlayerIdDataBytes; ++i) EXPECT_EQ(id.data[i], 0);
  }
}

// The strongest flag decides. Voice or group chat gives 1, alone or together, and
// kRestrictionAnyChat gives 2 even beside voice chat. An unknown or rating restriction also counts
// as 2, whereas trading beside voice chat does not raise the 1.
TEST(PlatformProviderTest, ChatRestrictionFromTheRestrictionFlags) {
  struct Case {
    uint32_t bits;
    uint32_t restriction;
  } cases[] = {
      {0, 0},
      {kRestrictionVoiceChat, 1},
      {kRestrictionGroupChat, 1},
      {kRestrictionVoiceChat | kRestrictionGroupChat, 1},
      {kRestrictionAnyChat, 2},  // all chat: more than voice or group chat
      {kRestrictionAnyChat | kRestrictionVoiceChat, 2},
      {kRestrictionUnknown, 2},
      {kRestrictionRating, 2},
      {kRestrictionTrading | kRestrictionVoiceChat, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Fixture f;
    f.platform.restrictions = c.bits;
    ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
    uint32_t restriction = 99;
    f.provider.GetChatRestriction(0, &restriction);
    EXPECT_EQ(restriction, c.restriction);
  }
}

// Each script changes one thing on an otherwise plain user, so a changed answer has one cause. A
// ban turns "101" into "010". Without the apps interface the answer is "000": nothing is allowed,
// yet the user is not reported as barred either. The value at bit 20 of the id selects the account
// type: 1 gives 2, 9 gives 1 and 3 gives 0.
TEST(PlatformProviderTest, PrivilegesAccountTypeAndNatState) {
  struct Case {
    const char* name;
    std::function<void(ScriptedOnlinePlatform&)> script;
    const char* privileges;  // allowed, barred, IsOnlinePlayAllowed
    uint32_t accountType;
    uint32_t nat;
  } cases[] = {
      {"plain user", [](ScriptedOnlinePlatform&) {}, "101", 2, 3},
      {"anti-cheat ban", [](ScriptedOnlinePlatform& p) { p.antiCheatBanned = true; }, "010", 2, 3},
      {"no apps interface", [](ScriptedOnlinePlatform& p) { p.hasApps = false; }, "000", 2, 3},
      {"console user", [](ScriptedOnlinePlatform& p) { p.userId.high = (1u << 24) | (9u << 20); }, "101", 1,
       3},
      {"game server id", [](ScriptedOnlinePlatform& p) { p.userId.high = (1u << 24) | (3u << 20); }, "101", 0,
       3},
      {"behind a NAT", [](ScriptedOnlinePlatform& p) { p.behindNat = true; }, "101", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.script(f.platform);
    ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
    // All three start as true, so each '0' in the expected text proves that the call wrote its
    // answer.
    bool allowed = true, barred = true, playAllowed = true;
    f.provider.GetOnlinePrivileges(0, &allowed, &barred);
    f.provider.IsOnlinePlayAllowed(0, &playAllowed);
    const std::string privileges = {char('0' + allowed), char('0' + barred), char('0' + playAllowed)};
    EXPECT_EQ(privileges, c.privileges);
    uint32_t type = 99, nat = 99;
    f.provider.GetLocalAccountType(0, &type);
    EXPECT_EQ(type, c.accountType);
    // The NAT state comes back both as the return value and through the pointer, and the two must
    // agree.
    EXPECT_EQ(f.provider.GetNatState(&nat), c.nat);
    EXPECT_EQ(nat, c.nat);
  }
}

// Counts repetitions, not bytes: a two-byte character repeated 150 times is 300 bytes long.
std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The buffer holds 40 bytes, 39 of text and the terminator. A character that would end past byte
// 39 is dropped whole: 37 letters and a 3-byte character make 40, so 37 bytes remain. Of the
// 2-byte characters 19 fit, 38 bytes, since the 20th would end at 40. Stray continuation bytes
// belong to no character, so they are simply cut at 3 + 36 = 39. A lead byte at position 39 is
// dropped even though its continuations never follow.
TEST(PlatformProviderTest, NarrowNameIsCutWithin39BytesAtACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80", e = "\xC3\xA9";
  struct Case {
    const char* name;
    std::string persona;
    std::string expected;
  } cases[] = {
      {"short", "Ann", "Ann"},
      {"39 bytes", Repeat("a", 39), Repeat("a", 39)},
      {"40 bytes", Repeat("a", 40), Repeat("a", 39)},
      {"far longer", Repeat("b", 5000), Repeat("b", 39)},
      {"3-byte character ending at 39", Repeat("a", 36) + euro, Repeat("a", 36) + euro},
      {"3-byte character across 39", Repeat("a", 38) + euro, Repeat("a", 38)},
      {"3-byte character one byte over", Repeat("a", 37) + euro + "z", Repeat("a", 37)},
      {"4-byte character ending at 39", Repeat("a", 35) + face, Repeat("a", 35) + face},
      {"4-byte character across 39", Repeat("a", 37) + face, Repeat("a", 37)},
      {"2-byte characters", Repeat(e, 150), Repeat(e, 19)},
      {"stray continuation bytes", "Ann" + Repeat("\xAB", 48), "Ann" + Repeat("\xAB", 36)},
      {"3-byte lead without its continuations",
       Repeat("a", 38) + "\xE2"
                         "bc",
       Repeat("a", 38)},
      {"unknown user", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The empty case leaves the platform without an entry for this id. The call below must still
    // succeed and write an empty string.
    if (!c.persona.empty()) f.platform.friendNames[kFriend.ToU64()] = c.persona;
    ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
    // The 8 extra bytes are guards: they keep their '#' unless the provider writes past the 40
    // bytes it may use.
    char text[40 + 8];
    std::memset(text, '#', sizeof(text));
    const OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(kFriend);
    ASSERT_TRUE(f.provider.GetPlayerNameNarrow(&player, text));
    EXPECT_EQ(std::string(text), c.expected);
    for (size_t i = 40; i < sizeof(text); ++i) EXPECT_EQ(text[i], '#') << i;  // nothing past 40 bytes
  }
}

// The limit counts UTF-16 units, not bytes or characters. 28 letters and a surrogate pair make
// exactly 30 and fit, while 29 letters and a pair make 31, so the pair goes as a whole and 29
// units remain. Forty two-byte characters are 80 bytes but 40 units, and are cut to 30. A
// malformed byte becomes one U+FFFD instead of ending the name.
TEST(PlatformProviderTest, WideNamesAreCutTo30UnitsWithoutSplittingASurrogatePair) {
  const std::string face = "\xF0\x9F\x98\x80";
  const std::u16string wideFace = u"\U0001F600";
  struct Case {
    const char* name;
    std::string persona;
    std::u16string expected;
  } cases[] = {
      {"short", "Ann", u"Ann"},
      {"30 characters", Repeat("a", 30), std::u16string(30, u'a')},
      {"longer", Repeat("a", 200), std::u16string(30, u'a')},
      {"pair at units 29 and 30", Repeat("a", 28) + face + "z", std::u16string(28, u'a') + wideFace},
      {"pair across the cut", Repeat("a", 29) + face, std::u16string(29, u'a')},
      {"two-byte characters", Repeat("\xC3\xA9", 40), std::u16string(30, u'\u00E9')},
      {"malformed bytes",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.platform.friendNames[kFriend.ToU64()] = c.persona;
    // The same text serves as the friend's name and as the user's own persona name, so one
    // expected value covers both calls below.
    f.platform.personaName = c.persona;
    ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
    const OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(kFriend);

    // 30 units and a terminator fill 31 entries, and the last four are guards.
    char16_t name[31 + 4];
    std::fill(std::begin(name), std::end(name), u'#');
    ASSERT_TRUE(f.provider.GetPlayerName(0, &player, name));
    EXPECT_EQ(std::u16string(name), c.expected);
    for (size_t i = 31; i < 35; ++i) EXPECT_EQ(name[i], u'#');

    // This buffer has one entry more than the one above, yet the name is still cut to 30 units, so
    // the guards start at 32.
    char16_t local[32 + 4];
    std::fill(std::begin(local), std::end(local), u'#');
    ASSERT_TRUE(f.provider.GetLocalPlayerName(0, local));
    EXPECT_EQ(std::u16string(local), c.expected);
    for (size_t i = 32; i < 36; ++i) EXPECT_EQ(local[i], u'#');
  }
}

// Joins all arguments into one string so that a single comparison checks them. Each unit is
// narrowed to a char, which suits ASCII names only, and a later call replaces the earlier text.
struct NameListener final : IFriendsListener {
  void OnPlayerName(uint8_t tag, const OnlinePlayerId& player, const char16_t* name, bool ok) override {
    heard = std::to_string(tag) + " " + std::to_string(player.GetStoredUser().low) + " " +
            std::string(name, name + std::char_traits<char16_t>::length(name)) + " " + std::to_string(ok);
  }
  std::string heard;
};

TEST(PlatformProviderTest, RequestPlayerNamePostsTheNameOnceAndFinishes) {
  Fixture f;
  f.platform.friendNames[kFriend.ToU64()] = Repeat("n", 40);
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  // Drops whatever the start posted, so the size check below counts only the request's own event.
  f.sink.events.clear();
  NameListener listener;
  const OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(kFriend);
  // The result is false here and also without the friends interface below, so it does not tell
  // success from failure. The posted event and its ok argument do.
  EXPECT_FALSE(f.provider.RequestPlayerName(5, &player, &listener));
  EXPECT_EQ(f.sink.finishes, 1);
  ASSERT_EQ(f.sink.events.size(), 1u);
  EXPECT_EQ(f.sink.events[0]->GetCategory(), 7u);
  // The listener is reached only when the event fires. Of the 40 letters it hears 30, the same cut
  // as in the direct calls.
  f.sink.events[0]->Fire();
  EXPECT_EQ(listener.heard, "5 42 " + Repeat("n", 30) + " 1");

  // Without the friends interface: no event, still one finish.
  f.platform.hasFriends = false;
  // The friends interface disappears while the services are running, so the provider has to notice
  // that at the time of the request and still finish it.
  EXPECT_FALSE(f.provider.RequestPlayerName(5, &player, &listener));
  EXPECT_EQ(f.sink.finishes, 2);
  EXPECT_EQ(f.sink.events.size(), 1u);
}

TEST(PlatformProviderTest, OverlayOpensOnlyWhileEnabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Fixture f;
    f.platform.overlayEnabled = enabled;
    ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
    f.provider.ShowPlayerProfile(0, OnlinePlayerId::ForPlatformUser(kFriend));
    f.provider.ShowAchievements(0);
    // Comparing the whole list checks the order and the arguments as well. With the overlay
    // disabled both calls must pass without reaching the platform's overlay.
    EXPECT_EQ(f.platform.overlayCalls,
              enabled ? (std::vector<std::string>{"user profile 42", "overlay Achievements"})
                      : std::vector<std::string>{});
  }
}

TEST(PlatformProviderTest, FriendshipComesFromThePlatform) {
  Fixture f;
  f.platform.friends = {kFriend.ToU64()};
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  bool isFriend = false;
  f.provider.IsFriend(0, OnlinePlayerId::ForPlatformUser(kFriend), &isFriend);
  EXPECT_TRUE(isFriend);
  // This id differs from the friend only in its low half. The flag is still true from the call
  // before, so false proves that it was written again.
  f.provider.IsFriend(0, OnlinePlayerId::ForPlatformUser(OnlineId{43, kFriend.high}), &isFriend);
  EXPECT_FALSE(isFriend);
}

// Keeps every result in order, so a ticket reported twice would fail the comparison with a single
// true.
struct TicketListener final : ITicketListener {
  void OnLoginTicket(bool ok) override { heard.push_back(ok); }
  std::vector<bool> heard;
};

TEST(PlatformProviderTest, LoginTicketIsHandedOutAsACopyThatOutlivesTheServices) {
  Fixture f;
  f.platform.ticket = {1, 2, 3, 4, 5};
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  TicketListener listener;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // Until a ticket has arrived there is nothing to hand out, and the call says so by returning
  // false.
  EXPECT_FALSE(f.provider.GetBackendLoginTicket(&data, &size));

  EXPECT_TRUE(f.provider.RequestBackendLoginTicket(&listener));
  // The request finishes as soon as it has been passed to the platform. The ticket itself comes
  // later, through the call result.
  EXPECT_EQ(f.sink.finishes, 1);
  // The result is queued under the handle of the call just made, Update delivers it, and firing
  // the events then tells the listener. The ticket can be fetched only after that.
  f.platform.QueueCallResult(f.platform.LastTicketCall(), EncryptedTicketResult{PlatformResult::kOk});
  f.provider.Update();
  for (auto& event : f.sink.events) event->Fire();
  EXPECT_EQ(listener.heard, std::vector<bool>{true});

  ASSERT_TRUE(f.provider.GetBackendLoginTicket(&data, &size));
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), f.platform.ticket);
  f.platform.ticket = {9, 9};  // the platform's own buffer changes; the copy does not
  f.provider.Shutdown();
  // The pointer was obtained before Shutdown and is read after it, so the bytes behind it must not
  // belong to the services.
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(PlatformProviderTest, SessionAcceptanceFollowsTheAcceptorCount) {
  Fixture f;
  const auto registered = [&] {
    return f.platform.RegisteredCallbacks(PlatformCallbackId::kP2PSessionRequest);
  };
  // The provider itself keeps the count, so an acceptor added early is not lost and Initialize
  // registers the callback for it.
  f.provider.AddP2PSessionAcceptor();  // held before the services start
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  EXPECT_EQ(registered(), 1u);

  f.provider.AddP2PSessionAcceptor();
  // The count goes from 1 to 2 and back to 1. The callback is registered once while the count is
  // above 0, not once per acceptor.
  f.provider.ReleaseP2PSessionAcceptor();
  EXPECT_EQ(registered(), 1u);  // one still held

  const OnlineId peer{77, kFriend.high};
  f.platform.QueueCallback(P2PSessionRequest{peer});
  f.provider.Update();
  ASSERT_EQ(f.platform.acceptedSessions.size(), 1u);

  f.provider.ReleaseP2PSessionAcceptor();
  // If the count fell to -1 here, the next AddP2PSessionAcceptor would only bring it back to 0 and
  // the callback would stay unregistered. The check after that call rules this out.
  f.provider.ReleaseP2PSessionAcceptor();  // one too many: stays at 0
  EXPECT_EQ(registered(), 0u);
  f.platform.QueueCallback(P2PSessionRequest{peer});
  f.provider.Update();
  // With no acceptor held the second request goes unanswered, so the number of accepted sessions
  // stays at 1.
  EXPECT_EQ(f.platform.acceptedSessions.size(), 1u);

  f.provider.AddP2PSessionAcceptor();
  EXPECT_EQ(registered(), 1u);
  // One acceptor is still held at this point, yet Shutdown must remove its registration too.
  f.provider.Shutdown();
  EXPECT_EQ(f.platform.RegisteredCallbacks(), 0u);
  EXPECT_EQ(f.platform.RegisteredCallResults(), 0u);
}

TEST(PlatformProviderTest, PeerToPeerGoesThroughThePlatform) {
  Fixture f;
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  const uint8_t bytes[3] = {1, 2, 3};
  // The packet is addressed to the local user, so the scripted platform can give it back to the
  // same provider. The last argument, 4, is the channel.
  EXPECT_TRUE(
      f.provider.SendP2PPacketToUser(f.provider.GetLocalUserId(), bytes, 3, P2PSendType::kReliable, 4));
  uint8_t buffer[8] = {};
  uint32_t size = 0;
  OnlineId sender;
  // A read on the wrong channel must fail without consuming the packet, which the next read still
  // finds on channel 4.
  EXPECT_FALSE(f.provider.ReadP2PPacket(5, buffer, sizeof(buffer), &size, &sender));  // another channel
  ASSERT_TRUE(f.provider.ReadP2PPacket(4, buffer, sizeof(buffer), &size, &sender));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_TRUE(sender.Equals(f.platform.userId));
  // Bad arguments answer false instead of reaching the platform.
  EXPECT_FALSE(f.provider.SendP2PPacketToUser(sender, nullptr, 3, P2PSendType::kReliable, 4));
  EXPECT_FALSE(f.provider.ReadP2PPacket(4, nullptr, 8, &size, &sender));
  EXPECT_FALSE(f.provider.GetP2PSessionState(sender, nullptr));
}

// 64 bytes need exactly 128 hexadecimal digits in either case: 126 zeros and "aF" give 0xAF as the
// last byte. The text ending in " 1" has the right length and is refused only for its space, which
// a parser built on strtoul would skip.
TEST(PlatformProviderTest, TicketDataIsReadFromTheConfigurationWhenTheServicesStart) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(126, '0') + "aF", true},  {"", false}, {"00", false},  // too short
      {std::string(129, '0'), false},                                     // too long
      {std::string(127, '0') + "g", false},                               // not hexadecimal
      {std::string(126, '0') + " 1", false},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 64> out{};
    // The marker shows whether the output was touched. Two refused texts go wrong only in their
    // last two digits, so a parser that wrote bytes as it went would already have cleared this
    // one.
    out[0] = 0x77;
    EXPECT_EQ(ParseTicketData(c.text.c_str(), &out), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(out[63], 0xAF);
      EXPECT_EQ(out[0], 0);
    } else {
      EXPECT_EQ(out[0], 0x77) << "a refused text leaves the data alone";
    }
  }

  // The provider asks its source when the services start, and the request carries those bytes.
  Fixture f;
  // The source has to be set before Initialize, since the settings are read when the services
  // start.
  f.provider.SetSettingsSource([] {
    PlatformServicesSettings settings;
    // The bytes run from 1 to 64, so checking the first and the last reveals data that was
    // shifted, reversed or left at zero.
    for (size_t i = 0; i < settings.ticketData.size(); ++i)
      settings.ticketData[i] = static_cast<uint8_t>(i + 1);
    return settings;
  });
  ASSERT_TRUE(f.provider.Initialize(27015, &f.listener));
  TicketListener listener;
  EXPECT_TRUE(f.provider.RequestBackendLoginTicket(&listener));
  ASSERT_EQ(f.platform.ticketRequests.size(), 1u);
  ASSERT_EQ(f.platform.ticketRequests[0].size(), 64u);
  EXPECT_EQ(f.platform.ticketRequests[0][0], 1);
  EXPECT_EQ(f.platform.ticketRequests[0][63], 64);
}

}  // namespace
}  // namespace qv
