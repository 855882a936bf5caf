// The sample game's sounds inside sample.Arch04: the package "Streaming" loads where the sound file
// I/O looks for it, holds the bank and the streamed media under the ids the bank uses, the bank's
// events are there by their names, and every tone decodes to the frequency, rate, channels and
// length that game/sound/tones.txt gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/sound/fileio/SoundFileIO.h"
#include "kits/audio/bank/Bank.h"
#include "kits/audio/media/Media.h"

namespace qv {
namespace {

// Checks the sound content end to end: the archive is mounted, the package is loaded through the
// sound file I/O, and the bank is read out of that package before each test. The tests then
// compare the bank's events, media and markers with expected values, and the decoded audio with
// the tone list. Events and media are looked up by the id the kit makes from a name. SetUp's order
// matters, since its later steps use what the earlier ones loaded.
struct Tone {
  std::string name;
  double frequency = 0;
  double seconds = 0;
  int rate = 0;
  int channels = 0;
};

// The tone list the build made the media from ("NAME FREQUENCY SECONDS RATE CHANNELS" lines).
std::vector<Tone> ReadTones() {
  std::vector<Tone> tones;
  std::ifstream in(QV_SAMPLE_TONES);
  std::string line;
  while (std::getline(in, line)) {
    // Text after '#' is cut first, so a comment line or a blank line has no words left, fails the
    // extraction and adds no tone. A file that cannot be opened gives an empty list.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    Tone tone;
    if (words >> tone.name >> tone.frequency >> tone.seconds >> tone.rate >> tone.channels) tones.push_back(tone);
  }
  return tones;
}

constexpr SoundFileRequest kStreamedMedia{kSoundCompanyOwn, 4, false};
constexpr SoundFileRequest kBankRequest{kSoundCompanyOwn, kSoundBankCodec, false};

uint32_t KitNameToId(std::string_view name) { return audiokit::NameToId(name); }

std::string EnginePath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Rising crossings of the first channel with hysteresis, over the media's length.
double MeasuredFrequency(const std::vector<int16_t>& pcm, int channels, int rate) {
  // A rise counts only after the signal fell below -2000 and then passed 2000, so small ripples
  // around zero add nothing, and a tone quieter than that measures 0. The first rise is missed
  // when the tone starts at zero: a 440 Hz sine of one second then gives 439 crossings, which the
  // caller's tolerance must cover.
  constexpr int kThreshold = 2000;
  int crossings = 0;
  bool low = false;
  for (size_t i = 0; i < pcm.size(); i += static_cast<size_t>(channels)) {
    if (pcm[i] < -kThreshold) low = true;
    if (low && pcm[i] > kThreshold) {
      ++crossings;
      low = false;
    }
  }
  // Samples are interleaved, so the sample count over the channels is the frame count: 96000
  // samples in 2 channels at 48000 Hz last 1 second. Channels and rate must not be 0.
  const double seconds = static_cast<double>(pcm.size() / static_cast<size_t>(channels)) / rate;
  return crossings / seconds;
}

class SampleSoundContentTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(files_.Mount(EnginePath(QV_SAMPLE_ARCHIVE).c_str()), nullptr) << QV_SAMPLE_ARCHIVE;
    ASSERT_TRUE(io_.Init({&KitNameToId, true}));
    uint32_t packageId = 0;
    std::string error;
    ASSERT_EQ(io_.LoadFilePackage("Streaming", packageId, &error), SoundIoResult::kSuccess) << error;
    EXPECT_EQ(packageId, audiokit::NameToId("Streaming"));

    ASSERT_TRUE(ReadFromPackage(false, 0, "sample.bnk", bankBytes_));
    bank_ = audiokit::Bank::Read(bankBytes_, error);
    ASSERT_NE(bank_, nullptr) << error;
  }

  void TearDown() override { io_.Term(); }

  // A file of the package, opened by id or by name as the kit opens them.
  bool ReadFromPackage(bool byId, uint32_t id, const std::string& name, std::vector<uint8_t>& bytes) {
    bool sync = true;
    SoundFileDesc desc;
    const SoundIoResult opened = byId ? io_.OpenById(id, SoundOpenMode::kRead, kStreamedMedia, sync, desc)
                                      : io_.OpenByName(name, SoundOpenMode::kRead, kBankRequest, sync, desc);
    if (opened != SoundIoResult::kSuccess || desc.file == nullptr) return false;
    bytes.assign(desc.fileSize, 0);
    uint32_t read = 0;
    // Asks for the whole file from offset 0, and a short count is a failure even when the call
    // reports success. The order of the && matters, as the call fills the count.
    const bool ok = io_.Read(desc, 0, bytes.data(), static_cast<uint32_t>(bytes.size()),
                             static_cast<uint32_t>(bytes.size()), read) == SoundIoResult::kSuccess &&
                    read == bytes.size();
    // Runs before the result is returned, so a failed read still closes the file.
    io_.Close(desc);
    return ok;
  }

  // files_ must be declared before io_, which is constructed from it and destroyed first.
  CFileMgr files_;
  SoundFileIO io_{files_};
  std::vector<uint8_t> bankBytes_;
  std::unique_ptr<const audiokit::Bank> bank_;
};

