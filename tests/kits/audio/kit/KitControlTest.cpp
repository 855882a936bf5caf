// The kit's calls that hold values or refuse: states, switches, game parameters, aux sends, the
// language, and hostile arguments.
#include <cmath>

#include "tests/kits/audio/kit/KitTestSupport.h"

namespace {

using audiokit::CAudioKit;
using audiokit::kAllObjects;
using audiokit::SAuxSend;
using kittest::Id;
using kittest::LoopbackKit;

// Each test starts with a registered object and a bank whose two events differ in kind: Play_Beep
// starts a voice for 100 ms (4800 frames at 48000 Hz), while Set_Night only sets a state and a
// switch.
class KitControl : public LoopbackKit {
 protected:
  void SetUp() override {
    // The base SetUp must come first: it initialises the kit, and a kit without Init refuses
    // LoadBank.
    LoopbackKit::SetUp();
    Load(kittest::BuildBank("bank Control\nmedia Beep beep.ogg\n"
                            "event Play_Beep 100\n  play Beep\n"
                            "event Set_Night 100\n  state Time Night\n  switch Surface Stone\n",
                            {{"beep.ogg", kittest::Tone(1000, 4800)}}));
  }
};

// The calls run while the rows are built, in the order written, so a row can depend on what an
// earlier one left behind. A refusal is false, or 0 where the call answers a playing id.
TEST_F(KitControl, HostileCallsAreRefused) {
  // Each entry is valid on its own, so the full array can only be refused for its count; its first
  // four are accepted further down.
  const SAuxSend five[5] = {{1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.5f}};
  const std::vector<uint8_t> garbage(64, 0x41);
  // Starts at 1 so the garbage row can tell that a failed load sets it to 0: the row counts as
  // accepted if the load succeeds or the id is left nonzero.
  audiokit::BankId id = 1;
  struct Row {
    const char* what;
    bool accepted;
  };
  const Row rows[] = {
      {"unknown event", kit_.PostEvent(Id("Nope"), kObject) != 0},
      {"unregistered object", kit_.PostEvent(Id("Play_Beep"), 999) != 0},
      {"post on every object", kit_.PostEvent(Id("Play_Beep"), kAllObjects) != 0},
      {"five aux sends", kit_.SetAuxSends(kObject, five)},
      {"aux sends of an unregistered object", kit_.SetAuxSends(999, {five, 1})},
      {"aux send level not finite", kit_.SetAuxSends(kObject, std::vector<SAuxSend>{{1, NAN}})},
      {"switch on an unregistered object", kit_.SetSwitch("Surface", "Stone", 999)},
      {"switch of an empty name", kit_.SetSwitch("", "Stone", kObject)},
      {"state of an empty name", kit_.SetState("Time", "")},
      {"parameter of an unregistered object", kit_.SetGameParameter("gp_distance", 1.0f, 999)},
      {"parameter not finite", kit_.SetGameParameter("gp_distance", INFINITY, kObject)},
      {"action on an unknown event", kit_.ExecuteActionOnEvent(Id("Nope"), audiokit::EEventAction::Stop, kObject, 0)},
      {"action on an unregistered object",
       kit_.ExecuteActionOnEvent(Id("Play_Beep"), audiokit::EEventAction::Stop, 999, 0)},
      {"stop of an unknown playing id", kit_.StopPlayingId(12345, 0)},
      {"stop all on an unregistered object", kit_.StopAll(999)},
      {"position of an unregistered object", kit_.SetPosition(999, {}, {0, 0, -1})},
      {"position not finite", kit_.SetPosition(kObject, {NAN, 0, 0}, {0, 0, -1})},
      {"second listener", kit_.SetListener({}, {0, 0, -1}, {0, 1, 0}, 1)},
      {"register every object's id", kit_.RegisterObject(kAllObjects, "all")},
      {"unregister an unknown object", kit_.UnregisterObject(999)},
      {"load garbage", kit_.LoadBank(garbage.data(), static_cast<uint32_t>(garbage.size()), id) || id != 0},
      {"load the same bank twice",
       kit_.LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), id)},
      {"unload an unknown bank", kit_.UnloadBank(Id("Other"), nullptr)},
      {"unload with other data", kit_.UnloadBank(bankId_, garbage.data())},
  };
  for (const Row& row : rows) EXPECT_FALSE(row.accepted) << row.what;
  // The kit still works after all that.
  EXPECT_TRUE(kit_.SetAuxSends(kObject, {five, 4}));
  EXPECT_NE(kit_.PostEvent(Id("Play_Beep"), kObject), 0u);
  // Unloading takes the pointer the bank was loaded from; the same id with other data was refused
  // above.
  EXPECT_TRUE(kit_.UnloadBank(bankId_, bank_.data()));
}

