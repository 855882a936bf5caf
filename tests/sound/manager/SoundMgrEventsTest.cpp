#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/sound/manager/SoundMgrTestSupport.h"

namespace qv::test {
namespace {

class SoundMgrEventsTest : public SoundMgrTest {
 protected:
  // Posts event 5 on the emitter and answers the cookie the kit was given.
  SoundEventCookie* Post(TestEmitter& emitter, uint32_t* playingId) {
    *playingId = manager.PostEventById(&emitter, 5);
    EXPECT_NE(*playingId, 0u);
    return backend.cookies.back();
  }
};

TEST_F(SoundMgrEventsTest, MarkerKeepsTheCookieAndEndReleasesIt) {
  TestEmitter emitter(70);
  uint32_t playing = 0;
  SoundEventCookie* cookie = Post(emitter, &playing);
  KitReports(kSoundCallbackMarker, cookie, playing, "hit");
  KitReports(2, cookie, playing);  // other callback types are ignored
  manager.Update();
  EXPECT_EQ(emitter.received, (std::vector<std::string>{"marker 5 1001 hit"}));
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 1u);
  EXPECT_TRUE(manager.IsObjectPlaying(&emitter));

  KitReports(kSoundCallbackMarker, cookie, playing, "again");
  KitReports(kSoundCallbackEndOfEvent, cookie, playing);
  manager.Update();
  EXPECT_EQ(emitter.received,
            (std::vector<std::string>{"marker 5 1001 hit", "marker 5 1001 again", "end 5 1001"}));
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
  EXPECT_FALSE(manager.IsObjectPlaying(&emitter));
  // Idle but still owned: the instance stays.
  manager.Update();
  EXPECT_EQ(manager.GetInstanceCount(), 1u);
}

TEST_F(SoundMgrEventsTest, EmitterWithAnotherIdNoLongerHearsOfOldEvents) {
  TestEmitter emitter(70);
  uint32_t playing = 0;
  SoundEventCookie* cookie = Post(emitter, &playing);
  emitter.soundEmitterId = 80;
  KitReports(kSoundCallbackMarker, cookie, playing, "hit");
  KitReports(kSoundCallbackEndOfEvent, cookie, playing);
  manager.Update();
  EXPECT_TRUE(emitter.received.empty());
  // The instance found by the old id still sees its event end.
  EXPECT_EQ(manager.FindInstanceByEmitter(70)->GetPendingEventCount(), 0u);
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
}

TEST_F(SoundMgrEventsTest, DestroyedEmitterHearsNothingAndItsInstanceGoes) {
  auto emitter = std::make_unique<TestEmitter>(70);
  uint32_t playing = 0;
  SoundEventCookie* cookie = Post(*emitter, &playing);
  CSoundInstance* instance = emitter->soundInstance;
  emitter.reset();
  EXPECT_EQ(instance->GetOwnerName(), nullptr);
  KitReports(kSoundCallbackMarker, cookie, playing, "hit");
  KitReports(kSoundCallbackEndOfEvent, cookie, playing);
  manager.Update();  // the instance still had its event pending while this update ran
  EXPECT_EQ(manager.GetInstanceCount(), 1u);
  manager.Update();
  EXPECT_EQ(manager.GetInstanceCount(), 0u);
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
}

TEST_F(SoundMgrEventsTest, OwnerlessInstanceIsStoppedAfter900Updates) {
  auto lost = std::make_unique<TestEmitter>(70);
  TestEmitter kept(71);
  uint32_t playing = 0;
  Post(*lost, &playing);
  Post(kept, &playing);
  lost.reset();
  backend.Clear();
  for (uint32_t i = 1; i < kSoundOwnerlessDropCount; ++i) manager.Update();
  EXPECT_EQ(manager.GetInstanceCount(), 2u);
  EXPECT_FALSE(backend.Called("StopEmitter 70"));
  manager.Update();
  EXPECT_TRUE(backend.Called("StopEmitter 70"));
  EXPECT_FALSE(backend.Called("UnregisterEmitter 70"));  // it was never handed back by StopInstance
  // The last instance took the dropped one's slot.
  ASSERT_EQ(manager.GetInstanceCount(), 1u);
  EXPECT_EQ(manager.GetInstance(0), kept.soundInstance);
  EXPECT_EQ(manager.GetInstance(1), nullptr);
}

TEST_F(SoundMgrEventsTest, StoppedInstancePlaysOutThenUnregisters) {
  TestEmitter emitter(70);
  uint32_t playing = 0;
  SoundEventCookie* cookie = Post(emitter, &playing);
  CSoundInstance* instance = emitter.soundInstance;
  EXPECT_TRUE(manager.StopInstance(&emitter));
  EXPECT_EQ(emitter.soundInstance, nullptr);
  backend.Clear();
  manager.Update();
  EXPECT_EQ(manager.GetInstance(0), instance);
  EXPECT_TRUE(backend.calls.empty());

  KitReports(kSoundCallbackEndOfEvent, cookie, playing);
  manager.Update();  // delivers the end: the owner hears it, the instance has nothing pending
  EXPECT_EQ(emitter.received, (std::vector<std::string>{"end 5 1001"}));
  manager.Update();
  EXPECT_EQ(manager.GetInstanceCount(), 0u);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"StopEmitter 70", "UnregisterEmitter 70"}));

}