TEST_F(SampleSoundContentTest, EventsPlayTheirMediaByName) {
  struct Expected {
    const char* event;
    const char* media;
    bool loop;
  };
  const Expected plays[] = {
      {"Play_Ambience", "ambience", true}, {"Play_Spawn", "spawn", false}, {"Play_Remove", "remove", false},
      {"Play_Dash", "dash", false},         {"Play_Pulse", "pulse", false},
  };
  EXPECT_EQ(bank_->Id(), audiokit::NameToId("sample"));
  for (const Expected& play : plays) {
    const audiokit::Event* event = bank_->FindEvent(audiokit::NameToId(play.event));
    ASSERT_NE(event, nullptr) << play.event;
    ASSERT_EQ(event->actions.size(), 1u) << play.event;
    const audiokit::Action& action = event->actions[0];
    EXPECT_EQ(action.type, audiokit::ActionType::Play) << play.event;
    EXPECT_EQ(action.target, audiokit::NameToId(play.media)) << play.event;
    EXPECT_EQ(action.loop, play.loop) << play.event;
  }
  const audiokit::Event* stop = bank_->FindEvent(audiokit::NameToId("Stop_Ambience"));
  ASSERT_NE(stop, nullptr);
  ASSERT_EQ(stop->actions.size(), 1u);
  EXPECT_EQ(stop->actions[0].type, audiokit::ActionType::Stop);
  // A stop action targets the id of the event that started the sound, whereas the play actions
  // above target the id of the media.
  EXPECT_EQ(stop->actions[0].target, audiokit::NameToId("Play_Ambience"));

  // The ambience is too long to sit in the bank: it comes from the package.
  const audiokit::Media* ambience = bank_->FindMedia(audiokit::NameToId("ambience"));
  ASSERT_NE(ambience, nullptr);
  EXPECT_TRUE(ambience->streamed);

  // The bank is also a plain file of the archive, for the "bnk" resource type.
  IStreamIn* loose = files_.OpenFile("sound\\sample.bnk");
  ASSERT_NE(loose, nullptr);
  std::vector<uint8_t> looseBytes(static_cast<size_t>(loose->Size()));
  loose->Read(looseBytes.data(), looseBytes.size());
  // An EXPECT, so that a read error still lets Release run on the next line.
  EXPECT_FALSE(loose->HasError());
  loose->Release();
  EXPECT_EQ(looseBytes, bankBytes_);
}

TEST_F(SampleSoundContentTest, PulseHasItsBeatMarkerPartWayThrough) {
  const audiokit::Media* pulse = bank_->FindMedia(audiokit::NameToId("pulse"));
  ASSERT_NE(pulse, nullptr);
  ASSERT_EQ(pulse->markers.size(), 1u);
  EXPECT_EQ(pulse->markers[0].label, "beat");
  audiokit::CVorbisDecoder decoder;
  ASSERT_TRUE(decoder.Open(std::make_unique<audiokit::CMemoryMediaSource>(pulse->bytes.data(), pulse->bytes.size())))
      << decoder.Error();
  EXPECT_GT(pulse->markers[0].frame, 0u);
  EXPECT_LT(pulse->markers[0].frame, decoder.Frames());
}

TEST_F(SampleSoundContentTest, EveryToneDecodesAsItsListSays) {
  const std::vector<Tone> tones = ReadTones();
  // Without this floor, a list that could not be read would leave the loop with nothing to check
  // and the test would pass.
  ASSERT_GE(tones.size(), 5u) << QV_SAMPLE_TONES;
  for (const Tone& tone : tones) {
    SCOPED_TRACE(tone.name);
    const audiokit::Media* media = bank_->FindMedia(audiokit::NameToId(tone.name));
    ASSERT_NE(media, nullptr);
    std::vector<uint8_t> bytes;
    if (media->streamed) {
      ASSERT_TRUE(ReadFromPackage(true, media->id, "", bytes)) << "streamed media missing from the package";
    } else {
      bytes.assign(media->bytes.begin(), media->bytes.end());
    }
    audiokit::CVorbisDecoder decoder;
    ASSERT_TRUE(decoder.Open(std::make_unique<audiokit::CMemoryMediaSource>(std::move(bytes)))) << decoder.Error();
    EXPECT_EQ(decoder.Channels(), tone.channels);
    EXPECT_EQ(decoder.SampleRate(), tone.rate);
    // Rounding matters because a decimal length times a rate can land just below a whole number,
    // which a plain cast would cut to one frame less.
    EXPECT_EQ(decoder.Frames(), static_cast<uint64_t>(std::llround(tone.seconds * tone.rate)));
    std::vector<int16_t> pcm;
    std::string error;
    ASSERT_TRUE(audiokit::DecodeAll(decoder, decoder.Frames(), pcm, &error)) << error;
    const double measured = MeasuredFrequency(pcm, decoder.Channels(), decoder.SampleRate());
    // Allows 2 percent plus one crossing over the tone's length, since MeasuredFrequency can lose
    // the first one: 440 Hz for 0.5 seconds may be off by 8.8 + 2 = 10.8 Hz.
    EXPECT_NEAR(measured, tone.frequency, tone.frequency * 0.02 + 1.0 / tone.seconds);
  }
}

}  // namespace
}  // namespace qv
