// CGameSound against a recording sound manager: where its posts land, what it counts, and that a
// manager that does not start leaves the game silent and running.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/sound/manager/SoundMgrInterface.h"
#include "game/GameSound.h"
#include "modules/console/ConsoleOutputCapture.h"

namespace game {
namespace {

// Records what the game asks; posts get playing ids counting up from 1, except the events named in
// `refused`, which answer 0.
class CRecordingSoundMgr final : public qv::ISoundMgr {
 public:
  struct Post {
    qv::CSoundEmitter* emitter = nullptr;  // null for a global post
    // Copied when the post is made, so it can be compared later without going through the emitter
    // pointer.
    uint32_t emitterId = 0;
    std::string event;
  };

  // 0 lets the game's sound start; the last test sets 1 to make it stay silent.
  int initResult = 0;
  std::string initLanguage;
  std::set<std::string> refused;
  std::vector<Post> posts;
  std::vector<qv::CSoundEmitter*> stoppedInstances;
  qv::Vec3 listenerPosition, listenerFront, listenerTop;
  uint32_t listenerCalls = 0;

  // Returns copies in the order of posting, but the emitter pointers in them are still the game's
  // own: use them only while CGameSound keeps that emitter.
  std::vector<Post> PostsOf(const std::string& event) const {
    std::vector<Post> found;
    std::copy_if(posts.begin(), posts.end(), std::back_inserter(found),
                 [&](const Post& p) { return p.event == event; });
    return found;
  }

  const char* GetClassName() const override { return "CRecordingSoundMgr"; }
  int Init(const char* languageFolder) override {
    initLanguage = languageFolder != nullptr ? languageFolder : "";
    return initResult;
  }
  bool Term() override { return true; }
  int RenderAudio() override { return 0; }
  void SetEnabled(bool) override {}
  bool IsEnabled() const override { return true; }
  bool StopObjectSounds(qv::CSoundInstance*) override { return true; }
  int StopAll(bool) override { return 0; }
  uint32_t PostGlobalEvent(const char* eventName) override { return Record(nullptr, eventName); }
  uint32_t PostEvent(qv::CSoundEmitter* emitter, const char* eventName) override {
    return Record(emitter, eventName);
  }
  uint32_t PostEventById(qv::CSoundEmitter*, uint32_t) override { return 0; }
  bool StopPlayingId(qv::CSoundInstance*, uint32_t, int32_t) override { return true; }
  bool StopEvent(qv::CSoundInstance*, uint32_t, int32_t) override { return true; }
  bool PauseEvent(qv::CSoundInstance*, uint32_t, int32_t) override { return true; }
  bool ResumeEvent(qv::CSoundInstance*, uint32_t, int32_t) override { return true; }
  bool SetStateById(const char*, uint32_t) override { return true; }
  bool SetState(const char*, const char*) override { return true; }
  bool GetState(const char*, uint32_t*) override { return false; }
  bool SetObjectSwitch(qv::CSoundEmitter*, const char*, const char*) override { return true; }
  bool SetObjectParameter(qv::CSoundEmitter*, const char*, float) override { return true; }
  bool SetGlobalParameter(const char*, float) override { return true; }
  bool SetListener(const qv::Vec3& position, const qv::Vec3& front, const qv::Vec3& top, uint32_t) override {
    listenerPosition = position;
    listenerFront = front;
    listenerTop = top;
    // Counted apart from the vectors, since a listener set to all zeros would look the same as one
    // never set.
    ++listenerCalls;
    return true;
  }
  bool GetListenerPosition(qv::Vec3*) override { return false; }
  bool GetListenerFront(qv::Vec3*) override { return false; }
  bool GetListenerTop(qv::Vec3*) override { return false; }
  bool SetListenerFocus(bool, const qv::Vec3&) override { return true; }
  bool GetListenerFocus(qv::Vec3*) override { return false; }
  bool IsListenerFocusEnabled() override { return false; }
  bool SetOrientationOverride(bool, const qv::Vec3&) override { return true; }
  // The first id handed out is 101, so no emitter has id 0, which a recorded global post carries.
  uint32_t NewEmitterId() override { return ++emitterIds_; }
  // Keeps the pointer so that tests can tell which emitters the game handed back, and in what
  // order.
  bool StopInstance(qv::CSoundEmitter* emitter) override {
    stoppedInstances.push_back(emitter);
    return true;
  }
  bool IsObjectPlaying(qv::CSoundEmitter*) override { return false; }
  float GetMaxRadius(uint32_t) override { return 0.0f; }
  bool UseBankSet(const qv::SoundBankSet&, bool) override { return true; }
  bool LoadBank(qv::SoundBankResource*) override { return false; }
  bool UnloadBank(qv::SoundBankResource*) override { return false; }
  int Update() override { return 0; }
  uint32_t GetSoundId(const char*) override { return 0; }
  uint32_t GetInstanceCount() override { return 0; }
  qv::CSoundInstance* GetInstance(uint32_t) override { return nullptr; }
  qv::CSoundInstance* FindInstanceByEmitter(uint32_t) override { return nullptr; }