// One batch: the end of the first event, then a marker and the end of the second; the handler
// runs once, on the first end, and the rest of the batch must cope with what it did.
TEST_F(SoundMgrEventsTest, HandlersMayPostStopOrDestroyTheirOwnEmitter) {
  struct Row {
    const char* what;
    std::function<void(CSoundMgr&, std::unique_ptr<TestEmitter>&)> handler;
    size_t cookiesLeft;
    uint32_t instancesLeft;
  };
  const Row rows[] = {
      {"posts again", [](CSoundMgr& m, std::unique_ptr<TestEmitter>& e) { EXPECT_NE(m.PostEventById(e.get(), 6), 0u); },
       1, 1},
      {"destroys itself", [](CSoundMgr&, std::unique_ptr<TestEmitter>& e) { e.reset(); }, 0, 0},
      {"stops its instance", [](CSoundMgr& m, std::unique_ptr<TestEmitter>& e) { EXPECT_TRUE(m.StopInstance(e.get())); },
       0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto emitter = std::make_unique<TestEmitter>(70);
    uint32_t first = 0;
    uint32_t second = 0;
    SoundEventCookie* firstCookie = Post(*emitter, &first);
    SoundEventCookie* secondCookie = Post(*emitter, &second);
    bool ran = false;
    emitter->onEnd = [&] {
      if (ran) return;
      ran = true;
      row.handler(manager, emitter);
    };
    KitReports(kSoundCallbackEndOfEvent, firstCookie, first);
    KitReports(kSoundCallbackMarker, secondCookie, second, "late");
    KitReports(kSoundCallbackEndOfEvent, secondCookie, second);
    manager.Update();
    manager.Update();
    EXPECT_TRUE(ran);
    EXPECT_EQ(manager.GetOutstandingCookieCount(), row.cookiesLeft);
    EXPECT_EQ(manager.GetInstanceCount(), row.instancesLeft);
    if (emitter != nullptr) {
      EXPECT_EQ(emitter->received.size(), 3u);
      manager.StopInstance(emitter.get());
      emitter.reset();
    }
    manager.Term();
    ASSERT_EQ(manager.Init("EnglishUS"), 0);
  }
}

TEST_F(SoundMgrEventsTest, TermInsideAHandlerFreesEveryCookieOnce) {
  TestEmitter first(70);
  TestEmitter second(71);
  uint32_t firstPlaying = 0;
  uint32_t secondPlaying = 0;
  SoundEventCookie* firstCookie = Post(first, &firstPlaying);
  SoundEventCookie* secondCookie = Post(second, &secondPlaying);
  KitReports(kSoundCallbackEndOfEvent, firstCookie, firstPlaying);
  KitReports(kSoundCallbackMarker, secondCookie, secondPlaying, "late");
  KitReports(kSoundCallbackEndOfEvent, secondCookie, secondPlaying);
  first.onEnd = [this] { manager.Term(); };
  manager.Update();
  EXPECT_FALSE(manager.IsInitialized());
  EXPECT_EQ(first.received, (std::vector<std::string>{"end 5 1001"}));
  // Once terminated the manager hands the game nothing more.
  EXPECT_TRUE(second.received.empty());
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
}

// An instance still playing out on a kit emitter whose game object let go of it (stopped, or
// destroyed with its id used again) must not stand beside a second instance on the same id: the
// ends would be counted against the wrong one, and the older one's drop would stop and unregister
// the id under the newer one's sounds.
TEST_F(SoundMgrEventsTest, EmitterTakesBackTheInstanceStillPlayingOnItsId) {
  struct Row {
    const char* what;
    bool destroyFirst;
  };
  for (const Row row : {Row{"stopped, then posting again", false}, Row{"destroyed, its id used again", true}}) {
    SCOPED_TRACE(row.what);
    auto first = std::make_unique<TestEmitter>(70);
    uint32_t earlier = 0;
    SoundEventCookie* earlierCookie = Post(*first, &earlier);
    CSoundInstance* playingOut = first->soundInstance;
    std::unique_ptr<TestEmitter> second;
    if (row.destroyFirst) {
      first.reset();
      second = std::make_unique<TestEmitter>(70);
    } else {
      EXPECT_TRUE(manager.StopInstance(first.get()));
    }
    TestEmitter& emitter = row.destroyFirst ? *second : *first;
    uint32_t later = 0;
    SoundEventCookie* laterCookie = Post(emitter, &later);
    EXPECT_EQ(emitter.soundInstance, playingOut);
    EXPECT_EQ(manager.GetInstanceCount(), 1u);

    // The earlier event is long: it plays on past the updates after which an ownerless
    // instance is stopped.
    backend.Clear();
    for (uint32_t i = 0; i <= kSoundOwnerlessDropCount; ++i) manager.Update();
    EXPECT_FALSE(backend.Called("StopEmitter 70")) << "the later event was cut";
    EXPECT_FALSE(backend.Called("UnregisterEmitter 70"));
    KitReports(kSoundCallbackEndOfEvent, earlierCookie, earlier);
    manager.Update();
    EXPECT_TRUE(manager.IsObjectPlaying(&emitter));

    KitReports(kSoundCallbackEndOfEvent, laterCookie, later);
    manager.Update();
    EXPECT_FALSE(manager.IsObjectPlaying(&emitter));
    EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
    // Stopping it now hands the id back once the instance goes.
    EXPECT_TRUE(manager.StopInstance(&emitter));
    backend.Clear();
    manager.Update();
    EXPECT_EQ(manager.GetInstanceCount(), 0u);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"StopEmitter 70", "UnregisterEmitter 70"}));
  }
}

