// The main thread posts and sets values while the sound thread ticks.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "tests/kits/audio/kit/KitTestSupport.h"

namespace {

using kittest::Id;

// Drives one audio kit from two threads: a ticker thread spins on Process() while the test thread
// posts events and changes values, and in the second test also stops, unregisters and reloads the
// bank. End-of-event callbacks count into file-level state, atomics for totals and a mutex-guarded
// map for ends per playing id. Each test waits until the ends catch up with the successful posts,
// joins the ticker, and only then makes its final comparison.
std::atomic<int> gEnds{0};

void CountEnd(uint32_t type, const audiokit::SCallbackInfo&) {
  // Relaxed order is enough because the count publishes no other data and the final check reads it
  // after the join.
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

// Ends counted per playing id; an end may post a follow-up event from the tick's thread.
std::atomic<int> gPosted{0};
std::atomic<int> gFollowUps{0};
audiokit::CAudioKit* gKit = nullptr;
std::mutex gEndsLock;
std::map<audiokit::PlayingId, int> gEndsById;

void PostFollowUp(uint32_t type, const audiokit::SCallbackInfo& info) {
  // The second test also asks for markers, so those arrive here too and must not be counted as
  // ends.
  if (type != audiokit::kCallbackEndOfEvent) return;
  {
    // The lock covers only the count and is let go before PostEvent calls back into the kit.
    std::lock_guard guard(gEndsLock);
    ++gEndsById[info.playingId];
  }
  // fetch_add returns the old value, so the calls that see 0 to 99 post and later ones stop the
  // chain.
  if (gFollowUps.fetch_add(1) < 100 &&
      gKit->PostEvent(Id("Play_Beep"), info.object, audiokit::kCallbackEndOfEvent, PostFollowUp) != 0)
    gPosted.fetch_add(1);
}

TEST_F(KitThreads, UnloadingStoppingAndUnregisteringWhileAnotherThreadTicksEndEveryEventOnce) {
  Load(kittest::BuildBank("bank Churn\nmedia Beep beep.ogg\nmarker Beep 100 tick\nmedia Hum hum.ogg\n"
                          "event Play_Beep 100\n  play Beep\nevent Play_Hum 100\n  play Hum loop\n",
                          {{"beep.ogg", kittest::Tone(800, 960)}, {"hum.ogg", kittest::Tone(300, 4800)}}));
  // Set before the ticker starts and cleared after the join, because PostFollowUp calls through
  // it.
  gKit = &kit_;
  gPosted = 0;
  gFollowUps = 0;
  {
    std::lock_guard guard(gEndsLock);
    gEndsById.clear();
  }
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop.load()) kit_.Process();
  });
  constexpr uint32_t kFlags = audiokit::kCallbackEndOfEvent | audiokit::kCallbackMarker;
  for (int i = 0; i < 300; ++i) {
    // i = 0, 3, 6 and so on post the looping hum, which needs a stop to end.
    const char* event = i % 3 ? "Play_Beep" : "Play_Hum";
    if (kit_.PostEvent(Id(event), kObject, kFlags, PostFollowUp) != 0) gPosted.fetch_add(1);
    if (i % 10 == 9) kit_.StopAll(kObject);
    if (i % 17 == 16) {
      kit_.UnregisterObject(kObject);
      kit_.RegisterObject(kObject, "object");
    }
    if (i % 25 == 24) {
      ASSERT_TRUE(kit_.UnloadBank(bankId_, bank_.data()));
      ASSERT_TRUE(kit_.LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), bankId_));
    }
  }
  kit_.StopAll();
  const auto ended = [] {
    std::lock_guard guard(gEndsLock);
    int total = 0;
    for (const auto& [id, count] : gEndsById) total += count;
    return total;
  };
  // The wait is only a bound on a hang.
  for (int waits = 0; ended() < gPosted.load() && waits < 20000; ++waits) {
    // A follow-up posted after the previous stop would escape it, so each round stops again.
    kit_.StopAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  ticker.join();
  EXPECT_EQ(ended(), gPosted.load());
  std::lock_guard guard(gEndsLock);
  // One doubled end could hide one missing end in the total, so each id is checked too.
  for (const auto& [id, count] : gEndsById) EXPECT_EQ(count, 1) << "playing id " << id;
  EXPECT_EQ(kit_.VoiceCount(), 0u);
  gKit = nullptr;
}

}  // namespace
