// The back-end over the real kit on the loopback device, driven through the sound manager the way
// the game drives it: events heard at their pitch and place, notifications on the main thread,
// streamed media from the packages, emitter placement, languages, start and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/files/FileMgr.h"
#include "engine/sound/backend/SoundKitBackend.h"
#include "engine/sound/manager/SoundMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/kits/audio/AudioTestSupport.h"
#include "tools/sound/bank/BankDescription.h"
#include "tools/sound/package/SoundPackageWriter.h"

namespace qv {
namespace {

// Every test builds its input in memory, as sine tones and a small bank, runs the back-end, and
// checks numbers measured from the rendered samples or read back from the kit. Sound tests write
// any packages first, then call Start, post an event and call UpdateUntil, which pumps the manager
// until the emitter has its notifications. Meanwhile the kit's sink appends interleaved stereo to
// one buffer under a lock, and Heard cuts the audible part out of it. Placement tests skip the
// manager and call the back-end directly. TearDown stops both before the buffer goes away.
constexpr int kRate = 48000;

// The frame count is the length times the rate, so 0.25 seconds gives 12000 frames.
std::vector<uint8_t> Tone(double hz, double seconds) {
  qvtools::SToneParams tone;
  tone.frequency = hz;
  tone.frames = static_cast<uint64_t>(seconds * kRate);
  tone.rate = kRate;
  return audiotest::ToneBytes(tone);
}

// An emitter that records what reaches it and on which thread.
class RecordingEmitter final : public CSoundEmitter {
 public:
  RecordingEmitter(uint32_t id, Vec3 where) : position(where) { soundEmitterId = id; }
  bool GetSoundTransform(Vec3* p, Vec3* front) override {
    *p = position;
    // Only z is written, so the caller's x and y stay as passed in; the tests that use this
    // emitter depend on its position, not on where it faces.
    front->z = 1.0f;
    return true;
  }
  void GetSoundName(bool* flag, const char** name) override {
    *flag = true;
    *name = "recording emitter";
  }
  void OnSoundMarker(uint32_t, uint32_t playingId, const char* label) override {
    // The text carries the playing id, so a test can match a notification to the post that caused
    // it, for example "marker 7 hit".
    received.push_back("marker " + std::to_string(playingId) + " " + label);
    threads.push_back(std::this_thread::get_id());
  }
  void OnSoundEnd(uint32_t, uint32_t playingId) override {
    received.push_back("end " + std::to_string(playingId));
    threads.push_back(std::this_thread::get_id());
  }
  Vec3 position;
  // These two vectors have no lock. They rely on notifications arriving inside the manager's
  // Update on the test's own thread, which the first test checks through the recorded thread ids.
  std::vector<std::string> received;
  std::vector<std::thread::id> threads;
};

// Fixture that owns the whole chain: file manager, back-end, sound manager, bank bytes and
// captured output. SetUp only prepares settings and the bank; nothing runs until a test calls
// Start or Init, so a test can still add packages or replace the settings first.
class SoundKitBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    // The loopback device needs no sound server; without this OpenAL probes one.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The last argument 0 keeps a value already set in the environment, so a developer can still
    // choose another driver.
    folder_.MakeFolder("game/sound");
    ASSERT_NE(files_.Mount(folder_.Engine("game").c_str()), nullptr);
    audiokit::SKitSettings settings;
    settings.output = audiokit::SKitSettings::EOutputKind::Loopback;
    settings.loopbackRate = kRate;
    // The sink runs on the update thread while tests read the same buffer, hence the lock. One
    // frame is two samples, left then right, so the buffer length stays even.
    settings.loopbackSink = [this](const int16_t* samples, size_t frames) {
      std::lock_guard guard(outLock_);
      out_.insert(out_.end(), samples, samples + frames * 2);
    };
    // The source hands out a copy of the settings, so a test that starts the back-end several
    // times gets the same loopback output each time.
    backend_.SetKitSettingsSource([settings] { return settings; });
    bank_ = BuildBank();
  }

  // The back-end too: a test that started it itself and stopped at a failed assertion would
  // leave its update thread writing into the output after the fixture is gone.
  void TearDown() override {
    manager_.Term();
    backend_.Term();
  }

