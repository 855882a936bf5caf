// Posted events as heard on the loopback device: tones, ends, markers, switches, placement.
#include <cstring>

#include "tests/kits/audio/kit/KitTestSupport.h"

namespace {

using audiokit::EEventAction;
using audiokit::kCallbackEndOfEvent;
using audiokit::kCallbackMarker;
using audiokit::SVec3;
using kittest::Calls;
using kittest::Id;
using kittest::kRate;
using kittest::LoopbackKit;

constexpr uint32_t kBoth = kCallbackEndOfEvent | kCallbackMarker;
// Only its address matters: it is handed over as the cookie and compared when a callback brings it
// back.
int gCookie = 0;

class KitEvents : public LoopbackKit {
 protected:
  void SetUp() override {
    LoopbackKit::SetUp();
    // Low and High last a second, so they are still sounding when the tests below measure them.
    // Low is the container's default; High is chosen when the Surface switch is Stone. Near, Far
    // and Wide all play Low, so only their radii set them apart.
    Load(kittest::BuildBank(
        "bank Test\n"
        "media Beep beep.ogg\n"        // 1000 Hz, 0.25 s
        "marker Beep 6000 hit\n"
        "media Hum hum.ogg\n"          // 300 Hz, looped
        "media Low low.ogg\n"          // 500 Hz
        "media High high.ogg\n"        // 1500 Hz
        "container Steps Surface Low Stone=High\n"
        "event Play_Beep 1000\n  play Beep\n"
        "event Play_Hum 1000\n  play Hum loop\n"
        "event Stop_Hum 1000\n  stop Play_Hum\n"
        "event Play_Step 1000\n  play Steps\n"
        "event Play_Near 100\n  play Low\n"
        "event Play_Far 1000\n  play Low\n"
        "event Play_Wide 100\n  play Low radius=250\n",
        {{"beep.ogg", kittest::Tone(1000, 12000)},
         {"hum.ogg", kittest::Tone(300, 24000)},
         {"low.ogg", kittest::Tone(500, kRate)},
         {"high.ogg", kittest::Tone(1500, kRate)}}));
    Tick(2);
  }
};

TEST_F(KitEvents, APostedEventRendersItsToneAndEndsWithTheCookieAfterTheMedia) {
  const auto playing = kit_.PostEvent(Id("Play_Beep"), kObject, kBoth, kittest::Record, &gCookie);
  ASSERT_NE(playing, audiokit::kNoPlaying);
  // Ticks(150) is 150 * 48000 / 1000 / 768 = 9.375, cut to 9 and raised to 10 ticks, or 7680
  // frames. That lies past the marker at 6000 and short of the end at 12000, so a marker call is
  // allowed here but an end is not.
  const auto first = Tick(Ticks(150));  // of 250 ms
  const auto left = audiotest::Channel(first, 2, 0);
  EXPECT_GT(audiotest::Rms(left), 1000.0);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(left, kRate), 1000.0, 25.0);
  for (const auto& call : Calls()) EXPECT_NE(call.type, kCallbackEndOfEvent) << "ended before its media did";

  Tick(Ticks(200));
  const auto calls = Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().type, kCallbackEndOfEvent);
  EXPECT_EQ(calls.back().cookie, &gCookie);
  EXPECT_EQ(calls.back().playing, playing);
  EXPECT_EQ(kit_.VoiceCount(), 0u);
  EXPECT_LT(Level(Tick(4), 0), audiotest::kSilentRms);
}

TEST_F(KitEvents, AMarkerFiresWithItsLabelAndTheCookieWhenPlayPassesIt) {
  const auto playing = kit_.PostEvent(Id("Play_Beep"), kObject, kBoth, kittest::Record, &gCookie);
  Tick(Ticks(100));  // 4800 frames: before the marker at 6000
  EXPECT_TRUE(Calls().empty());
  // The first 7 ticks reach frame 5376 and these 4 reach 8448: past the marker, but short of the
  // end of the media, so the marker is the one call.
  Tick(Ticks(50));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].type, kCallbackMarker);
  EXPECT_EQ(calls[0].label, "hit");
  EXPECT_EQ(calls[0].cookie, &gCookie);
  EXPECT_EQ(calls[0].playing, playing);
}