TEST_F(SoundMgrEventsTest, TermFreesWhatTheKitNeverFinished) {
  TestEmitter emitter(70);
  uint32_t playing = 0;
  SoundEventCookie* cookie = Post(emitter, &playing);
  Post(emitter, &playing);
  KitReports(kSoundCallbackMarker, cookie, playing, "queued but never delivered");
  manager.Term();
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
  // After Term the kit's reports are dropped (the cookie is gone: only the hook is consulted).
  KitReports(kSoundCallbackEndOfEvent, cookie, playing);
  EXPECT_EQ(manager.Update(), 1);
  EXPECT_TRUE(emitter.received.empty());
}

TEST_F(SoundMgrEventsTest, ReportAlreadyPastTheHookIsRefusedOnceUnhooked) {
  TestEmitter emitter(70);
  uint32_t playing = 0;
  SoundEventCookie* cookie = Post(emitter, &playing);
  // A callback that read the hook just before Term unhooked it pushes while the kit stops.
  SoundEventQueue* seen = GetSoundEventHook();
  ASSERT_NE(seen, nullptr);
  bool accepted = true;
  backend.onTermBeforeJoin = [&] {
    SoundEvent event;
    event.kind = kSoundEventMarker;
    event.cookie = cookie;
    event.playingId = playing;
    event.emitterId = 70;
    event.label = static_cast<char*>(MemAlloc(4));
    accepted = seen->Push(event);
  };
  manager.Term();
  EXPECT_FALSE(accepted);
}

}  // namespace
}  // namespace qv::test