  // Beep has a marker at frame 6000 of 12000, so it reports a marker halfway and then its end. Low
  // has no marker and reports only its end. Drone is declared as a stream with no file behind it,
  // so its sound must come from a package or a loose file that the test writes.
  std::vector<uint8_t> BuildBank() {
    const std::map<std::string, std::vector<uint8_t>> files = {{"beep.ogg", Tone(1000, 0.25)},
                                                               {"low.ogg", Tone(500, 0.6)}};
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns the bytes.
    EXPECT_TRUE(tools::BuildSoundBank(
        "bank Test\n"
        "media Beep beep.ogg\n"
        "marker Beep 6000 hit\n"
        "media Low low.ogg\n"
        "stream Drone\n"
        "event Play_Beep 1000\n  play Beep\n"
        "event Play_Low 1000\n  play Low\n"
        "event Play_Drone 1000\n  play Drone\n",
        [&](const std::string& path, std::vector<uint8_t>& out, std::string& why) {
          const auto it = files.find(path);
          // The comma expression stores the reason and then returns false, so an unknown file name
          // shows up in the failure message.
          if (it == files.end()) return why = "no " + path, false;
          out = it->second;
          return true;
        },
        bytes, error))
        << error;
    return bytes;
  }

  // The manager on the back-end, with the test bank loaded.
  void Start(const char* language = "EnglishUS") {
    // The order matters: the manager needs its back-end before Init, and the bank is loaded once
    // Init has started the kit. A failed ASSERT here leaves only this helper, and the test body
    // carries on.
    manager_.SetBackend(&backend_);
    ASSERT_EQ(manager_.Init(language), 0);
    uint32_t bankId = 0;
    ASSERT_TRUE(backend_.LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), &bankId));
  }

  // Updates the manager (as the client frame does) until the emitter has heard `count` things.
  void UpdateUntil(const RecordingEmitter& emitter, size_t count) {
    // The deadline turns a lost notification into a failed test after ten seconds instead of a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (emitter.received.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Notifications reach the emitter from this call, so sleeping alone would wait in vain. One
      // update may deliver several, and the emitter can then hold more than the count asked for.
      manager_.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_GE(emitter.received.size(), count) << "the kit's notifications did not arrive";
  }

  // What the output rendered from the first audible frame on, one channel.
  std::vector<int16_t> Heard(int channel, double seconds) {
    std::lock_guard guard(outLock_);
    // The output may begin with silence rendered before the event started, so measuring from its
    // start would lower the level and spoil the pitch. A sample of 200 or more on either channel
    // counts as audible.
    size_t first = 0;
    while (first < out_.size() && std::abs(out_[first]) < 200) ++first;
    // Steps back to the start of the frame: if sample 1001, a right one, is the first loud one,
    // the cut is at 1000. Without this the two channels would be swapped.
    first -= first % 2;
    std::vector<int16_t> part(out_.begin() + static_cast<std::ptrdiff_t>(first), out_.end());
    auto samples = audiotest::Channel(part, 2, channel);
    // Asking for 0.2 seconds gives at most 9600 samples. Shorter output gives what there is, and
    // pure silence gives an empty result.
    samples.resize(std::min(samples.size(), static_cast<size_t>(seconds * kRate)));
    return samples;
  }

  // Needed before a second sound in the same test, because Heard would otherwise find the earlier
  // one first.
  void ClearOutput() {
    std::lock_guard guard(outLock_);
    out_.clear();
  }

  test::TempTestFolder folder_;
  CFileMgr files_;
  // Takes a reference to the file manager, so it is declared after it and destroyed before it.
  CSoundBackend backend_{files_};
  CSoundMgr manager_;
  std::vector<uint8_t> bank_;
  std::mutex outLock_;
  // The output and its lock are declared last and so destroyed first, before the back-end. The
  // update thread must therefore have stopped by the end of TearDown.
  std::vector<int16_t> out_;
};

