// A PCM stream fed, paused and closed from one thread while another runs the kit's tick, as the
// render thread feeds a movie's sound while the sound thread ticks.
#include <atomic>
#include <thread>

#include "tests/kits/audio/kit/KitTestSupport.h"
#include "tests/kits/audio/stream/PcmSignal.h"

namespace {

using kittest::kRate;

TEST(PcmStreamThreads, FeedingWhileTheTickRunsIsClean) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  audiokit::CAudioKit kit;
  audiokit::SKitSettings settings;
  settings.output = audiokit::SKitSettings::EOutputKind::Loopback;
  settings.loopbackRate = kRate;
  ASSERT_TRUE(kit.Init(settings));
  std::atomic<bool> stop{false};
  std::thread tick([&] {
    while (!stop.load()) kit.Process();
  });
  const auto block = pcmtest::Sine(1000, kRate, 2, 1024);
  for (int round = 0; round < 20; ++round) {
    const audiokit::PcmStreamId id = kit.OpenPcmStream(2, kRate);
    ASSERT_NE(id, audiokit::kNoPcmStream);
    for (int i = 0; i < 40; ++i) {
      kit.QueuePcm(id, block.data(), 1024);
      if (i % 10 == 5) kit.PausePcm(id, true);
      if (i % 10 == 7) kit.PausePcm(id, false);
      kit.SetPcmGain(id, static_cast<float>(i % 4) / 3.0f);
    }
    kit.ClosePcm(id);
  }
  stop.store(true);
  tick.join();
  EXPECT_EQ(kit.PcmStreamCount(), 0u);
  EXPECT_GT(kit.PeakLevel(), 0);
}

}  // namespace