// The bank is one that kit_ has already accepted, so the refusal here comes from the missing Init
// and not from the data.
TEST_F(KitControl, AKitThatIsNotInitialisedRefusesEverything) {
  CAudioKit idle;
  audiokit::BankId id = 1;
  EXPECT_FALSE(idle.RegisterObject(1, "one"));
  EXPECT_EQ(idle.PostEvent(Id("Play_Beep"), 1), 0u);
  EXPECT_FALSE(idle.LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), id));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(idle.ServiceOutput(), 0);
  idle.Process();
  // One kit at a time is initialised per object, and a second Init is refused.
  audiokit::SKitSettings settings;
  settings.output = audiokit::SKitSettings::EOutputKind::Loopback;
  // The fixture has already initialised this kit. ServiceOutput still answers 1 afterwards, so the
  // refused Init leaves the running output in place.
  EXPECT_FALSE(kit_.Init(settings));
  EXPECT_EQ(kit_.ServiceOutput(), 1);
}

TEST_F(KitControl, StatesSwitchesAndParametersAreKeptByIdAndName) {
  uint32_t state = 0;
  EXPECT_FALSE(kit_.GetState(Id("Time"), state));
  kit_.PostEvent(Id("Set_Night"), kObject);  // a bank's state action, run by the tick
  kit_.Process();
  ASSERT_TRUE(kit_.GetState(Id("Time"), state));
  EXPECT_EQ(state, Id("Night"));
  ASSERT_TRUE(kit_.SetState(Id("Time"), Id("Day")));
  ASSERT_TRUE(kit_.GetState("time", state));  // names fold case
  EXPECT_EQ(state, Id("Day"));

  ASSERT_TRUE(kit_.RegisterObject(kObject + 1, "other"));
  ASSERT_TRUE(kit_.SetGameParameter("gp_distance", 250.0f, kObject));
  // The value for kAllObjects is kept beside the object's own: kObject still reads 250 after this,
  // and an object with no value of its own gets false, not 7.
  ASSERT_TRUE(kit_.SetGameParameter(Id("gp_distance"), 7.0f, kAllObjects));
  float value = 0;
  ASSERT_TRUE(kit_.GetGameParameter(Id("gp_distance"), kObject, value));
  EXPECT_EQ(value, 250.0f);
  ASSERT_TRUE(kit_.GetGameParameter(Id("gp_distance"), kAllObjects, value));
  EXPECT_EQ(value, 7.0f);
  EXPECT_FALSE(kit_.GetGameParameter(Id("gp_distance"), kObject + 1, value));
  // Unregistering forgets the object's values.
  ASSERT_TRUE(kit_.UnregisterObject(kObject));
  EXPECT_FALSE(kit_.GetGameParameter(Id("gp_distance"), kObject, value));
}

TEST_F(KitControl, TheLanguageChangeReachesItsObserver) {
  std::vector<std::string> heard;
  kit_.SetLanguageObserver([&](const std::string& language) { heard.push_back(language); });
  EXPECT_TRUE(kit_.SetLanguage("French(France)"));
  EXPECT_FALSE(kit_.SetLanguage(""));
  EXPECT_EQ(kit_.GetLanguage(), "French(France)");
  EXPECT_EQ(heard, std::vector<std::string>{"French(France)"});
  // The observer refers to the local list, so it is removed before that list goes out of scope;
  // the kit lives longer.
  kit_.SetLanguageObserver(nullptr);
}

TEST_F(KitControl, UnregisteringAnObjectEndsWhatPlaysOnIt) {
  int cookie = 0;
  const auto playing = kit_.PostEvent(Id("Play_Beep"), kObject, audiokit::kCallbackEndOfEvent, kittest::Record, &cookie);
  kit_.Process();
  ASSERT_EQ(kit_.VoiceCount(), 1u);
  ASSERT_TRUE(kit_.UnregisterObject(kObject));
  // Three ticks in all make 2304 frames, less than the beep's 4800, so the voice ends because its
  // object went and not because its media ran out.
  Tick(2);
  EXPECT_EQ(kit_.VoiceCount(), 0u);
  ASSERT_EQ(kittest::Calls().size(), 1u);
  EXPECT_EQ(kittest::Calls()[0].playing, playing);
}

CAudioKit* gStoppingKit = nullptr;
int gCallsAfterStop = 0;

void StopTheKit(uint32_t, const audiokit::SCallbackInfo&) {
  // The check comes before Term, so the call that stops the kit finds it initialised and is not
  // counted; a later call would be.
  if (!gStoppingKit->IsInitialised()) ++gCallsAfterStop;
  gStoppingKit->Term();
}

TEST_F(KitControl, ACallbackThatStopsTheKitIsTheLastOne) {
  gStoppingKit = &kit_;
  gCallsAfterStop = 0;
  // Events that start no voice end at the tick that runs them: three ends in one tick.
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(kit_.PostEvent(Id("Set_Night"), kObject, audiokit::kCallbackEndOfEvent, StopTheKit), 0u);
  kit_.Process();
  // Shows that a callback did run; without this, a count of 0 would also fit a kit that never
  // called back.
  EXPECT_FALSE(kit_.IsInitialised());
  EXPECT_EQ(gCallsAfterStop, 0) << "the kit called back after it was stopped";
  gStoppingKit = nullptr;
}

}  // namespace