TEST_F(SoundKitBackendTest, APostedEventSoundsAtItsPitchAndItsMarkerAndEndReachTheEmitterOnTheMainThread) {
  Start();
  EXPECT_TRUE(backend_.IsUpdateThreadRunning());
  RecordingEmitter emitter(manager_.NewEmitterId(), {0, 0, 100});
  const uint32_t playing = manager_.PostEvent(&emitter, "Play_Beep");
  ASSERT_NE(playing, 0u);
  // Waits for two things, the marker and the end, so the whole tone has been rendered before the
  // output is measured.
  UpdateUntil(emitter, 2);

  const std::vector<std::string> expected = {"marker " + std::to_string(playing) + " hit",
                                             "end " + std::to_string(playing)};
  EXPECT_EQ(emitter.received, expected);
  for (const auto& thread : emitter.threads) EXPECT_EQ(thread, std::this_thread::get_id());
  // 0.2 seconds stays inside the 0.25 second tone. At 1000 Hz that is about 200 cycles, so a cycle
  // miscounted at the edge shifts the result by about 5 Hz, well within the 25 allowed.
  const auto heard = Heard(0, 0.2);
  EXPECT_GT(audiotest::Rms(heard), 1000.0);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(heard, kRate), 1000.0, 25.0);
  EXPECT_GT(backend_.PeakLevel(), 1000);
}

TEST_F(SoundKitBackendTest, AnEmitterToTheListenersLeftIsLouderOnTheLeft) {
  Start();
  // The engine's axes: x right, y up, z forward.
  manager_.SetListener({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0);
  for (const float side : {-200.0f, 200.0f}) {
    ClearOutput();
    RecordingEmitter emitter(manager_.NewEmitterId(), {side, 0, 0});
    ASSERT_NE(manager_.PostEvent(&emitter, "Play_Low"), 0u);
    // Low has no marker, so the first notification is its end and the 0.4 second window below is
    // complete.
    UpdateUntil(emitter, 1);
    const double left = audiotest::Rms(Heard(0, 0.4));
    const double right = audiotest::Rms(Heard(1, 0.4));
    if (side < 0) {
      // The factor of two asks for a clear difference between the sides, not just rounding or a
      // slight imbalance. Running both sides also catches swapped channels.
      EXPECT_GT(left, 2.0 * right) << "an emitter at x " << side;
    } else {
      EXPECT_GT(right, 2.0 * left) << "an emitter at x " << side;
    }
  }
}

// The two packages hold the same id at pitches an octave apart, so the measured frequency tells
// which one was read.
TEST_F(SoundKitBackendTest, StreamedMediaComeFromTheNewestPackageThatHasThem) {
  // "Streaming" holds the drone at 440 Hz; "EnglishUS", loaded after it, holds it at 880 Hz and
  // so is searched first.
  const uint32_t drone = audiokit::NameToId("Drone");
  const auto low = Tone(440, 0.4);
  const auto high = Tone(880, 0.4);
  tools::SoundPackageWriter streaming;
  streaming.AddStreamedFile(drone, 0, low);
  tools::SoundPackageWriter english;
  english.AddStreamedFile(drone, 0, high);
  for (auto& [name, writer] : {std::pair<const char*, tools::SoundPackageWriter*>{"Streaming", &streaming},
                               {"EnglishUS", &english}}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer->Build(bytes)) << writer->Error();
    // Written before Start, because the packages are loaded as part of the start.
    folder_.WriteFile(std::string("game/sound/") + name + ".pck", std::string(bytes.begin(), bytes.end()));
  }
  Start();
  EXPECT_EQ(backend_.FileIO().PackageCount(), 2u);

  RecordingEmitter emitter(manager_.NewEmitterId(), {0, 0, 100});
  ASSERT_NE(manager_.PostEvent(&emitter, "Play_Drone"), 0u);
  UpdateUntil(emitter, 1);
  const auto heard = Heard(0, 0.3);
  EXPECT_GT(audiotest::Rms(heard), 1000.0);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(heard, kRate), 880.0, 25.0);
}

TEST_F(SoundKitBackendTest, AStreamedMediaWithoutAPackageIsALooseFileOfTheSoundFolder) {
  const auto tone = Tone(660, 0.3);
  // A loose file is named after the decimal media id with the extension wem, in the sound folder
  // itself.
  folder_.WriteFile("game/sound/" + std::to_string(audiokit::NameToId("Drone")) + ".wem",
                    std::string(tone.begin(), tone.end()));
  Start();
  RecordingEmitter emitter(manager_.NewEmitterId(), {0, 0, 100});
  ASSERT_NE(manager_.PostEvent(&emitter, "Play_Drone"), 0u);
  UpdateUntil(emitter, 1);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(Heard(0, 0.2), kRate), 660.0, 25.0);
}