// A marker at or before its media's end is reached; one past it never is, neither when a one-shot
// plays out nor each time a loop starts over.
TEST_F(KitEvents, MarkersPastTheEndOfTheirMediaAreNeverReached) {
  auto bank = kittest::BuildBank("bank Edges\n"
                                 "media Short short.ogg\n"  // 12000 frames
                                 "marker Short 6000 inside\nmarker Short 12000 end\n"
                                 "marker Short 12001 past\nmarker Short 90000 far\n"
                                 "media Round round.ogg\n"  // 12000 frames
                                 "marker Round 6000 inside\nmarker Round 30000 past\n"
                                 "event Play_Short 1000\n  play Short\n"
                                 "event Play_Round 1000\n  play Round loop\n",
                                 {{"short.ogg", kittest::Tone(1000, 12000)}, {"round.ogg", kittest::Tone(300, 12000)}});
  audiokit::BankId id = 0;
  ASSERT_TRUE(kit_.LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), id));
  // What came back since the first `from` calls: marker labels, "(end)" for an end of event.
  auto labels = [](size_t from) {
    std::vector<std::string> out;
    const auto calls = Calls();
    for (size_t i = from; i < calls.size(); ++i)
      out.push_back(calls[i].type == kCallbackMarker ? calls[i].label : "(end)");
    return out;
  };

  kit_.PostEvent(Id("Play_Short"), kObject, kBoth, kittest::Record, &gCookie);
  Tick(Ticks(400));
  // 26 ticks give 19968 frames, enough for the whole 12000. The marker at 12000 equals the length
  // and still fires, ahead of the end of event; 12001 does not.
  EXPECT_EQ(labels(0), (std::vector<std::string>{"inside", "end", "(end)"}));

  // The recorded list keeps growing through a test, so the second part reads from here on.
  const size_t before = Calls().size();
  kit_.PostEvent(Id("Play_Round"), kObject, kBoth, kittest::Record, &gCookie);
  Tick(Ticks(700));  // 33792 frames: three times round the marker at 6000
  // The inside marker falls at played frames 6000, 18000 and 30000; the next would be 42000. The
  // marker at 30000 would show up here if positions counted on across loops instead of starting
  // again.
  EXPECT_EQ(labels(before), (std::vector<std::string>{"inside", "inside", "inside"}));
  kit_.StopAll();
  Tick(2);
}

TEST_F(KitEvents, AnEventWithoutCallbackFlagsReportsNothing) {
  ASSERT_NE(kit_.PostEvent(Id("Play_Beep"), kObject, 0, kittest::Record, &gCookie), audiokit::kNoPlaying);
  // 19968 frames pass both the marker and the end, so both were there to report; the flags of 0
  // keep them back.
  Tick(Ticks(400));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(KitEvents, PauseResumeAndStopActOnTheEventOnItsObject) {
  const auto playing = kit_.PostEvent(Id("Play_Hum"), kObject, kCallbackEndOfEvent, kittest::Record, &gCookie);
  EXPECT_GT(Level(Tick(10), 0), 1000.0);
  ASSERT_TRUE(kit_.ExecuteActionOnEvent(Id("Play_Hum"), EEventAction::Pause, kObject, 0));
  // Tick empties the output first, so these two ticks are dropped and the level is taken after the
  // change has settled.
  Tick(2);
  EXPECT_LT(Level(Tick(10), 0), audiotest::kSilentRms);
  // A paused voice still counts, which tells a pause from a stop.
  EXPECT_EQ(kit_.VoiceCount(), 1u);
  ASSERT_TRUE(kit_.ExecuteActionOnEvent(Id("Play_Hum"), EEventAction::Resume, kObject, 0));
  Tick(2);
  EXPECT_GT(Level(Tick(10), 0), 1000.0);
  EXPECT_TRUE(Calls().empty());  // the loop plays on

  ASSERT_TRUE(kit_.ExecuteActionOnEvent(Id("Play_Hum"), EEventAction::Stop, kObject, 100));
  Tick(Ticks(150));
  EXPECT_LT(Level(Tick(4), 0), audiotest::kSilentRms);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].playing, playing);
}

TEST_F(KitEvents, ABanksStopActionEndsTheEventItNames) {
  const auto playing = kit_.PostEvent(Id("Play_Hum"), kObject, kCallbackEndOfEvent, kittest::Record, &gCookie);
  Tick(4);
  // The stop event on another object leaves this one playing.
  ASSERT_TRUE(kit_.RegisterObject(kObject + 1, "other"));
  kit_.PostEvent(Id("Stop_Hum"), kObject + 1);
  Tick(4);
  EXPECT_EQ(kit_.VoiceCount(), 1u);
  kit_.PostEvent(Id("Stop_Hum"), kObject);
  Tick(4);
  EXPECT_EQ(kit_.VoiceCount(), 0u);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].playing, playing);
}

