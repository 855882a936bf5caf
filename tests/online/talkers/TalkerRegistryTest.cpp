// The registries' operations: sessions, voice listeners, remote talker registration, listen
// values and mute flags, refused user indices, and the dump.
#include <cstring>

#include "engine/online/talkers/TalkerSessionSet.h"
#include "tests/online/talkers/TalkersTestKit.h"

namespace qv::test {
namespace {

// Checks a bare session set, then the talker registries, by comparing what they answer and which
// provider calls they make. Each registry test builds its own TalkersUnderTest, so no state
// carries over between tests. TakeCalls turns the recorded calls into text and clears them, so an
// expectation covers just the calls since the last look. Join clears the record too, which keeps
// its setup calls out of the results. The dump serves as a second view of links, sessions and
// registration.
TEST(TalkerSessionSet, AddsOnceAndRemovesByMovingTheLastIntoTheGap) {
  SessionRecord s[4];
  TalkerSessionSet set;
  EXPECT_TRUE(set.Add(&s[0]));
  EXPECT_TRUE(set.Add(&s[1]));
  EXPECT_FALSE(set.Add(&s[0]));
  EXPECT_TRUE(set.Add(&s[2]));
  EXPECT_TRUE(set.Add(&s[3]));
  EXPECT_EQ(set.Size(), 4u);

  // Taking s0 out of s0, s1, s2, s3 puts s3 into slot 0 and leaves s1 and s2 where they were. An
  // index kept across a Remove can therefore name another session.
  EXPECT_TRUE(set.Remove(&s[0]));
  EXPECT_FALSE(set.Remove(&s[0]));
  ASSERT_EQ(set.Size(), 3u);
  EXPECT_EQ(set.At(0), &s[3]);
  EXPECT_EQ(set.At(1), &s[1]);
  EXPECT_EQ(set.At(2), &s[2]);
}

TEST(TalkerRegistry, TalkersLiveWhileTheyHaveASessionOrAreRegistered) {
  TalkersUnderTest t;
  const OnlinePlayerId a = PlayerWithAccount(5);
  t.talkers.AddRemotePlayerToSession(&t.session, a, 0);
  t.talkers.AddRemotePlayerToSession(&t.otherSession, a, 0);
  t.talkers.AddRemotePlayerToSession(&t.session, a, 0);
  EXPECT_EQ(t.talkers.GetRemoteTalkerCount(), 1u);
  // One of the two sessions is gone and the other still holds the talker; it disappears when
  // otherSession is removed as well.
  t.talkers.RemoveRemotePlayerFromSession(&t.session, a);
  EXPECT_EQ(t.talkers.GetRemoteTalkerCount(), 1u);
  t.talkers.RemoveRemotePlayerFromSession(&t.session, a);  // no longer in it: nothing
  t.talkers.RemoveRemotePlayerFromSession(&t.otherSession, a);
  EXPECT_EQ(t.talkers.GetRemoteTalkerCount(), 0u);

  EXPECT_FALSE(t.talkers.RemoveLocalUserFromSession(&t.session, 0));  // no local talker
  EXPECT_TRUE(t.talkers.AddLocalUserToSession(&t.session, 0));
  // The local talker exists but is not in this session, so the call reports false and changes
  // nothing.
  EXPECT_FALSE(t.talkers.RemoveLocalUserFromSession(&t.otherSession, 0));
  LoggingVoiceListener voice;
  // Setting a listener registers the local talker, which gives it a second reason to live beside
  // its session.
  t.talkers.SetLocalVoiceListener(0, 0, &voice);
  EXPECT_TRUE(t.talkers.RemoveLocalUserFromSession(&t.session, 0));
  EXPECT_TRUE(t.talkers.HasLocalTalker());  // still registered
  t.talkers.ClearLocalVoiceListener(0, 0);
  EXPECT_FALSE(t.talkers.HasLocalTalker());
}

TEST(TalkerRegistry, LeaveSessionRemovesTheSessionFromEveryTalker) {
  TalkersUnderTest t;
  t.Join({5, 6});
  // Player 6 is now in two sessions and 5 in one, so leaving the first must separate them.
  t.talkers.AddRemotePlayerToSession(&t.otherSession, PlayerWithAccount(6), 0);

  SessionRecord unknown;
  t.talkers.LeaveSession(&unknown);
  t.talkers.LeaveSession(nullptr);
  EXPECT_EQ(t.talkers.GetRemoteTalkerCount(), 2u);
  EXPECT_TRUE(t.talkers.HasLocalTalker());

  // Player 5 goes although Join registered it: for a remote talker, registration without a session
  // is not enough. The local talker goes as well, having no listener.
  t.talkers.LeaveSession(&t.session);
  EXPECT_EQ(t.talkers.GetRemoteTalkerCount(), 1u);  // 6 is still in the other session
  EXPECT_FALSE(t.talkers.HasLocalTalker());
  EXPECT_TRUE(t.TakeCalls().empty());  // the provider's leave is the facade's call
}

TEST(TalkerRegistry, ClearingOneChannelKeepsTheLocalTalkerRegisteredWhileTheOtherIsSet) {
  TalkersUnderTest t;
  LoggingVoiceListener voice;
  t.talkers.SetLocalVoiceListener(0, 0, &voice);
  t.talkers.SetLocalVoiceListener(0, 1, &voice);
  // Two listeners, one provider call: the second channel finds the talker already registered.
  EXPECT_EQ(t.TakeCalls(), std::vector<std::string>{"EnableVoicePackets 0 0 0 0"});

  t.talkers.ClearLocalVoiceListener(0, 0);
  EXPECT_TRUE(t.talkers.IsLocalTalkerRegistered());
  // Preset to the opposite of the expected answer, so the check fails if the call leaves the flag
  // alone.
  bool has = true;
  t.talkers.HasLocalVoiceListener(0, 0, &has);
  EXPECT_FALSE(has);
  t.talkers.HasLocalVoiceListener(0, 1, &has);
  EXPECT_TRUE(has);
  // While the local talker exists, the registry answers by itself, and clearing one of two
  // channels is no news for the provider.
  EXPECT_TRUE(t.TakeCalls().empty());

  t.talkers.ClearLocalVoiceListener(0, 1);
  EXPECT_FALSE(t.talkers.HasLocalTalker());
  EXPECT_EQ(t.TakeCalls(), std::vector<std::string>{"UnregisterTalker 0 0 0 0"});

  // Without a local talker the provider still hears the clear, and answers the question.
  t.talkers.ClearLocalVoiceListener(0, 1);
  t.provider.voicePacketsEnabled = true;
  has = false;
  t.talkers.HasLocalVoiceListener(0, 0, &has);
  EXPECT_TRUE(has);
  EXPECT_EQ(t.TakeCalls(),
            (std::vector<std::string>{"UnregisterTalker 0 0 0 0", "IsVoicePacketsEnabled 0 0 0 0"}));
}

TEST(TalkerRegistry, RegisteringARemoteTalkerLinksItOnceAndUnregisteringBothChannelsUnlinks) {
  TalkersUnderTest t;
  const OnlinePlayerId a = PlayerWithAccount(5);
  t.talkers.RegisterRemoteTalker(a, 9, 0);  // unknown: nothing
  EXPECT_TRUE(t.TakeCalls().empty());

  // The link made at registration needs a local talker, so it has to exist first.
  t.talkers.AddLocalUserToSession(&t.session, 0);
  t.talkers.AddRemotePlayerToSession(&t.session, a, 3);
  t.talkers.RegisterRemoteTalker(a, 9, 0);
  t.talkers.RegisterRemoteTalker(a, 9, 1);
  // The first registration also links the talker with listen value 0, hence SetTalkerEnabled; the
  // second channel finds that link and adds none.
  EXPECT_EQ(t.TakeCalls(), (std::vector<std::string>{"RegisterTalker 5 3 9 0", "SetTalkerEnabled 0 5 3 0",
                                                     "RegisterTalker 5 3 9 1"}));
  EXPECT_NE(std::strstr(t.talkers.DumpVoiceState(), "Associations: 0:\n"), nullptr);

  int bytes[4] = {};
  t.talkers.SubmitRemoteVoice(a, bytes, sizeof(bytes));
  t.talkers.UnregisterRemoteTalker(a, 9, 0);
  EXPECT_NE(std::strstr(t.talkers.DumpVoiceState(), "Associations: 0:\n"), nullptr);
  // With both channels gone the link and the Reg mark go, but the talker keeps its line because it
  // is still in the session.
  t.talkers.UnregisterRemoteTalker(a, 9, 1);
  EXPECT_NE(std::strstr(t.talkers.DumpVoiceState(),
                        "Associations: \nRemote User: 3 Any Session: 1 Talking: 0 Reg: 0\n"),
            nullptr);
  t.talkers.SubmitRemoteVoice(a, bytes, sizeof(bytes));  // not registered any more: dropped
  EXPECT_EQ(t.TakeCalls(),
            (std::vector<std::string>{"SubmitRemoteVoice 5 3 16 0", "UnregisterTalkerForUser 5 3 9 0",
                                      "UnregisterTalkerForUser 5 3 9 1"}));
}

TEST(TalkerRegistry, TheProviderHearsZeroWhileEitherMuteIsSet) {
  TalkersUnderTest t;
  const OnlinePlayerId a = PlayerWithAccount(5);
  t.Join({5});
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> told;
  };
  // The order matters, as each step starts from the state the previous one left. Listen value 1 is
  // kept while a mute is set: a mute change tells the provider 0 as long as either mute remains, a
  // listen change then tells it nothing, and lifting the last mute brings the 1 back.
  const Step steps[] = {
      {"listen", [&] { t.talkers.SetTalkerListenValue(0, a, 1); }, {"SetTalkerEnabled 0 5 0 1"}},
      {"mute A", [&] { t.talkers.SetTalkerMute(0, a, 0, true); }, {"SetTalkerEnabled 0 5 0 0"}},
      {"listen while muted", [&] { t.talkers.SetTalkerListenValue(0, a, 1); }, {}},
      {"mute B", [&] { t.talkers.SetTalkerMute(0, a, 1, true); }, {"SetTalkerEnabled 0 5 0 0"}},
      {"unmute A, B still set",
       [&] { t.talkers.SetTalkerMute(0, a, 0, false); },
       {"SetTalkerEnabled 0 5 0 0"}},
      {"all while muted", [&] { t.talkers.SetAllTalkersListenValue(0, 1); }, {}},
      {"unmute B", [&] { t.talkers.SetTalkerMute(0, a, 1, false); }, {"SetTalkerEnabled 0 5 0 1"}},
      {"all", [&] { t.talkers.SetAllTalkersListenValue(0, 0); }, {"SetTalkerEnabled 0 5 0 0"}},
      {"unknown id", [&] { t.talkers.SetTalkerMute(0, PlayerWithAccount(6), 0, true); }, {}},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(t.TakeCalls(), step.told) << step.what;
  }