TEST_F(SoundKitBackendTest, APackageWhoseEntryRunsPastItsEndIsSkippedForTheLooseFile) {
  const uint32_t drone = audiokit::NameToId("Drone");
  tools::SoundPackageWriter writer;
  writer.AddStreamedFile(drone, 0, Tone(440, 0.4));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
  bytes.resize(bytes.size() - 100);  // the drone's entry now ends past the file
  folder_.WriteFile("game/sound/Streaming.pck", std::string(bytes.begin(), bytes.end()));
  const auto loose = Tone(660, 0.3);
  folder_.WriteFile("game/sound/" + std::to_string(drone) + ".wem", std::string(loose.begin(), loose.end()));
  Start();
  // One bad entry rejects the package as a whole. The pitch below then confirms the source: 660 Hz
  // is the loose file, 440 Hz would be the cut package.
  EXPECT_EQ(backend_.FileIO().PackageCount(), 0u);
  RecordingEmitter emitter(manager_.NewEmitterId(), {0, 0, 100});
  ASSERT_NE(manager_.PostEvent(&emitter, "Play_Drone"), 0u);
  UpdateUntil(emitter, 1);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(Heard(0, 0.2), kRate), 660.0, 25.0);
}

// The cases run in order on one running back-end, and each starts from the state the previous one
// left. That is why several rows expect the kit's language from an earlier row.
TEST_F(SoundKitBackendTest, TheLanguageFolderSetsTheKitsLanguageAndPackagesLoadOnce) {
  tools::SoundPackageWriter writer;
  writer.AddStreamedFile(1, 0, Tone(440, 0.1));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes));
  folder_.WriteFile("game/sound/German.pck", std::string(bytes.begin(), bytes.end()));
  Start("German");
  EXPECT_EQ(backend_.Kit().GetLanguage(), "German");
  EXPECT_EQ(backend_.FileIO().LanguageFolder(), "German");
  EXPECT_EQ(backend_.FileIO().PackageCount(), 1u);

  // Kept in a named string because the table stores only a pointer to its characters.
  const std::string tooLong(300, 'x');
  const struct {
    const char* folder;
    bool accepted;
    const char* kitLanguage;
    const char* looseFolder;
  } cases[] = {
      {"FrenchFrance", true, "French(France)", "FrenchFrance"},
      {"SpanishSpain", true, "Spanish(Spain)", "SpanishSpain"},
      // Not one of the five: the kit keeps its language, the loose files take the folder.
      {"Klingon", true, "Spanish(Spain)", "Klingon"},
      {"englishus", true, "Spanish(Spain)", "englishus"},
      // A folder that does not fit, or would leave the sound folder, changes nothing.
      {tooLong.c_str(), false, "Spanish(Spain)", "englishus"},
      {"..", false, "Spanish(Spain)", "englishus"},
      {"EnglishUS", true, "English(US)", "EnglishUS"},
  };
  for (const auto& c : cases) {
    // The return value tells whether the folder was taken, not whether the kit knows the language:
    // Klingon is accepted although the kit stays on Spanish(Spain). The kit's names match by exact
    // case, so englishus also changes only the folder.
    EXPECT_EQ(backend_.SetLanguage(c.folder), c.accepted) << c.folder;
    EXPECT_EQ(backend_.Kit().GetLanguage(), c.kitLanguage) << c.folder;
    EXPECT_EQ(backend_.FileIO().LanguageFolder(), c.looseFolder) << c.folder;
  }
  EXPECT_EQ(backend_.FileIO().PackageCount(), 1u) << "packages load once per start";
}