TEST_F(KitEvents, ASwitchContainerPlaysTheMediaOfTheObjectsSwitch) {
  struct Row {
    const char* switchName;  // null: never set
    double hz;
  };
  // The unset row has to be first, since a switch stays on the object once set. Grass is not named
  // in the container and falls back to Low at 500 Hz.
  const Row rows[] = {{nullptr, 500}, {"Stone", 1500}, {"Grass", 500}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.switchName ? row.switchName : "unset");
    if (row.switchName) {
      ASSERT_TRUE(kit_.SetSwitch("Surface", row.switchName, kObject));
    }
    const auto playing = kit_.PostEvent(Id("Play_Step"), kObject);
    const auto left = audiotest::Channel(Tick(20), 2, 0);
    EXPECT_NEAR(audiotest::ZeroCrossingHz(left, kRate), row.hz, 25.0);
    // Low would go on for a second and mix with the next row's tone.
    kit_.StopPlayingId(playing, 0);
    Tick(2);
  }
}

TEST_F(KitEvents, TheMaximumRadiusIsTheLargestAmongTheObjectsSounds) {
  ASSERT_TRUE(kit_.RegisterObject(kObject + 1, "other"));
  EXPECT_EQ(kit_.GetMaxRadius(kObject), -1.0f);
  kit_.PostEvent(Id("Play_Near"), kObject);
  Tick(1);
  EXPECT_EQ(kit_.GetMaxRadius(kObject), 100.0f);  // the event's radius
  kit_.PostEvent(Id("Play_Wide"), kObject);
  Tick(1);
  EXPECT_EQ(kit_.GetMaxRadius(kObject), 250.0f);  // the play's own radius
  EXPECT_EQ(kit_.GetMaxRadius(kObject + 1), -1.0f);
  kit_.StopAll(kObject);
  Tick(2);
  EXPECT_EQ(kit_.GetMaxRadius(kObject), -1.0f);
}

TEST_F(KitEvents, AnObjectToTheListenersLeftIsLouderOnTheLeft) {
  // Looking along -z with y up puts -x on the left. At 5 of a radius of 1000, distance hardly
  // weakens the sound, so the difference between the channels comes from direction.
  ASSERT_TRUE(kit_.SetListener({0, 0, 0}, {0, 0, -1}, {0, 1, 0}));
  ASSERT_TRUE(kit_.SetPosition(kObject, {-5, 0, 0}, {1, 0, 0}));
  kit_.PostEvent(Id("Play_Far"), kObject);
  Tick(4);
  const auto out = Tick(20);
  EXPECT_GT(Level(out, 0), 2.0 * Level(out, 1));
  // Moving the object moves the voice that already plays.
  ASSERT_TRUE(kit_.SetPosition(kObject, {5, 0, 0}, {-1, 0, 0}));
  // The voice must still be playing: 48 ticks in all are 768 ms of Low's 1000 ms.
  Tick(4);
  const auto moved = Tick(20);
  EXPECT_GT(Level(moved, 1), 2.0 * Level(moved, 0));
}

TEST_F(KitEvents, AttenuationFollowsTheEventsRadius) {
  // Plays one event at the given distance, drops 4 ticks, measures the left channel over 20, then
  // stops it so that the next measurement hears a single sound. ASSERT returns without a value and
  // so cannot be used in a lambda that answers a double.
  const auto levelAt = [&](const char* event, float distance) {
    EXPECT_TRUE(kit_.SetPosition(kObject, {0, 0, -distance}, {0, 0, 1}));
    const auto playing = kit_.PostEvent(Id(event), kObject);
    Tick(4);
    const double level = Level(Tick(20), 0);
    kit_.StopPlayingId(playing, 0);
    Tick(2);
    return level;
  };
  const double near = levelAt("Play_Near", 50);  // radius 100: about half gain
  const double far = levelAt("Play_Far", 50);    // radius 1000: near full gain
  EXPECT_GT(near, 100.0);
  // About half gain against near full gives a ratio near 2; 1.5 leaves room.
  EXPECT_GT(far, 1.5 * near);
  EXPECT_LT(levelAt("Play_Near", 150), audiotest::kSilentRms);  // past its radius
  EXPECT_GT(levelAt("Play_Far", 150), 100.0);
}

TEST_F(KitEvents, UnloadingABankStopsItsVoicesAndEndsTheirEvents) {
  const auto playing = kit_.PostEvent(Id("Play_Hum"), kObject, kCallbackEndOfEvent, kittest::Record, &gCookie);
  Tick(4);
  ASSERT_EQ(kit_.VoiceCount(), 1u);
  ASSERT_TRUE(kit_.UnloadBank(bankId_, bank_.data()));
  // Read before the next tick: the unload itself ends the voices, which is what lets the bytes be
  // overwritten straight after.
  EXPECT_EQ(kit_.VoiceCount(), 0u);
  // Assigning the same size writes over the storage in place, so reading on from the bank would
  // hit these bytes.
  bank_.assign(bank_.size(), 0xEE);  // the bytes may go once the bank is unloaded
  Tick(4);
  EXPECT_LT(Level(Tick(10), 0), audiotest::kSilentRms);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].playing, playing);
  EXPECT_EQ(kit_.PostEvent(Id("Play_Hum"), kObject), audiokit::kNoPlaying);
}

