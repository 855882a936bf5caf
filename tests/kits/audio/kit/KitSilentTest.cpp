// A kit without an output device, on a clock the test moves: sounds play silently in time, so
// their markers and ends come when they would have been heard.
#include "tests/kits/audio/kit/KitTestSupport.h"

namespace {

using audiokit::kCallbackEndOfEvent;
using audiokit::kCallbackMarker;
using kittest::Id;

constexpr uint32_t kBoth = kCallbackEndOfEvent | kCallbackMarker;
constexpr audiokit::ObjectId kObject = 7;

class SilentKit : public testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard guard(kittest::gCallsLock);
      kittest::gCalls.clear();
    }
    audiokit::SKitSettings settings;
    settings.output = audiokit::SKitSettings::EOutputKind::None;
    settings.clockMs = [this] { return nowMs_; };
    ASSERT_TRUE(kit_.Init(settings));
    ASSERT_EQ(kit_.ServiceOutput(), 0);
    ASSERT_TRUE(kit_.RegisterObject(kObject, "object"));
    bank_ = kittest::BuildBank(
        "bank Silent\n"
        "media Beep beep.ogg\nmarker Beep 6000 hit\n"  // 250 ms, marker at 125 ms
        "media Hum hum.ogg\nmarker Hum 12000 half\n"   // 500 ms, marker at 250 ms
        "event Play_Beep 1000\n  play Beep\n"
        "event Play_Hum 1000\n  play Hum loop\n",
        {{"beep.ogg", kittest::Tone(1000, 12000)}, {"hum.ogg", kittest::Tone(300, 24000)}});
    audiokit::BankId id = 0;
    ASSERT_TRUE(kit_.LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), id));
  }

  // Moves the clock on by `ms` in the sound thread's 16 ms ticks.
  void Advance(double ms) {
    for (double done = 0; done < ms; done += 16) {
      nowMs_ += std::min(16.0, ms - done);
      kit_.Process();
    }
  }

  using Calls = std::vector<std::pair<audiokit::PlayingId, std::string>>;

  // (playing id, marker label or "(end)") of each callback so far.
  static Calls Heard() {
    Calls out;
    for (const auto& call : kittest::Calls())
      out.emplace_back(call.playing, call.type == kCallbackMarker ? call.label : "(end)");
    return out;
  }

  double nowMs_ = 100000;
  audiokit::CAudioKit kit_;
  std::vector<uint8_t> bank_;
};

TEST_F(SilentKit, OneShotsEndAfterTheirLengthAndMarkersComeAtTheirTime) {
  const auto beep = kit_.PostEvent(Id("Play_Beep"), kObject, kBoth, kittest::Record);
  const auto hum = kit_.PostEvent(Id("Play_Hum"), kObject, kBoth, kittest::Record);
  ASSERT_NE(beep, audiokit::kNoPlaying);
  ASSERT_NE(hum, audiokit::kNoPlaying);
  kit_.Process();  // runs the posts
  Advance(100);
  EXPECT_EQ(Heard(), Calls{});
  EXPECT_EQ(kit_.VoiceCount(), 2u);
  Advance(50);  // 150 ms
  EXPECT_EQ(Heard(), (Calls{{beep, "hit"}}));
  Advance(120);  // 270 ms: both passed 250 ms in the same tick, whose markers come before its ends
  EXPECT_EQ(Heard(), (Calls{{beep, "hit"}, {hum, "half"}, {beep, "(end)"}}));
  EXPECT_EQ(kit_.VoiceCount(), 1u);
  Advance(500);  // 770 ms: the loop went round once
  EXPECT_EQ(Heard(), (Calls{{beep, "hit"}, {hum, "half"}, {beep, "(end)"}, {hum, "half"}}));
  Advance(5000);  // ten more times round
  EXPECT_EQ(kit_.VoiceCount(), 1u);  // a loop lasts until it is stopped
  ASSERT_TRUE(kit_.StopPlayingId(hum, 0));
  kit_.Process();
  EXPECT_EQ(kit_.VoiceCount(), 0u);
  const Calls heard = Heard();
  ASSERT_EQ(heard.size(), 4u + 10u + 1u);
  for (size_t i = 4; i < 14; ++i) EXPECT_EQ(heard[i], (Calls::value_type{hum, "half"})) << i;
  EXPECT_EQ(heard.back(), (Calls::value_type{hum, "(end)"}));
}

}  // namespace