TEST_F(SoundKitBackendTest, EachStartStreamsAgainWhileTheLanguageChangesUnderTheTick) {
  tools::SoundPackageWriter writer;
  writer.AddStreamedFile(audiokit::NameToId("Drone"), 0, Tone(440, 0.5));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writer.Build(bytes)) << writer.Error();
  folder_.WriteFile("game/sound/Streaming.pck", std::string(bytes.begin(), bytes.end()));
  // Three rounds show that Term leaves nothing that blocks a new start. The bank has to be loaded
  // again each time, which Start does.
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    ClearOutput();
    Start();
    EXPECT_EQ(backend_.FileIO().PackageCount(), 1u) << "each start loads the packages again";
    RecordingEmitter emitter(manager_.NewEmitterId(), {0, 0, 100});
    const uint32_t playing = manager_.PostEvent(&emitter, "Play_Drone");
    ASSERT_NE(playing, 0u);
    // The tick reads the drone from its package while the main thread changes the language.
    for (int change = 0; change < 20 && emitter.received.empty(); ++change) {
      ASSERT_TRUE(backend_.SetLanguage(change % 2 ? "German" : "EnglishUS"));
      manager_.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    UpdateUntil(emitter, 1);
    // Exactly one entry is expected: a stream broken by a language change could end twice or
    // report something else.
    EXPECT_EQ(emitter.received, std::vector<std::string>{"end " + std::to_string(playing)});
    EXPECT_NEAR(audiotest::ZeroCrossingHz(Heard(0, 0.3), kRate), 440.0, 25.0);
    EXPECT_EQ(backend_.FileIO().PackageCount(), 1u) << "packages load once per start";
    manager_.Term();
    EXPECT_FALSE(backend_.IsUpdateThreadRunning());
    // Term drops the packages too, so the count of 1 at the top of the next round proves a fresh
    // load and not a leftover.
    EXPECT_EQ(backend_.FileIO().PackageCount(), 0u);
  }
}

