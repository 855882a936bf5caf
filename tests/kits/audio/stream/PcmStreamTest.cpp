// The kit's PCM streams: queued samples reach the loopback mix at their rate and channel, gain,
// pause, the memory bound, closing, no output and refused formats.
#include <algorithm>
#include <cstdlib>

#include "tests/kits/audio/kit/KitTestSupport.h"
#include "tests/kits/audio/stream/PcmSignal.h"

namespace {

using audiokit::kNoPcmStream;
using audiokit::PcmStreamId;
using audiokit::SPcmStreamStats;
using kittest::kRate;
using kittest::LoopbackKit;

class PcmStream : public LoopbackKit {
 protected:
  // The second half of what `ms` of ticks render (the first holds the source's start).
  std::vector<int16_t> SteadyPart(double ms) {
    const std::vector<int16_t> out = Tick(Ticks(ms));
    return {out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2 / 2 * 2), out.end()};
  }
  SPcmStreamStats Stats(PcmStreamId id) {
    SPcmStreamStats stats;
    EXPECT_TRUE(kit_.GetPcmStats(id, stats));
    return stats;
  }
};

TEST_F(PcmStream, QueuedSamplesPlayAtTheirRateOnTheirChannels) {
  struct Row {
    const char* what;
    int channels;
    int rate;
    double hz;
    unsigned on;  // which channels of the block carry the sine
    bool left;    // where it must be heard
    bool right;
  };
  const Row rows[] = {
      {"mono at the mix rate", 1, kRate, 1000, 1, true, true},
      {"mono at half the rate", 1, kRate / 2, 500, 1, true, true},
      {"stereo, left only", 2, kRate, 1000, 1, true, false},
      {"stereo, right only, 44.1 kHz", 2, 44100, 750, 2, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PcmStreamId id = kit_.OpenPcmStream(row.channels, row.rate);
    ASSERT_NE(id, kNoPcmStream);
    const size_t frames = static_cast<size_t>(row.rate) * 4 / 10;  // 400 ms
    const auto block = pcmtest::Sine(row.hz, row.rate, row.channels, frames, 0.5, row.on);
    // In movie-sized blocks, as a decoder hands them over.
    for (size_t at = 0; at < frames; at += 1024)
      kit_.QueuePcm(id, block.data() + at * static_cast<size_t>(row.channels), std::min<size_t>(1024, frames - at));
    const std::vector<int16_t> out = SteadyPart(300);
    const double left = Level(out, 0);
    const double right = Level(out, 1);
    const double heard = std::max(left, right);
    EXPECT_GT(heard, 3000.0);
    EXPECT_EQ(left > heard / 4, row.left) << left << " / " << right;
    EXPECT_EQ(right > heard / 4, row.right) << left << " / " << right;
    const int channel = row.left ? 0 : 1;
    EXPECT_NEAR(audiotest::ZeroCrossingHz(audiotest::Channel(out, 2, channel), kRate), row.hz, row.hz * 0.03);
    // Once what was queued has played out, the stream that ran dry is silent.
    Tick(Ticks(150));
    EXPECT_LT(Level(Tick(Ticks(100)), channel), audiotest::kSilentRms);
    kit_.ClosePcm(id);
  }
}

TEST_F(PcmStream, GainScalesAndZeroSilences) {
  const auto block = pcmtest::Sine(1000, kRate, 1, kRate);
  double levels[3] = {};
  const float gains[3] = {1.0f, 0.5f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    const PcmStreamId id = kit_.OpenPcmStream(1, kRate);
    kit_.SetPcmGain(id, gains[i]);
    kit_.QueuePcm(id, block.data(), kRate / 2);
    levels[i] = Level(SteadyPart(300), 0);
    kit_.ClosePcm(id);
    Tick(Ticks(100));
  }
  EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.05);
  EXPECT_LT(levels[2], audiotest::kSilentRms);
}

TEST_F(PcmStream, PauseStopsConsumptionUntilResumed) {
  const PcmStreamId id = kit_.OpenPcmStream(2, kRate);
  const auto block = pcmtest::Sine(1000, kRate, 2, kRate / 2);
  kit_.QueuePcm(id, block.data(), kRate / 2);
  EXPECT_GT(Level(Tick(Ticks(100)), 0), 3000.0);
  kit_.PausePcm(id, true);
  Tick(2);  // the buffers the source finished before the pause are taken back
  const SPcmStreamStats before = Stats(id);
  EXPECT_LT(Level(Tick(Ticks(200)), 0), audiotest::kSilentRms);
  const SPcmStreamStats after = Stats(id);
  EXPECT_EQ(after.played, before.played);
  EXPECT_EQ(after.played + after.onSource + after.pending, kRate / 2u);
  kit_.PausePcm(id, false);
  EXPECT_GT(Level(Tick(Ticks(100)), 0), 3000.0);
  EXPECT_GT(Stats(id).played, before.played);
}