 private:
  uint32_t Record(qv::CSoundEmitter* emitter, const char* eventName) {
    const std::string event = eventName != nullptr ? eventName : "";
    // The post is recorded before the refusal is looked up, so a refused event still appears in
    // the list. It uses up no playing id: after id 1, a refused post answers 0 and the next
    // accepted one gets 2.
    posts.push_back({emitter, emitter != nullptr ? emitter->soundEmitterId : 0, event});
    return refused.count(event) != 0 ? 0 : ++playingIds_;
  }

  uint32_t emitterIds_ = 100;
  uint32_t playingIds_ = 0;
};

// A request here never loads anything: the test sets the loaded flag itself and so picks the frame
// in which the game first sees the bank ready.
class CFakeBank final : public IGameSoundBank {
 public:
  bool Request() override {
    ++requests;
    return true;
  }
  bool IsLoaded() override { return loaded; }
  void Release() override { ++releases; }

  bool loaded = false;
  int requests = 0;
  int releases = 0;
};

// Stand-ins for engine objects: only their addresses are used.
qv::CEngineObject* Object(int n) { return reinterpret_cast<qv::CEngineObject*>(static_cast<uintptr_t>(0x1000 * n)); }

// Exact comparison is meant: the values are expected to pass from the test to the emitter or
// listener unchanged, without arithmetic that could round them.
bool SameVec(const qv::Vec3& a, const qv::Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Asks the emitter where it is now, not where it was when the event was posted, so a check made
// after the object moved sees the newer place.
qv::Vec3 TransformOf(qv::CSoundEmitter* emitter) {
  qv::Vec3 position;
  qv::Vec3 front;
  EXPECT_TRUE(emitter->GetSoundTransform(&position, &front));
  return position;
}

class GameSoundTest : public ::testing::Test {
 protected:
  void Start() {
    // The lookup reads the map at each call, so a test moves an object by changing its entry.
    // Erasing the entry makes the lookup answer false, as for an object the engine no longer
    // knows.
    sound.Start(&manager, &bank, [this](qv::CEngineObject* object, qv::Vec3* position) {
      auto found = positions.find(object);
      if (found == positions.end()) return false;
      *position = found->second;
      return true;
    });
  }
  // Starts and loads the bank; the first frame plays the ambience and the first pulse.
  void StartLoaded() {
    Start();
    bank.loaded = true;
    sound.Frame(player);
  }

  // Members are destroyed in reverse order, so the manager, the bank and the positions outlive the
  // sound object that was given them. Keep the sound object declared after them.
  CRecordingSoundMgr manager;
  CFakeBank bank;
  std::map<qv::CEngineObject*, qv::Vec3> positions;
  GameSoundPlayer player;
  CGameSound sound;
};

TEST_F(GameSoundTest, WaitsForTheBankThenPlaysAmbienceOnceAndTheSpawnsThatWaitedOneByOne) {
  Start();
  EXPECT_EQ(manager.initLanguage, "EnglishUS");
  EXPECT_EQ(bank.requests, 1);
  positions[Object(1)] = {10.0f, 0.0f, 5.0f};
  positions[Object(2)] = {-10.0f, 0.0f, 5.0f};
  sound.OnSampleObjectCreated(Object(1));
  sound.OnSampleObjectCreated(Object(2));
  // These frames run with the bank not loaded, so both spawns have to wait rather than be lost or
  // posted early.
  for (int i = 0; i < 3; ++i) sound.Frame(player);
  EXPECT_TRUE(manager.posts.empty()) << "nothing plays before the bank is loaded";

  bank.loaded = true;
  sound.Frame(player);
  ASSERT_EQ(manager.PostsOf("Play_Spawn").size(), 1u) << "the first waiting spawn plays at once";
  // The load frame counts as frame 0, so this loop runs frames 1 to kWaitingSpawnFrames - 1, in
  // which the second spawn must still wait. The single frame after it is number
  // kWaitingSpawnFrames and plays it.
  for (uint64_t i = 1; i < CGameSound::kWaitingSpawnFrames; ++i) sound.Frame(player);
  EXPECT_EQ(manager.PostsOf("Play_Spawn").size(), 1u);
  sound.Frame(player);
  const auto spawns = manager.PostsOf("Play_Spawn");
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_TRUE(SameVec(TransformOf(spawns[0].emitter), positions[Object(1)]));
  EXPECT_TRUE(SameVec(TransformOf(spawns[1].emitter), positions[Object(2)]));

  const auto ambience = manager.PostsOf("Play_Ambience");
  ASSERT_EQ(ambience.size(), 1u);
  // The ambience belongs to no place in the world, so it is posted globally.
  EXPECT_EQ(ambience[0].emitter, nullptr);
  EXPECT_EQ(sound.Counts().ambience, 1u);
  EXPECT_EQ(sound.Counts().spawn, 2u);
}

TEST_F(GameSoundTest, PostsLandOnTheirEmitters) {
  StartLoaded();
  const qv::CSoundEmitter* playerEmitter = sound.GetPlayerEmitter();
  ASSERT_NE(playerEmitter, nullptr);

  // An object comes, moves and goes: its spawn and removal play on its own emitter, which stays
  // where the object was last seen once the engine no longer knows it.
  positions[Object(1)] = {1.0f, 2.0f, 3.0f};
  sound.OnSampleObjectCreated(Object(1));
  // The object moves without a frame in between, so the removal itself has to fetch the new
  // position; otherwise the emitter would still be at x = 1 and not at 4.
  positions[Object(1)] = {4.0f, 2.0f, 3.0f};
  sound.OnSampleObjectRemoving(Object(1));
  // From here the lookup fails for this object, so the position checked below can only be the one
  // the emitter kept.
  positions.erase(Object(1));
  const auto spawns = manager.PostsOf("Play_Spawn");
  const auto removes = manager.PostsOf("Play_Remove");
  ASSERT_EQ(spawns.size(), 1u);
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0].emitter, spawns[0].emitter);
  EXPECT_NE(removes[0].emitterId, playerEmitter->soundEmitterId);
  EXPECT_TRUE(SameVec(TransformOf(removes[0].emitter), qv::Vec3{4.0f, 2.0f, 3.0f}));

