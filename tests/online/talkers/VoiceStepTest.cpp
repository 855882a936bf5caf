// The voice step: which talkers are asked, and which started and stopped callbacks follow.
#include "tests/online/talkers/TalkersTestKit.h"

namespace qv::test {
namespace {

// Plays voice activity through the provider's talkingAccounts and localTalking, runs the step, and
// checks whom it asked and what the listener heard. A callback needs a listener on the current
// voice channel; a remote talker also needs a registration on that channel and listen value 1. The
// step reports changes, not states, so a talker who keeps talking is announced once. Take and
// TakeCalls clear what they return, so an expectation covers the steps since the last look.
TEST(VoiceStep, NoCallbacksWithoutAValidVoiceChannel) {
  TalkersUnderTest t;
  LoggingVoiceListener voice;
  t.Join({5});
  // Join registered the player on channel 0 only; the last part of the test listens on channel 1.
  t.talkers.RegisterRemoteTalker(PlayerWithAccount(5), 0, 1);
  t.talkers.SetLocalVoiceListener(0, 0, &voice);
  t.talkers.SetLocalVoiceListener(0, 1, &voice);
  t.talkers.SetAllTalkersListenValue(0, 1);
  t.provider.talkingAccounts = {5};
  t.provider.localTalking = true;
  t.provider.ClearCalls();

  EXPECT_EQ(t.talkers.GetVoiceChannel(), 2u);  // none, from the start
  t.talkers.RunVoiceStep();
  t.talkers.SetVoiceChannel(0, 7);
  t.talkers.RunVoiceStep();
  EXPECT_TRUE(voice.Take().empty());
  EXPECT_EQ(t.TakeCalls(), std::vector<std::string>{"SetActiveVoiceUser 0 7 0 0"});  // nobody was asked

  // Nothing else changes, so the missing channel alone kept the step silent. The remote talker is
  // reported before the local one.
  t.talkers.SetVoiceChannel(0, 1);
  t.talkers.RunVoiceStep();
  EXPECT_EQ(voice.Take(), (std::vector<std::string>{"remote+5", "local+"}));
}

// Asked are the remote talkers registered on the voice channel whose link listens (value 1).
TEST(VoiceStep, OnlyListenedTalkersOfTheVoiceChannelAreAsked) {
  struct Case {
    uint32_t listenValue;
    uint32_t registeredChannel;
    bool asked;
  };
  // The 2 shows that the value must be exactly 1, not merely nonzero; the last case listens but is
  // registered on the wrong channel.
  const Case cases[] = {{1, 0, true}, {0, 0, false}, {2, 0, false}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "listen " << c.listenValue << " channel " << c.registeredChannel);
    TalkersUnderTest t;
    LoggingVoiceListener voice;
    t.Join({5}, c.registeredChannel);
    t.talkers.SetLocalVoiceListener(0, 0, &voice);
    t.talkers.SetVoiceChannel(0, 0);
    t.talkers.SetTalkerListenValue(0, PlayerWithAccount(5), c.listenValue);
    t.provider.talkingAccounts = {5};
    t.provider.ClearCalls();
    t.talkers.RunVoiceStep();
    EXPECT_EQ(t.provider.CountCalls("IsRemoteTalking"), c.asked ? 1u : 0u);
    EXPECT_EQ(voice.Take(), c.asked ? std::vector<std::string>{"remote+5"} : std::vector<std::string>{});
  }
}

TEST(VoiceStep, MuteBlocksStartedButNeverStopped) {
  for (const int which : {0, 1}) {
    SCOPED_TRACE(which == 0 ? "mute A" : "mute B");
    TalkersUnderTest t;
    LoggingVoiceListener voice;
    const OnlinePlayerId remote = PlayerWithAccount(5);
    t.Join({5});
    t.talkers.SetLocalVoiceListener(0, 0, &voice);
    t.talkers.SetVoiceChannel(0, 0);
    t.talkers.SetTalkerListenValue(0, remote, 1);

    t.talkers.SetTalkerMute(0, remote, which, true);
    t.provider.talkingAccounts = {5};
    t.talkers.RunVoiceStep();
    // The muted start is not remembered as reported, which is why it still comes after the unmute
    // below.
    EXPECT_TRUE(voice.Take().empty());

    t.talkers.SetTalkerMute(0, remote, which, false);
    t.talkers.RunVoiceStep();
    t.talkers.RunVoiceStep();
    EXPECT_EQ(voice.Take(), std::vector<std::string>{"remote+5"});  // once: the flag remembers

    // The listener has heard the start, so it must get the stop even while muted, or it would show
    // the player talking for good.
    t.talkers.SetTalkerMute(0, remote, which, true);
    t.provider.talkingAccounts.clear();
    t.talkers.RunVoiceStep();
    t.talkers.RunVoiceStep();
    EXPECT_EQ(voice.Take(), std::vector<std::string>{"remote-5"});
  }
}

TEST(VoiceStep, LocalTalkingAlternatesStartedAndStopped) {
  TalkersUnderTest t;
  LoggingVoiceListener voice;
  t.talkers.SetLocalVoiceListener(0, 1, &voice);
  t.talkers.SetVoiceChannel(0, 1);
  // Five steps give three callbacks: the second true and the second false repeat the known state.
  for (const bool talking : {true, true, false, false, true}) {
    t.provider.localTalking = talking;
    t.talkers.RunVoiceStep();
  }
  EXPECT_EQ(voice.Take(), (std::vector<std::string>{"local+", "local-", "local+"}));

  // The listener of the other channel is not told.
  LoggingVoiceListener other;
  t.talkers.SetLocalVoiceListener(0, 0, &other);
  t.provider.localTalking = false;
  t.talkers.RunVoiceStep();
  EXPECT_TRUE(other.Take().empty());
  EXPECT_EQ(voice.Take(), std::vector<std::string>{"local-"});
}

// A callback that changes the registries (here: the game leaves the session) ends the step
// without touching what it removed.
TEST(VoiceStep, CallbacksMayChangeTheRegistries) {
  struct Leaving : LoggingVoiceListener {
    void OnRemoteTalkingStarted(OnlinePlayerId player) override {
      LoggingVoiceListener::OnRemoteTalkingStarted(player);
      // Together these two calls take away everything that keeps the talkers alive, so both
      // registries are empty while the step is still running.
      talkers->LeaveSession(session);
      talkers->ClearLocalVoiceListener(0, 0);
    }
    COnlineTalkers* talkers = nullptr;
    SessionRecord* session = nullptr;
  };
  TalkersUnderTest t;
  Leaving voice;
  voice.talkers = &t.talkers;
  voice.session = &t.session;
  t.Join({5, 6, 7});
  t.talkers.SetLocalVoiceListener(0, 0, &voice);
  t.talkers.SetVoiceChannel(0, 0);
  t.talkers.SetAllTalkersListenValue(0, 1);
  t.provider.talkingAccounts = {5, 6, 7};
  t.provider.localTalking = true;
  t.talkers.RunVoiceStep();
  // 6, 7 and the local talker are talking too, but were removed during the callback for 5 and are
  // not reported.
  EXPECT_EQ(voice.Take(), std::vector<std::string>{"remote+5"});
  EXPECT_EQ(t.talkers.GetRemoteTalkerCount(), 0u);
  EXPECT_FALSE(t.talkers.HasLocalTalker());
}

}  // namespace
}  // namespace qv::test