TEST_F(PcmStream, MemoryIsBoundedAndTheNewestSamplesStay) {
  const PcmStreamId id = kit_.OpenPcmStream(1, kRate);
  // Four seconds of silence, then 600 ms of a tone, with nothing rendered in between: only the
  // last second can wait, so the tone plays at once.
  const std::vector<int16_t> silence(static_cast<size_t>(kRate) * 4, 0);
  const auto tone = pcmtest::Sine(1000, kRate, 1, kRate * 6 / 10);
  kit_.QueuePcm(id, silence.data(), silence.size());
  kit_.QueuePcm(id, tone.data(), kRate * 6 / 10);
  const SPcmStreamStats stats = Stats(id);
  const uint64_t bound = uint64_t{kRate} * audiokit::kPcmPendingMs / 1000;
  EXPECT_EQ(stats.pending, bound);
  EXPECT_EQ(stats.dropped, stats.queued - bound);
  // One block larger than the bound keeps its own end.
  const std::vector<int16_t> huge(static_cast<size_t>(kRate) * 3, 7);
  const PcmStreamId other = kit_.OpenPcmStream(1, kRate);
  kit_.QueuePcm(other, huge.data(), huge.size());
  EXPECT_EQ(Stats(other).pending, bound);
  kit_.ClosePcm(other);
  // The silence left first: 400 ms of it, then the tone, within 1 s.
  const std::vector<int16_t> out = Tick(Ticks(1000));
  const size_t toneStart = static_cast<size_t>(kRate) * 4 / 10 * 2;
  const std::vector<int16_t> tail(out.begin() + static_cast<std::ptrdiff_t>(toneStart + kRate / 10 * 2),
                                  out.begin() + static_cast<std::ptrdiff_t>(toneStart + kRate / 2 * 2));
  EXPECT_GT(Level(tail, 0), 3000.0);
}

TEST_F(PcmStream, ClosedStreamsGiveTheirSourcesBack) {
  // Far more streams than the device has stereo sources, one after another.
  const auto block = pcmtest::Sine(1000, kRate, 2, 256);
  for (int i = 0; i < 200; ++i) {
    const PcmStreamId id = kit_.OpenPcmStream(2, kRate);
    ASSERT_NE(id, kNoPcmStream) << "stream " << i;
    kit_.QueuePcm(id, block.data(), 256);
    kit_.Process();
    kit_.ClosePcm(id);
    SPcmStreamStats stats;
    EXPECT_FALSE(kit_.GetPcmStats(id, stats));
    kit_.QueuePcm(id, block.data(), 256);  // a closed id does nothing
  }
  EXPECT_EQ(kit_.PcmStreamCount(), 0u);
}

TEST_F(PcmStream, TermClosesStreamsAndIdsAreNeverGivenTwice) {
  const PcmStreamId first = kit_.OpenPcmStream(1, kRate);
  kit_.Term();
  EXPECT_EQ(kit_.PcmStreamCount(), 0u);
  EXPECT_EQ(kit_.OpenPcmStream(1, kRate), kNoPcmStream);  // not initialised
  audiokit::SKitSettings settings;
  settings.output = audiokit::SKitSettings::EOutputKind::Loopback;
  settings.loopbackRate = kRate;
  ASSERT_TRUE(kit_.Init(settings));
  const PcmStreamId second = kit_.OpenPcmStream(1, kRate);
  EXPECT_NE(second, first);
  SPcmStreamStats stats;
  EXPECT_FALSE(kit_.GetPcmStats(first, stats));
}

TEST_F(PcmStream, RefusedFormats) {
  struct Row {
    int channels;
    int rate;
  };
  const Row rows[] = {{0, kRate}, {3, kRate}, {-1, kRate}, {1, 7999}, {2, 192001}, {1, 0}, {2, -48000}};
  for (const Row& row : rows)
    EXPECT_EQ(kit_.OpenPcmStream(row.channels, row.rate), kNoPcmStream) << row.channels << " " << row.rate;
  const PcmStreamId id = kit_.OpenPcmStream(1, audiokit::kPcmMinRate);
  ASSERT_NE(id, kNoPcmStream);
  // Null blocks and empty ones are ignored; gains that are not finite change nothing.
  kit_.QueuePcm(id, nullptr, 100);
  kit_.QueuePcm(id, nullptr, 0);
  kit_.SetPcmGain(id, NAN);
  EXPECT_EQ(Stats(id).queued, 0u);
}

TEST(PcmStreamWithoutOutput, SamplesAreDroppedAsTheyCome) {
  audiokit::CAudioKit kit;
  audiokit::SKitSettings settings;
  settings.output = audiokit::SKitSettings::EOutputKind::None;
  ASSERT_TRUE(kit.Init(settings));
  const PcmStreamId id = kit.OpenPcmStream(2, kRate);
  ASSERT_NE(id, kNoPcmStream);
  const auto block = pcmtest::Sine(1000, kRate, 2, 4096);
  for (int i = 0; i < 100; ++i) kit.QueuePcm(id, block.data(), 4096);
  kit.SetPcmGain(id, 0.5f);
  kit.PausePcm(id, true);
  kit.Process();
  SPcmStreamStats stats;
  ASSERT_TRUE(kit.GetPcmStats(id, stats));
  EXPECT_EQ(stats.queued, 409600u);
  EXPECT_EQ(stats.dropped, stats.queued);
  EXPECT_EQ(stats.pending + stats.onSource, 0u);
}

}  // namespace