  // A removal of an object never seen created plays where that object is.
  positions[Object(2)] = {-7.0f, 0.0f, 9.0f};
  sound.OnSampleObjectRemoving(Object(2));
  ASSERT_EQ(manager.PostsOf("Play_Remove").size(), 2u);
  EXPECT_TRUE(SameVec(TransformOf(manager.PostsOf("Play_Remove")[1].emitter), qv::Vec3{-7.0f, 0.0f, 9.0f}));

  // Two dashes in one frame, and the listener and the player's emitter follow the player.
  player.position = {30.0f, 0.0f, 40.0f};
  player.front = {1.0f, 0.0f, 0.0f};
  // The dash count is a running total, and each frame plays what was added since the last one.
  // Going from 0 to 2 gives two posts, and the later frames, still at 2, add none, which the final
  // count of 2 confirms.
  player.dashes = 2;
  sound.Frame(player);
  const auto dashes = manager.PostsOf("Play_Dash");
  ASSERT_EQ(dashes.size(), 2u);
  for (const auto& dash : dashes) EXPECT_EQ(dash.emitter, playerEmitter);
  EXPECT_TRUE(SameVec(TransformOf(dashes[0].emitter), player.position));
  EXPECT_TRUE(SameVec(manager.listenerPosition, player.position));
  EXPECT_TRUE(SameVec(manager.listenerFront, player.front));
  EXPECT_TRUE(SameVec(manager.listenerTop, qv::Vec3{0.0f, 1.0f, 0.0f}));

