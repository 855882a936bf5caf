/*
 * Tests the manager's calls against a recording back-end: what reaches the kit, in what order, and
 * what is refused before it gets there. Tests on the fixture start from an initialised manager
 * with an empty call log, while the start-up tests build their own manager so that Init can be
 * made to fail. An emitter gets its instance on first use, and most checks then compare the exact
 * recorded calls. Some tests change global sound variables and put them back to true, because
 * later tests in the same process read them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/sound/manager/SoundMgrVars.h"
#include "tests/sound/manager/SoundMgrTestSupport.h"

namespace qv::test {
namespace {

// One manager call with its answer reduced to a bool, so that calls returning ids, floats and
// flags can share a table.
struct Call {
  const char* what;
  std::function<bool()> call;  // true when the answer was anything but false, 0 or null
};

// Runs each call against an emptied log and expects both a refusal and no back-end call. The
// front() in the message is evaluated only when the check fails, which is when the log has an
// entry, so an empty log is never read.
void ExpectInert(FakeSoundBackend& backend, const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    backend.Clear();
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_TRUE(backend.calls.empty()) << c.what << " reached the kit: " << backend.calls.front();
  }
}

TEST_F(SoundMgrTest, EmitterIdsStartAt68AlsoWhileDisabled) {
  manager.SetEnabled(false);
  // Handing out ids does not depend on the enabled state, so an emitter created while sound is off
  // still gets its own number.
  EXPECT_EQ(manager.NewEmitterId(), 68u);
  EXPECT_EQ(manager.NewEmitterId(), 69u);
}

TEST_F(SoundMgrTest, DisabledManagerLeavesTheKitAlone) {
  TestEmitter emitter(70);
  // Sets up a playing event and listener focus while sound is still on. Without them,
  // IsObjectPlaying and IsListenerFocusEnabled would answer false anyway and the table would prove
  // nothing about the disabled state.
  ASSERT_NE(manager.PostEventById(&emitter, 5), 0u);
  ASSERT_TRUE(manager.SetListenerFocus(true, Vec3{}));
  CSoundInstance* instance = emitter.soundInstance;
  // A hand-made bank whose data pointer merely has to be non-null. The fake back-end stands behind
  // the manager, so no real bank bytes are needed.
  SoundBankResource bank{55, 4, &bank};
  manager.SetEnabled(false);
  Vec3 v;
  uint32_t state = 0;
  ExpectInert(backend, {
      {"StopObjectSounds", [&] { return manager.StopObjectSounds(instance); }},
      {"PostGlobalEvent", [&] { return manager.PostGlobalEvent("e5") != 0; }},
      {"PostEvent", [&] { return manager.PostEvent(&emitter, "e5") != 0; }},
      {"PostEventById", [&] { return manager.PostEventById(&emitter, 5) != 0; }},
      {"StopPlayingId", [&] { return manager.StopPlayingId(instance, 1001, 10); }},
      {"StopEvent", [&] { return manager.StopEvent(instance, 5, 10); }},
      {"PauseEvent", [&] { return manager.PauseEvent(instance, 5, 10); }},
      {"ResumeEvent", [&] { return manager.ResumeEvent(instance, 5, 10); }},
      {"SetStateById", [&] { return manager.SetStateById("g", 3); }},
      {"SetState", [&] { return manager.SetState("g", "s"); }},
      {"GetState", [&] { return manager.GetState("g", &state); }},
      {"SetObjectSwitch", [&] { return manager.SetObjectSwitch(&emitter, "g", "s"); }},
      {"SetObjectParameter", [&] { return manager.SetObjectParameter(&emitter, "p", 1.0f); }},
      {"SetGlobalParameter", [&] { return manager.SetGlobalParameter("p", 1.0f); }},
      {"SetListener", [&] { return manager.SetListener(v, v, v, 0); }},
      {"GetListenerPosition", [&] { return manager.GetListenerPosition(&v); }},
      {"GetListenerFront", [&] { return manager.GetListenerFront(&v); }},
      {"GetListenerTop", [&] { return manager.GetListenerTop(&v); }},
      {"SetListenerFocus", [&] { return manager.SetListenerFocus(true, v); }},
      {"GetListenerFocus", [&] { return manager.GetListenerFocus(&v); }},
      {"IsListenerFocusEnabled", [&] { return manager.IsListenerFocusEnabled(); }},
      {"SetOrientationOverride", [&] { return manager.SetOrientationOverride(true, v); }},
      {"IsObjectPlaying", [&] { return manager.IsObjectPlaying(&emitter); }},
      {"GetMaxRadius", [&] { return manager.GetMaxRadius(70) != 0.0f; }},
      {"LoadBank", [&] { return manager.LoadBank(&bank); }},
  });
  // Puts the id back to a known value, so the unload below can be checked against 55 whatever the
  // refused LoadBank did to the record.
  bank.bankId = 55;

  // The calls that work in either state.
  backend.Clear();
  EXPECT_TRUE(manager.UnloadBank(&bank));
  EXPECT_TRUE(backend.Called("UnloadBank 55"));
  EXPECT_EQ(manager.GetSoundId("e7"), 7u);
  EXPECT_EQ(manager.RenderAudio(), 3);
  // Zero means the manager is initialised, and being disabled does not change that; an
  // uninitialised manager answers 1.
  EXPECT_EQ(manager.Update(), 0);
  EXPECT_EQ(manager.GetInstanceCount(), 1u);
  EXPECT_EQ(manager.GetInstance(0), instance);
  EXPECT_EQ(manager.FindInstanceByEmitter(70), instance);
  EXPECT_EQ(manager.StopAll(true), 0);
  EXPECT_TRUE(backend.Called("StopEmitter all"));
  EXPECT_TRUE(manager.UseBankSet(SoundBankSet{"set", 1}, true));
  // Letting go of an instance must work while disabled too, or an emitter could not be detached
  // once sound is off.
  EXPECT_TRUE(manager.StopInstance(&emitter));
  EXPECT_EQ(emitter.soundInstance, nullptr);
}

TEST_F(SoundMgrTest, EmptyNamesNeverReachTheKit) {
  TestEmitter emitter(70);
  ExpectInert(backend, {
      {"PostEvent empty", [&] { return manager.PostEvent(&emitter, "") != 0; }},
      {"PostEvent null", [&] { return manager.PostEvent(&emitter, nullptr) != 0; }},
      {"PostGlobalEvent", [&] { return manager.PostGlobalEvent("") != 0; }},
      {"GetSoundId", [&] { return manager.GetSoundId("") != 0; }},
      {"SetState group", [&] { return manager.SetState("", "s"); }},
      {"SetState state", [&] { return manager.SetState("g", ""); }},
      {"SetStateById", [&] { return manager.SetStateById(nullptr, 3); }},
      {"SetObjectSwitch", [&] { return manager.SetObjectSwitch(&emitter, "g", ""); }},
      {"SetObjectParameter", [&] { return manager.SetObjectParameter(&emitter, "", 1.0f); }},
      {"SetGlobalParameter", [&] { return manager.SetGlobalParameter(nullptr, 1.0f); }},
  });
  // The name is checked before the emitter is looked at, so a refused call does not use up an
  // instance slot either.
  EXPECT_EQ(manager.GetInstanceCount(), 0u);
}

TEST_F(SoundMgrTest, EmitterPastTheInstanceLimitIsRefused) {
  std::vector<std::unique_ptr<TestEmitter>> emitters;
  // The loop bound is inclusive, so this makes one emitter more than the manager has room for. The
  // ids start at 100, which keeps them clear of the global emitter's id 1.
  for (uint32_t i = 0; i <= kMaxSoundInstances; ++i) emitters.push_back(std::make_unique<TestEmitter>(100 + i));
  for (uint32_t i = 0; i < kMaxSoundInstances; ++i) ASSERT_NE(manager.PostEventById(emitters[i].get(), 5), 0u);
  TestEmitter& last = *emitters.back();
  backend.Clear();
  // The refusal comes before registration: the log stays empty and the emitter keeps a null
  // instance, so the kit never learns of an emitter the manager does not track.
  EXPECT_EQ(manager.PostEventById(&last, 5), 0u);
  EXPECT_FALSE(manager.SetObjectSwitch(&last, "g", "s"));
  EXPECT_FALSE(manager.SetObjectParameter(&last, "p", 1.0f));
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(last.soundInstance, nullptr);
  EXPECT_EQ(manager.GetInstanceCount(), kMaxSoundInstances);
  EXPECT_NE(manager.GetInstance(kMaxSoundInstances - 1), nullptr);
  // The index equals the count here, one past the last instance, and yields null instead of
  // reading beyond the end.
  EXPECT_EQ(manager.GetInstance(kMaxSoundInstances), nullptr);
}

TEST_F(SoundMgrTest, FirstUseRegistersTheEmitterAndTracksItsPosition) {
  TestEmitter emitter(70, "crate");
  emitter.position = Vec3{2.0f, 0.0f, 0.0f};
  EXPECT_TRUE(manager.SetObjectSwitch(&emitter, "g", "s"));
  // The order matters: the kit has to know the emitter before it is given a position or a switch
  // for it.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"RegisterEmitter 70 crate", "SetEmitterPosition 70 2.000000",
                                                      "SetSwitch 70 g s"}));
  CSoundInstance* instance = emitter.soundInstance;
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(emitter.soundRegistered);
  emitter.soundOwnerName = "crate 1";
  // The name was changed after registration, so the instance follows the emitter's present owner
  // name and not the one the kit was given.
  EXPECT_STREQ(instance->GetOwnerName(), "crate 1");

  // Updates move the emitter only while something plays on it.
  ASSERT_NE(manager.PostEventById(&emitter, 5), 0u);
  backend.Clear();
  manager.Update();
  manager.Update();
  EXPECT_EQ(instance->GetUnmovedCount(), 3u);  // the post's refresh and two updates
  emitter.position.z = 1.0f;
  manager.Update();
  // Any change of position, here along z alone, sets the count back to zero.
  EXPECT_EQ(instance->GetUnmovedCount(), 0u);
  EXPECT_EQ(instance->GetLastPosition().z, 1.0f);
  // The log prints just the x value, so a move along z still reads 2.000000; the new z is checked
  // on the instance above.
  EXPECT_TRUE(backend.Called("SetEmitterPosition 70 2.000000"));

  const SoundAuxSend sends[5] = {};
  // Four sends are the most an instance takes. Five are refused as a whole, not cut down to four,
  // and nothing is passed to the kit.
  EXPECT_FALSE(instance->SetAuxSends(sends, 5));
  EXPECT_FALSE(backend.Called("SetAuxSends 70 5"));
  EXPECT_TRUE(instance->SetAuxSends(sends, 4));
}

TEST_F(SoundMgrTest, ActionsOnEventsGoToTheInstancesEmitter) {
  TestEmitter emitter(70);
  ASSERT_NE(manager.PostEventById(&emitter, 5), 0u);
  CSoundInstance* instance = emitter.soundInstance;
  backend.Clear();
  EXPECT_TRUE(manager.StopEvent(instance, 5, 20));
  EXPECT_TRUE(manager.PauseEvent(instance, 5, 20));
  EXPECT_TRUE(manager.ResumeEvent(instance, 5, 20));
  // Event id 0 means no event, so the call is refused and is missing from the list below.
  EXPECT_FALSE(manager.StopEvent(instance, 0, 20));
  // Playing id 0 differs from event id 0: the call succeeds but has nothing to stop, so it leaves
  // no entry in the log.
  EXPECT_TRUE(manager.StopPlayingId(instance, 0, 20));
  EXPECT_TRUE(manager.SetGlobalParameter("p", 2.0f));
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"StopEvent 70 5 20", "PauseEvent 70 5 20", "ResumeEvent 70 5 20",
                                                      "SetParameter all p 2.000000"}));
}

TEST_F(SoundMgrTest, FailedPostLeavesNothingPending) {
  TestEmitter emitter(70);
  backend.postFails = true;
  EXPECT_EQ(manager.PostEventById(&emitter, 5), 0u);
  // The emitter was registered before the post failed, so its instance remains. The pending count
  // and the cookie must both be taken back, since no end report will arrive to release them.
  EXPECT_EQ(emitter.soundInstance->GetPendingEventCount(), 0u);
  EXPECT_EQ(manager.GetOutstandingCookieCount(), 0u);
}

struct StopAllRow {
  bool force;
  bool soundWhileLoading;
  std::vector<std::string> calls;
};

// Emitters are stopped one by one in a single case: not forced, with sound while loading switched
// on. That spares the global emitter, which has no entry in the expected calls. In the other three
// cases one call stops everything.
TEST_F(SoundMgrTest, StopAllSparesGlobalSoundsOnlyWhenAskedTo) {
  TestEmitter a(70);
  TestEmitter b(71);
  ASSERT_NE(manager.PostEventById(&a, 5), 0u);
  ASSERT_NE(manager.PostEventById(&b, 5), 0u);
  const StopAllRow rows[] = {
      {false, true, {"StopEmitter 70", "StopEmitter 71"}},
      {true, true, {"StopEmitter all"}},
      {false, false, {"StopEmitter all"}},
      {true, false, {"StopEmitter all"}},
  };
  for (const StopAllRow& row : rows) {
    g_soundEnableSoundWhileLoading.Set(row.soundWhileLoading);
    backend.Clear();
    // The same two emitters serve every row, because StopAll silences instances without removing
    // them.
    EXPECT_EQ(manager.StopAll(row.force), 0);
    EXPECT_EQ(backend.calls, row.calls) << "force " << row.force << ", while loading " << row.soundWhileLoading;
  }
  // The variable is global and outlives this test, so it is put back to true for the tests that
  // follow.
  g_soundEnableSoundWhileLoading.Set(true);
}

// One start-up case: the first three flags say what the back-end and settings allow, the rest what
// Init must leave behind.
struct InitRow {
  const char* what;
  bool backendInit;
  bool language;
  bool loader;
  int result;
  bool initialised;
  bool hooked;
  bool bankType;
};

// Init works in steps, and a failure keeps the steps already done. With a refused language it
// answers 1, yet the manager counts as initialised: Update answers 0 and Term has a back-end to
// shut down, though the queue was never hooked.
TEST(SoundMgrInit, FailuresStopWhereTheyHappen) {
  const InitRow rows[] = {
      {"back-end fails", false, true, true, 1, false, false, false},
      {"language refused", true, false, true, 1, true, false, false},
      {"success", true, true, true, 0, true, true, true},
      {"success without loader", true, true, false, 0, true, true, false},
  };
  for (const InitRow& row : rows) {
    SCOPED_TRACE(row.what);
    FakeSoundBackend backend;
    backend.initResult = row.backendInit;
    backend.languageResult = row.language;
    g_soundEnableLoader.Set(row.loader);
    {
      // Declared after the back-end and in an inner scope, so the manager is destroyed first and
      // its pointer to the back-end stays valid throughout.
      CSoundMgr manager;
      manager.SetBackend(&backend);
      EXPECT_EQ(manager.Init("EnglishUS"), row.result);
      EXPECT_EQ(manager.IsInitialized(), row.initialised);
      EXPECT_EQ(manager.Update(), row.initialised ? 0 : 1);
      EXPECT_EQ(backend.hookedQueue != nullptr, row.hooked);
      EXPECT_EQ(GetSoundEventHook() != nullptr, row.hooked);
      EXPECT_EQ(backend.Called("RegisterEmitter 1 SoundManagerGlobalEmitter"), row.hooked);
      ResourceTypeRef type;
      EXPECT_EQ(GetResourceTypeRegistry().FindForName("music.bnk", type), row.bankType);
      // Lets go of the type before Term, which takes the bank type out of the registry.
      type.Reset();

      backend.Clear();
      EXPECT_TRUE(manager.Term());
      // The queue is unhooked first so that no report comes in while the global emitter is being
      // stopped and unregistered; the back-end itself ends last.
      const std::vector<std::string> termCalls = {"SetCallbackQueue unhook", "StopEmitter 1", "UnregisterEmitter 1",
                                                  "Term"};
      // Term makes the same calls after a refused language, even though no global emitter was
      // registered in that row. After a failed back-end start it makes none, but still answers
      // true.
      EXPECT_EQ(backend.calls, row.initialised ? termCalls : std::vector<std::string>{});
      EXPECT_EQ(GetSoundEventHook(), nullptr);
      EXPECT_FALSE(GetResourceTypeRegistry().FindForName("music.bnk", type));
    }
  }
  g_soundEnableLoader.Set(true);
}

TEST(SoundMgrInit, NoBackEndMeansNoSound) {
  CSoundMgr manager;
  EXPECT_EQ(manager.Init("EnglishUS"), 1);
  EXPECT_EQ(manager.Update(), 1);
  // StopAll answers 0 even without a back-end, so callers need not check for one first.
  EXPECT_EQ(manager.StopAll(true), 0);
}

TEST_F(SoundMgrTest, BankResourcesLoadThroughTheManager) {
  ResourceTypeRef type;
  ASSERT_TRUE(GetResourceTypeRegistry().FindForName("music.bnk", type));
  const char bytes[] = "bank bytes";
  IStreamIn* stream = CreateMemoryStreamIn(bytes, sizeof bytes);
  auto* bank = static_cast<SoundBankResource*>(type->Load(*stream));
  // The stream can go before Finalize runs, because Load has already read the bytes into the
  // bank's own memory.
  stream->Release();
  ASSERT_NE(bank, nullptr);
  // The bank's data must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bank->data) % 16, 0u);
  EXPECT_EQ(type->Finalize(bank, "music.bnk"), bank);
  EXPECT_EQ(bank->bankId, 55u);
  // The array holds ten letters and the terminating zero, so 11 bytes, which is also the size in
  // "LoadBank 11". The reported size adds 16 to that, giving 27.
  EXPECT_EQ(type->GetSize(bank), sizeof bytes + 16);
  type->Destroy(bank);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"LoadBank 11", "UnloadBank 55"}));

  manager.SetEnabled(false);
  stream = CreateMemoryStreamIn(bytes, sizeof bytes);
  // With sound off, Load yields null and no bank resource is made.
  EXPECT_EQ(type->Load(*stream), nullptr);
  stream->Release();
  // Sound is switched on again so that the next null can come only from the empty stream.
  manager.SetEnabled(true);
  stream = CreateMemoryStreamIn(bytes, 0);
  EXPECT_EQ(type->Load(*stream), nullptr);
  stream->Release();
}

// The kit reads a loaded bank's bytes until the bank is unloaded, so a bank destroyed after sound
// was switched off must still be unloaded before its bytes are freed.
TEST_F(SoundMgrTest, BankDestroyedWhileDisabledIsUnloadedFirst) {
  ResourceTypeRef type;
  ASSERT_TRUE(GetResourceTypeRegistry().FindForName("music.bnk", type));
  const char bytes[] = "bank bytes";
  IStreamIn* stream = CreateMemoryStreamIn(bytes, sizeof bytes);
  auto* bank = static_cast<SoundBankResource*>(type->Load(*stream));
  stream->Release();
  ASSERT_NE(bank, nullptr);
  ASSERT_EQ(type->Finalize(bank, "music.bnk"), bank);
  manager.SetEnabled(false);
  // Removes the earlier load from the log, so the single expected entry is the unload made by
  // Destroy.
  backend.Clear();
  type->Destroy(bank);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"UnloadBank 55"}));
}

// A game that changes its language terminates and initialises again: the restarted kit knows no
// emitter, so every emitter starts over with a new instance registered with it.
TEST_F(SoundMgrTest, InitAfterTermStartsEveryEmitterAfresh) {
  TestEmitter emitter(70);
  ASSERT_NE(manager.PostEventById(&emitter, 5), 0u);
  manager.Term();
  ASSERT_EQ(manager.Init("FrenchFrance"), 0);
  EXPECT_EQ(manager.GetInstanceCount(), 0u);
  // The emitter outlived the restart, so its pointer has to be cleared; otherwise the next post
  // would go through an instance that no longer exists.
  EXPECT_EQ(emitter.soundInstance, nullptr);
  backend.Clear();
  emitter.position = Vec3{3.0f, 0.0f, 0.0f};
  ASSERT_NE(manager.PostEventById(&emitter, 5), 0u);
  EXPECT_TRUE(backend.Called("RegisterEmitter 70 emitter"));
  ASSERT_EQ(manager.GetInstanceCount(), 1u);
  EXPECT_EQ(manager.GetInstance(0), emitter.soundInstance);
  // The count is 1 and not 2: the event posted before Term never reported its end, and it must not
  // carry over into the new instance.
  EXPECT_EQ(emitter.soundInstance->GetPendingEventCount(), 1u);
}

// An emitter id that stands for every emitter, or that is the manager's own global emitter, would
// turn the emitter's parameters, stops and unregistering into ones for all sounds or for the
// global emitter: such an emitter gets no instance.
TEST_F(SoundMgrTest, EmitterWithAReservedIdIsRefused) {
  for (uint32_t id : {kAllSoundEmitters, kSoundGlobalEmitterId}) {
    SCOPED_TRACE(id);
    TestEmitter emitter(id);
    ExpectInert(backend, {
        {"PostEventById", [&] { return manager.PostEventById(&emitter, 5) != 0; }},
        {"SetObjectSwitch", [&] { return manager.SetObjectSwitch(&emitter, "g", "s"); }},
        {"SetObjectParameter", [&] { return manager.SetObjectParameter(&emitter, "p", 1.0f); }},
        {"StopInstance", [&] { return manager.StopInstance(&emitter); }},
    });
    EXPECT_EQ(manager.GetInstanceCount(), 0u);
  }
}

}  // namespace
}  // namespace qv::test