// Streamed media read through a fake file hook that serves tones by media id.
class FakeHook final : public audiokit::IKitFileHook {
 public:
  std::map<uint32_t, std::vector<uint8_t>> files;
  // Opens and reads count only when they succeed, so closes can be compared with opens.
  int opens = 0, closes = 0, reads = 0;
  bool gone = false;  // reads fail, as when the file's disk or archive goes away

  bool Open(uint32_t mediaId, SFile& file) override {
    const auto it = files.find(mediaId);
    if (it == files.end()) return false;
    ++opens;
    // Points into the map, so the entry must stay in place while the file is open; Close has
    // nothing to free.
    file.handle = &it->second;
    file.size = it->second.size();
    return true;
  }
  bool Read(SFile& file, uint64_t position, void* buffer, uint32_t size, uint32_t& bytesRead) override {
    const auto& bytes = *static_cast<std::vector<uint8_t>*>(file.handle);
    // A position equal to the size is not a failure: it reads 0 bytes and answers true, which
    // means the end of the file. A read near the end is cut short: 64 bytes wanted at 90 of 100
    // gives 10.
    if (gone || position > bytes.size()) return false;
    ++reads;
    bytesRead = static_cast<uint32_t>(std::min<uint64_t>(size, bytes.size() - position));
    std::memcpy(buffer, bytes.data() + position, bytesRead);
    return true;
  }
  void Close(SFile&) override { ++closes; }
};

TEST_F(KitEvents, StreamedMediaAreReadThroughTheFileHook) {
  auto bank = kittest::BuildBank("bank Streams\nstream Music\nmarker Music 12000 half\nstream Missing\n"
                                 "event Play_Music 1000\n  play Music\n"
                                 "event Play_Missing 1000\n  play Missing\n",
                                 {});
  audiokit::BankId id = 0;
  ASSERT_TRUE(kit_.LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), id));
  FakeHook hook;
  // 24000 frames, 500 ms. The hook is asked by media id, which is the id of the name in the bank.
  hook.files[Id("Music")] = kittest::Tone(700, kRate / 2);
  kit_.SetFileHook(&hook);

  const auto playing = kit_.PostEvent(Id("Play_Music"), kObject, kBoth, kittest::Record, &gCookie);
  const auto left = audiotest::Channel(Tick(Ticks(200)), 2, 0);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(left, kRate), 700.0, 25.0);
  EXPECT_EQ(hook.opens, 1);
  EXPECT_GT(hook.reads, 0);
  EXPECT_TRUE(Calls().empty());  // the marker is 250 ms in
  // From 13 ticks (9984 frames) to 20 (15360): past the marker at 12000, short of the end at
  // 24000.
  Tick(Ticks(100));
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].label, "half");
  Tick(Ticks(400));
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[1].type, kCallbackEndOfEvent);
  EXPECT_EQ(Calls()[1].playing, playing);
  EXPECT_EQ(hook.closes, 1);

  // A media the hook cannot open plays nothing; its event still ends.
  const auto missing = kit_.PostEvent(Id("Play_Missing"), kObject, kCallbackEndOfEvent, kittest::Record, &gCookie);
  Tick(2);
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[2].playing, missing);
  // The hook is a local that the kit outlives, so the kit must let go of it first.
  kit_.SetFileHook(nullptr);
}

TEST_F(KitEvents, StreamedMediaThatVanishWhilePlayingEndTheirEvent) {
  auto bank = kittest::BuildBank("bank Vanishing\nstream Music\n"
                                 "event Play_Once 1000\n  play Music\n"
                                 "event Play_Loop 1000\n  play Music loop\n",
                                 {});
  audiokit::BankId id = 0;
  ASSERT_TRUE(kit_.LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), id));
  for (const char* event : {"Play_Once", "Play_Loop"}) {
    SCOPED_TRACE(event);
    FakeHook hook;
    hook.files[Id("Music")] = kittest::Tone(700, kRate * 3);
    kit_.SetFileHook(&hook);
    const size_t before = Calls().size();
    const auto playing = kit_.PostEvent(Id(event), kObject, kCallbackEndOfEvent, kittest::Record, &gCookie);
    Tick(Ticks(200));
    ASSERT_EQ(kit_.VoiceCount(), 1u);
    hook.gone = true;
    // 139 ticks in all are 2224 ms, short of the 3 s tone, and a loop has no end of its own. So
    // the end can only come from the failing reads.
    Tick(Ticks(2000));  // what was queued plays out; nothing more comes
    EXPECT_EQ(kit_.VoiceCount(), 0u);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().playing, playing);
    EXPECT_EQ(hook.closes, hook.opens);
    kit_.SetFileHook(nullptr);
  }
}

}  // namespace