  bool flag = true;
  t.talkers.GetTalkerMute(0, a, 0, &flag);
  EXPECT_FALSE(flag);
  flag = true;
  t.talkers.GetTalkerMute(0, PlayerWithAccount(6), 0, &flag);  // no link: left as it was
  EXPECT_TRUE(flag);
}

// The local-talker table has one slot: user 1 and above reach nothing, neither the provider nor
// the outputs, even while local talker 0 exists with a link.
TEST(TalkerRegistry, LocalUserIndicesOfOneOrMoreAreRefused) {
  TalkersUnderTest t;
  const OnlinePlayerId a = PlayerWithAccount(5);
  t.Join({5});
  LoggingVoiceListener voice;
  t.talkers.SetLocalVoiceListener(0, 0, &voice);
  t.talkers.SetTalkerMute(0, a, 0, true);
  // Copied into a string, so the comparison at the end does not depend on what a later dump does
  // with the returned pointer.
  const std::string before = t.talkers.DumpVoiceState();
  t.provider.ClearCalls();

  // 1 is the first index past the single slot, 255 the largest a uint8_t can hold.
  for (const uint8_t user : {uint8_t{1}, uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(user));
    EXPECT_FALSE(t.talkers.AddLocalUserToSession(&t.otherSession, user));
    EXPECT_FALSE(t.talkers.RemoveLocalUserFromSession(&t.session, user));
    t.talkers.SetLocalVoiceListener(user, 1, &voice);
    t.talkers.ClearLocalVoiceListener(user, 0);
    t.talkers.SetTalkerListenValue(user, a, 1);
    t.talkers.SetAllTalkersListenValue(user, 1);
    t.talkers.SetTalkerMute(user, a, 0, false);
    // Talker 0 does have a listener on this channel and has this mute set, so an index that
    // slipped through to slot 0 would turn these flags true.
    bool has = false;
    t.talkers.HasLocalVoiceListener(user, 0, &has);
    EXPECT_FALSE(has);
    bool muted = false;
    t.talkers.GetTalkerMute(user, a, 0, &muted);
    EXPECT_FALSE(muted);
  }
  EXPECT_TRUE(t.TakeCalls().empty());
  EXPECT_EQ(t.talkers.DumpVoiceState(), before);
}

TEST(TalkerDump, OneLocalTalkerWithTwoLinksGivesItsTwoLinesInRingOrder) {
  TalkersUnderTest t;
  t.Join({5, 6});
  t.talkers.SetTalkerListenValue(0, PlayerWithAccount(5), 1);
  // Each link prints its listen value and a colon: 5 joined first and was set to 1, 6 still has 0,
  // which gives 1:0:. The local talker shows Reg: 0 because Join sets no voice listener.
  EXPECT_STREQ(t.talkers.DumpVoiceState(),
               "Local User: 0 Any Session: 1 Talking: 0 Reg: 0\n"
               " - Associations: 1:0:\n"
               "Remote User: 0 Any Session: 1 Talking: 0 Reg: 1\n"
               "Remote User: 0 Any Session: 1 Talking: 0 Reg: 1\n");

  TalkersUnderTest empty;
  EXPECT_STREQ(empty.talkers.DumpVoiceState(), "");
}

TEST(TalkerDump, StaysWithin2048CharactersAndCutsTheLineThatOverflows) {
  std::vector<uint32_t> many;
  // The head takes 64 characters and a link two, so 992 links fill the remaining 1984; 1100 links
  // would need 2200.
  for (uint32_t account = 1; account <= 1100; ++account) many.push_back(account);
  TalkersUnderTest t;
  t.Join(many);
  t.talkers.SetAllTalkersListenValue(0, 1);
  const std::string dump = t.talkers.DumpVoiceState();
  EXPECT_EQ(dump.size(), 2048u);
  const std::string head = "Local User: 0 Any Session: 1 Talking: 0 Reg: 0\n - Associations: ";
  ASSERT_EQ(dump.compare(0, head.size(), head), 0);
  EXPECT_EQ(dump.find_first_not_of("1:", head.size()), std::string::npos);  // cut inside the associations

  // Remote lines alone are cut too.
  TalkersUnderTest remotesOnly;
  for (uint32_t account = 1; account <= 100; ++account) {
    remotesOnly.talkers.AddRemotePlayerToSession(&remotesOnly.session, PlayerWithAccount(account), 0);
  }
  // A line here has 48 characters, so 100 would need 4800. The limit leaves room for 42 whole
  // lines, 2016 characters, and the first 32 of the next.
  EXPECT_EQ(std::strlen(remotesOnly.talkers.DumpVoiceState()), 2048u);
}

}  // namespace
}  // namespace qv::test