  // The pulse: on the load frame, then every kPulseFrames frames, on the player's emitter. Two
  // frames have run since the load frame; this runs up to the one before the third pulse.
  for (uint64_t frame = 2; frame < 2 * CGameSound::kPulseFrames; ++frame) sound.Frame(player);
  const auto pulses = manager.PostsOf("Play_Pulse");
  ASSERT_EQ(pulses.size(), 2u);
  for (const auto& pulse : pulses) EXPECT_EQ(pulse.emitter, playerEmitter);
  EXPECT_EQ(sound.Counts().dash, 2u);
  EXPECT_EQ(sound.Counts().pulse, 2u);
  EXPECT_EQ(sound.Counts().remove, 2u);
}

TEST_F(GameSoundTest, CountsBeatMarkersEndsAndOnlyPostsThatPlay) {
  // The refused spawn must reach the manager but stay out of the counts: one recorded post, yet
  // "spawn 0" in the report.
  manager.refused = {"Play_Spawn"};
  StartLoaded();
  // The object has no entry in the positions, and its spawn is posted all the same.
  sound.OnSampleObjectCreated(Object(1));
  player.dashes = 1;
  sound.Frame(player);
  const auto pulse = manager.PostsOf("Play_Pulse").at(0);
  // The test plays the sound engine's part by calling the emitter directly. Of the three markers
  // only the one named "beat" is counted; another name or an empty one is ignored.
  pulse.emitter->OnSoundMarker(1, 1, "beat");
  pulse.emitter->OnSoundMarker(1, 1, "other");
  pulse.emitter->OnSoundMarker(1, 1, "");
  pulse.emitter->OnSoundEnd(1, 1);
  manager.PostsOf("Play_Dash").at(0).emitter->OnSoundEnd(2, 2);

  EXPECT_EQ(manager.PostsOf("Play_Spawn").size(), 1u);
  // The total of 3 is the ambience, one dash and the load frame's pulse. The two ends come from
  // different events, the pulse and the dash, and go into one sum.
  EXPECT_EQ(sound.ReportLine(),
            "Game: sound events played 3 (ambience 1, spawn 0, remove 0, dash 1, pulse 1), beat markers 1, "
            "ends 2");
}

TEST_F(GameSoundTest, RemovedObjectsEmitterGoesOnceItsEventsEnd) {
  StartLoaded();
  positions[Object(1)] = {1.0f, 0.0f, 1.0f};
  positions[Object(2)] = {2.0f, 0.0f, 2.0f};
  sound.OnSampleObjectCreated(Object(1));
  sound.OnSampleObjectCreated(Object(2));
  // The removal plays on the emitter that already played the spawn, so each of the two emitters
  // now has two events to wait for.
  sound.OnSampleObjectRemoving(Object(1));
  sound.OnSampleObjectRemoving(Object(2));
  const size_t withBoth = sound.GetEmitterCount();
  sound.Frame(player);
  EXPECT_EQ(sound.GetEmitterCount(), withBoth) << "their spawn and removal still play";

  // Object 1's two events end: its emitter is handed back and dropped at the next frame.
  qv::CSoundEmitter* first = manager.PostsOf("Play_Remove").at(0).emitter;
  // One end for each of the two posts; the emitter may go only when both have arrived.
  first->OnSoundEnd(1, 1);
  first->OnSoundEnd(1, 2);
  sound.Frame(player);
  EXPECT_EQ(sound.GetEmitterCount(), withBoth - 1);
  ASSERT_EQ(manager.stoppedInstances.size(), 1u);
  // Only the address is compared, since the emitter has already left the game's list and must not
  // be used through this pointer any more.
  EXPECT_EQ(manager.stoppedInstances[0], first);

  // Object 2's end never comes: its emitter goes after kRetireFrames all the same.
  for (uint64_t i = 0; i < CGameSound::kRetireFrames; ++i) sound.Frame(player);
  EXPECT_EQ(sound.GetEmitterCount(), withBoth - 2);
}

TEST_F(GameSoundTest, StopEndsTheAmbienceHandsEmittersBackAndReleasesTheBank) {
  StartLoaded();
  // The object is still there when the game stops, so Stop has to hand back a live object's
  // emitter along with the player's.
  sound.OnSampleObjectCreated(Object(1));
  sound.Stop();
  // Being the last post shows that nothing else is played once the ambience has been told to stop.
  EXPECT_EQ(manager.posts.back().event, "Stop_Ambience");
  EXPECT_EQ(manager.posts.back().emitter, nullptr);
  EXPECT_EQ(manager.stoppedInstances.size(), 2u);  // the object's and the player's
  EXPECT_EQ(bank.releases, 1);
  EXPECT_EQ(sound.GetEmitterCount(), 0u);
  sound.Stop();
  EXPECT_EQ(bank.releases, 1) << "a second stop does nothing";
}

TEST_F(GameSoundTest, ManagerThatDoesNotStartLeavesTheGameSilent) {
  struct Case {
    const char* name;
    bool haveManager;
    int initResult;
    const char* logged;
  };
  const Case cases[] = {
      {"no manager", false, 0, "Game: no sound manager; the game plays silent\n"},
      {"Init fails", true, 1, "Game: the sound manager did not start (Init answered 1); the game plays silent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingSoundMgr failing;
    failing.initResult = c.initResult;
    CFakeBank silentBank;
    // The bank is ready from the start, so silence here can only come from the manager and not
    // from waiting for the bank.
    silentBank.loaded = true;
    CGameSound silent;
    // The capture has to exist before Start, which writes the line looked for below.
    qv::CConsoleOutputCapture capture;
    // No position lookup is given either, so the silent path must get through creation, frames and
    // removal without one.
    silent.Start(c.haveManager ? &failing : nullptr, &silentBank, nullptr);
    std::vector<std::string> lines;
    for (const auto& line : capture.Take()) lines.push_back(line.text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end());

    GameSoundPlayer moving;
    silent.OnSampleObjectCreated(Object(1));
    // Long enough for three pulses, with the dash total rising every 10 frames, so a game that was
    // not silent would have plenty to post.
    for (uint32_t i = 0; i < 3 * CGameSound::kPulseFrames; ++i) {
      moving.dashes = i / 10;
      silent.Frame(moving);
    }
    silent.OnSampleObjectRemoving(Object(1));
    silent.Stop();
    EXPECT_TRUE(silent.IsSilent());
    // Stop is covered too: even the event that ends the ambience must not reach a manager that did
    // not start.
    EXPECT_TRUE(failing.posts.empty());
    EXPECT_EQ(failing.listenerCalls, 0u);
    // The bank is not even requested, so a silent game loads no sound data.
    EXPECT_EQ(silentBank.requests, 0);
    EXPECT_EQ(silent.Counts().Played(), 0u);
  }
}

}  // namespace
}  // namespace game
