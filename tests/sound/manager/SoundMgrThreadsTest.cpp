// The kit's thread reports while the main thread drains and while it shuts down.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/sound/manager/SoundMgrTestSupport.h"

namespace qv::test {
namespace {

// Runs the manager against reports from a second thread while the main thread calls Update or
// Term. PostAll first posts 400 events (8 emitters, 50 each) on the main thread; both tests then
// copy the back-end's cookies before starting the thread, so it walks a list of its own. One test
// ends each event and checks order and counts, the other leaves the events open and lets Term
// clear them.
constexpr int kEmitters = 8;
constexpr int kEventsPerEmitter = 50;

class SoundMgrThreadsTest : public SoundMgrTest {
 protected:
  void PostAll() {
    for (int e = 0; e < kEmitters; ++e) emitters.push_back(std::make_unique<TestEmitter>(100 + e));
    for (int i = 0; i < kEventsPerEmitter; ++i) {
      for (auto& emitter : emitters) ASSERT_NE(manager.PostEventById(emitter.get(), 5), 0u);
    }
  }

  std::vector<std::unique_ptr<TestEmitter>> emitters;
};

TEST_F(SoundMgrThreadsTest, ReportsFromTheKitThreadArriveWhileUpdateDrains) {
  PostAll();
  const std::vector<SoundEventCookie*> cookies = backend.cookies;
  std::atomic<bool> done{false};
  std::thread kit([&] {
    // Ids count up alongside the cookies: the first cookie reports as 1001, the 400th as 1400.
    uint32_t playing = 1001;
    for (SoundEventCookie* cookie : cookies) {
      KitReports(kSoundCallbackMarker, cookie, playing, "beat");
      KitReports(kSoundCallbackEndOfEvent, cookie, playing);
      ++playing;
    }
    done.store(true);
  });
  while (!done.load()) manager.Update();
  kit.join();
  // Reports can land after the loop's last drain and before it sees done; this call, after the
  // join, delivers them.
  manager.Update();

  for (auto& emitter : emitters) {
    ASSERT_EQ(emitter->received.size(), 2u * kEventsPerEmitter);
    for (size_t i = 0; i < emitter->received.size(); i += 2) {
      EXPECT_EQ(emitter->received[i].rfind("marker 5 ", 0), 0u);
      EXPECT_EQ(emitter->received[i + 1].rfind("end 5 ", 0), 0u);
    }
    EXPECT_FALSE(manager.IsObjectPlaying(emitter.get()));
  }
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
}

TEST_F(SoundMgrThreadsTest, TermWithReportsInFlightLosesAndLeaksNothing) {
  PostAll();
  const std::vector<SoundEventCookie*> cookies = backend.cookies;
  std::atomic<bool> stop{false};
  std::atomic<int> reported{0};
  // The kit keeps reporting markers until its shutdown, which the back-end's Term joins.
  backend.onTermBeforeJoin = [&] { stop.store(true); };
  backend.StartKitThread([&] {
    uint32_t playing = 1001;
    while (!stop.load()) {
      for (SoundEventCookie* cookie : cookies) KitReports(kSoundCallbackMarker, cookie, playing, "beat");
      reported.fetch_add(1);
    }
  });
  while (reported.load() < 3) manager.Update();
  // The wait can end on the third pass without another drain, so this call makes sure markers have
  // been delivered before Term.
  manager.Update();
  manager.Term();
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
  EXPECT_EQ(GetSoundEventHook(), nullptr);
  size_t markers = 0;
  for (auto& emitter : emitters) markers += emitter->received.size();
  EXPECT_GT(markers, 0u);
}

}  // namespace
}  // namespace qv::test