// Works on the back-end without the manager, so the test picks its own emitter id and registers it
// itself. With the listener at the origin, the expected distance is simply the length of the
// placed position.
TEST_F(SoundKitBackendTest, EmitterPlacementFollowsTheFocusAndTheOrientationOverride) {
  ASSERT_TRUE(backend_.Init());
  constexpr uint32_t kEmitter = 70;
  ASSERT_TRUE(backend_.RegisterEmitter(kEmitter, "placed"));
  const Vec3 listener{0, 0, 0};
  ASSERT_TRUE(backend_.SetListener(listener, {0, 0, 1}, {0, 1, 0}, 0));

  const struct {
    const char* what;
    bool focus;
    Vec3 focusPoint;
    bool override;
    Vec3 overrideFront;
    Vec3 position, front;
    Vec3 placed, facing;
  } cases[] = {
      {"no focus", false, {}, false, {}, {1000, 0, 0}, {0, 0, 1}, {1000, 0, 0}, {0, 0, 1}},
      {"focus pulls in", true, {1300, 0, 0}, false, {}, {1000, 0, 0}, {0, 0, 1}, {300, 0, 0}, {0, 0, 1}},
      {"focus pushes out", true, {0, 0, 9000}, false, {}, {0, 40, 100}, {1, 0, 0}, {0, 0, 250}, {1, 0, 0}},
      {"override", false, {}, true, {1, 0, 0}, {0, 0, 500}, {0, 0, 1}, {0, 0, 500}, {1, 0, 0}},
      {"focus and override", true, {1300, 0, 0}, true, {0, 0, -1}, {1000, 0, 0}, {0, 0, 1}, {300, 0, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    // Focus and override are set before the position, because the placement read below is the one
    // made by the SetEmitterPosition call. Both are set in each case, so nothing carries over from
    // the case before.
    backend_.SetFocus(c.focus, c.focusPoint);
    backend_.SetOrientationOverride(c.override, c.overrideFront);
    Vec3 position = c.position;
    const Vec3 front = c.front;
    ASSERT_TRUE(backend_.SetEmitterPosition(kEmitter, position, front));
    // Placement may move the emitter for the kit, for example from 1000 to 300, but the caller's
    // own position must stay where it was.
    EXPECT_EQ(position, c.position) << c.what << ": the caller's vector changed";

    audiokit::SVec3 kitPosition, kitFront;
    ASSERT_TRUE(backend_.Kit().GetPosition(kEmitter, kitPosition, kitFront));
    // The kit's z points backward.
    EXPECT_NEAR(kitPosition.x, c.placed.x, 1e-3f) << c.what;
    EXPECT_NEAR(kitPosition.y, c.placed.y, 1e-3f) << c.what;
    EXPECT_NEAR(-kitPosition.z, c.placed.z, 1e-3f) << c.what;
    EXPECT_NEAR(kitFront.x, c.facing.x, 1e-6f) << c.what;
    EXPECT_NEAR(-kitFront.z, c.facing.z, 1e-6f) << c.what;

    // Starts at a value no distance can have, so a parameter that was not written cannot pass. The
    // parameter must follow the placed position: 300 for the emitter pulled in from 1000.
    float distance = -1.0f;
    ASSERT_TRUE(backend_.Kit().GetGameParameter(audiokit::NameToId("gp_distance"), kEmitter, distance));
    EXPECT_NEAR(distance, std::sqrt(c.placed.LengthSquared()), 1e-2f) << c.what;
  }
  backend_.Term();
}

// After each refusal the distance must still be measured from the origin. Had the listener at x 50
// been taken, the unfocused distance would be about 304.1 instead of 300, far outside the
// tolerance.
TEST_F(SoundKitBackendTest, AListenerTheKitRefusesLeavesDistancesToTheOneItHas) {
  ASSERT_TRUE(backend_.Init());
  constexpr uint32_t kEmitter = 71;
  ASSERT_TRUE(backend_.RegisterEmitter(kEmitter, "measured"));
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const struct {
    const char* what;
    Vec3 position, front;
    uint32_t index;
  } refused[] = {
      {"position not a number", {nan, 0, 0}, {0, 0, 1}, 0},
      {"infinite position", {0, inf, 0}, {0, 0, 1}, 0},
      {"front not a number", {50, 0, 0}, {0, nan, 1}, 0},
      {"a listener the kit does not have", {50, 0, 0}, {0, 0, 1}, 1},
  };
  for (const auto& c : refused) {
    // Puts a known good listener back before each case, so a failure in one cannot affect the
    // next.
    ASSERT_TRUE(backend_.SetListener({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0));
    EXPECT_FALSE(backend_.SetListener(c.position, c.front, {0, 1, 0}, c.index)) << c.what;
    for (const bool focus : {false, true}) {
      // The focus point is 100 beyond the emitter, so its reach is 100, but an emitter with focus
      // on is kept at least 250 away. Hence 250 with focus and 300 without.
      backend_.SetFocus(focus, {0, 0, 400});
      ASSERT_TRUE(backend_.SetEmitterPosition(kEmitter, {0, 0, 300}, {0, 0, 1}));
      float distance = -1.0f;
      ASSERT_TRUE(backend_.Kit().GetGameParameter(audiokit::NameToId("gp_distance"), kEmitter, distance)) << c.what;
      EXPECT_NEAR(distance, focus ? 250.0f : 300.0f, 1e-2f) << c.what << (focus ? ", focus on" : "");
    }
  }
  backend_.Term();
}

TEST_F(SoundKitBackendTest, NonFinitePlacementInputIsRefusedAndThePreviousPlacementHolds) {
  ASSERT_TRUE(backend_.Init());
  constexpr uint32_t kEmitter = 72;
  ASSERT_TRUE(backend_.RegisterEmitter(kEmitter, "steady"));
  ASSERT_TRUE(backend_.SetListener({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0));
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // Reads the placement back in the engine's axes by turning z around. The ASSERTs leave only this
  // lambda, so the outputs may stay unset after a failure.
  const auto placedNow = [&](Vec3& position, Vec3& front, float& distance) {
    audiokit::SVec3 p, f;
    ASSERT_TRUE(backend_.Kit().GetPosition(kEmitter, p, f));
    position = {p.x, p.y, -p.z};
    front = {f.x, f.y, -f.z};
    ASSERT_TRUE(backend_.Kit().GetGameParameter(audiokit::NameToId("gp_distance"), kEmitter, distance));
  };
  // A good state first: focus pulls the emitter at 1000 in to 300, the override faces it +x.
  ASSERT_TRUE(backend_.SetFocus(true, {1300, 0, 0}));
  ASSERT_TRUE(backend_.SetOrientationOverride(true, {1, 0, 0}));
  ASSERT_TRUE(backend_.SetEmitterPosition(kEmitter, {1000, 0, 0}, {0, 0, 1}));

  // A refused call must not switch focus off or overwrite the stored point. The position set after
  // these calls shows that the old values are still in use.
  EXPECT_FALSE(backend_.SetFocus(true, {nan, 0, 0}));
  EXPECT_FALSE(backend_.SetFocus(true, {0, 0, -inf}));
  EXPECT_FALSE(backend_.SetOrientationOverride(true, {0, nan, 1}));
  EXPECT_TRUE(backend_.IsFocusEnabled());
  EXPECT_FALSE(backend_.SetEmitterPosition(kEmitter, {inf, 0, 0}, {0, 0, 1}));
  Vec3 position, front;
  float distance = 0;
  placedNow(position, front, distance);
  EXPECT_NEAR(position.x, 300.0f, 1e-3f) << "a refused position moves nothing";
  EXPECT_NEAR(distance, 300.0f, 1e-2f);

  // The focus and override kept from before still place a new position.
  ASSERT_TRUE(backend_.SetEmitterPosition(kEmitter, {1000, 0, 100}, {0, 0, 1}));
  // The emitter is now about 316.2 from the focus point and 1005.0 from the listener. It keeps its
  // direction and is pulled in to 316.2, which puts x at about 314.7.
  placedNow(position, front, distance);
  const float reach = std::sqrt(300.0f * 300.0f + 100.0f * 100.0f);  // from the focus point
  EXPECT_NEAR(distance, reach, 1e-2f);
  EXPECT_NEAR(position.x, 1000.0f * reach / std::sqrt(1000.0f * 1000.0f + 100.0f * 100.0f), 1e-2f);
  // The front passed in was +z, so facing +x shows that the earlier override survived the refused
  // one.
  EXPECT_NEAR(front.x, 1.0f, 1e-6f);
  backend_.Term();
}

TEST_F(SoundKitBackendTest, AFailedStartUndoesItselfAndTermNeverWaitsForAThreadThatDidNotStart) {
  // A stop before any start returns at once.
  backend_.Term();
  audiokit::SKitSettings unusable;
  unusable.output = audiokit::SKitSettings::EOutputKind::Loopback;
  // A negative rate makes the kit refuse to start, which exercises the path where Init has to undo
  // its own work.
  unusable.loopbackRate = -5;
  backend_.SetKitSettingsSource([unusable] { return unusable; });
  EXPECT_FALSE(backend_.Init());
  EXPECT_FALSE(backend_.IsUpdateThreadRunning());
  EXPECT_FALSE(backend_.Kit().IsInitialised());
  backend_.Term();

  // The manager reports the failure, and a later start with good settings works.
  manager_.SetBackend(&backend_);
  // The manager returns 1 for a back-end that did not start and 0 for success.
  EXPECT_EQ(manager_.Init("EnglishUS"), 1);
  audiokit::SKitSettings loopback;
  loopback.output = audiokit::SKitSettings::EOutputKind::Loopback;
  // The new source takes effect at the next Init, on the same back-end object that failed before.
  // It has no sink, so this start also shows that loopback runs without one.
  backend_.SetKitSettingsSource([loopback] { return loopback; });
  ASSERT_EQ(manager_.Init("EnglishUS"), 0);
  EXPECT_TRUE(backend_.IsUpdateThreadRunning());
  manager_.Term();
  EXPECT_FALSE(backend_.IsUpdateThreadRunning());
  EXPECT_FALSE(backend_.Kit().IsInitialised());
}

TEST_F(SoundKitBackendTest, StoppingWithEventsInFlightLeavesNothingBehind) {
  Start();
  // Each emitter is allocated on its own, so the pointer given to the manager stays valid while
  // the vector grows.
  std::vector<std::unique_ptr<RecordingEmitter>> emitters;
  for (int i = 0; i < 40; ++i) {
    emitters.push_back(std::make_unique<RecordingEmitter>(manager_.NewEmitterId(), Vec3{float(i), 0, 50}));
    manager_.PostEvent(emitters.back().get(), i % 2 ? "Play_Beep" : "Play_Low");
  }
  // Long enough for playback to get going, yet shorter than the 0.125 seconds to the beep's marker
  // and the 0.6 seconds of the low tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  manager_.Update();
  manager_.Term();  // callbacks may be on their way: the manager frees what never arrived
  EXPECT_FALSE(backend_.IsUpdateThreadRunning());
  // The emitters go only after Term, since until then the manager may still deliver a notification
  // to one of them.
  emitters.clear();
}

}  // namespace
}  // namespace qv
