// The main thread posts and sets values while the sound thread ticks.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/kits/audio/kit/KitTestSupport.h"

namespace {

using kittest::Id;

std::atomic<int> gEnds{0};

void CountEnd(uint32_t type, const audiokit::SCallbackInfo&) {
  if (type == audiokit::kCallbackEndOfEvent) gEnds.fetch_add(1, std::memory_order_relaxed);
}

class KitThreads : public kittest::LoopbackKit {};

TEST_F(KitThreads, PostingWhileAnotherThreadTicksEndsEveryEvent) {
  Load(kittest::BuildBank("bank Threads\nmedia Beep beep.ogg\nevent Play_Beep 100\n  play Beep\n",
                          {{"beep.ogg", kittest::Tone(800, 960)}}));
  gEnds = 0;
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop.load()) kit_.Process();
  });
  constexpr int kPosts = 200;
  int posted = 0;
  for (int i = 0; i < kPosts; ++i) {
    if (kit_.PostEvent(Id("Play_Beep"), kObject, audiokit::kCallbackEndOfEvent, CountEnd) != 0) ++posted;
    kit_.SetPosition(kObject, {static_cast<float>(i % 7), 0, 0}, {0, 0, -1});
    kit_.SetGameParameter("gp_distance", static_cast<float>(i), kObject);
    kit_.GetMaxRadius(kObject);
  }
  // Everything posted ends a few ticks after posting stops (the wait is only a bound on a hang).
  for (int waits = 0; gEnds.load() < posted && waits < 20000; ++waits)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  ticker.join();
  EXPECT_EQ(posted, kPosts);
  EXPECT_EQ(gEnds.load(), posted);
}

}  // namespace
