// The voice engine on OpenAL Soft's loopback device: what a voice plays is measured in the
// rendered stereo output.
#include <unistd.h>

#include <algorithm>

#include "kits/audio/voices/Voices.h"
#include "tests/kits/audio/AudioTestSupport.h"

namespace {

using audiokit::CVoiceEngine;
using audiokit::EOutput;
using audiokit::SVec3;
using audiokit::SVoiceParams;
using audiokit::VoiceId;

constexpr int kRate = 48000;

class LoopbackVoices : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine_.OpenLoopback(kRate), EOutput::Loopback); }

  // A mono tone uploaded as a clip.
  audiokit::ClipId ToneClip(double freq, uint64_t frames) {
    qvtools::SToneParams tone;
    tone.frequency = freq;
    tone.frames = frames;
    tone.rate = kRate;
    const auto pcm = qvtools::SynthesiseTone(tone);
    return engine_.LoadClip(pcm.data(), frames, 1, kRate);
  }

  // Renders `frames` frames in Update-sized steps, collecting ended voices.
  std::vector<int16_t> Render(size_t frames, std::vector<VoiceId>* ended = nullptr) {
    constexpr size_t kStep = 768;  // 16 ms, the sound thread's tick
    std::vector<int16_t> out(frames * 2);
    for (size_t done = 0; done < frames; done += kStep) {
      const size_t n = std::min(kStep, frames - done);
      EXPECT_TRUE(engine_.Render(out.data() + done * 2, n));
      for (VoiceId id : engine_.Update())
        if (ended) ended->push_back(id);
    }
    return out;
  }

  // RMS of the left and right channels of a steady stretch (after OpenAL's start-up ramp).
  std::pair<double, double> SteadyLevels(size_t frames) {
    Render(2048);
    const auto out = Render(frames);
    return {audiotest::Rms(audiotest::Channel(out, 2, 0)), audiotest::Rms(audiotest::Channel(out, 2, 1))};
  }

  CVoiceEngine engine_;
};

TEST_F(LoopbackVoices, APlayedToneRendersAtItsFrequency) {
  const auto clip = ToneClip(1000, kRate);
  ASSERT_NE(clip, audiokit::kNoClip);
  // Silence before anything plays.
  EXPECT_LT(audiotest::Rms(Render(4800)), audiotest::kSilentRms);
  ASSERT_NE(engine_.Play(clip, {}), audiokit::kNoVoice);
  const auto out = Render(kRate / 2);
  const auto left = audiotest::Channel(out, 2, 0);
  EXPECT_GT(audiotest::Rms(left), 2000.0);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(left, kRate), 1000.0, 20.0);
}

TEST_F(LoopbackVoices, ASourceOnTheListenersLeftIsLouderOnTheLeftChannel) {
  const auto clip = ToneClip(500, kRate);
  struct Row {
    const char* name;
    SVec3 listenerFront;
    SVec3 source;
    bool leftLouder;
  };
  const Row rows[] = {
      {"facing -z, source at -x", {0, 0, -1}, {-3, 0, 0}, true},
      {"facing -z, source at +x", {0, 0, -1}, {3, 0, 0}, false},
      {"facing +x, source at -z", {1, 0, 0}, {0, 0, -3}, true},
      {"facing +x, source at +z", {1, 0, 0}, {0, 0, 3}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.SetListener({0, 0, 0}, row.listenerFront, {0, 1, 0});
    SVoiceParams params;
    params.looped = true;
    params.positional = true;
    params.position = row.source;
    const VoiceId voice = engine_.Play(clip, params);
    const auto [left, right] = SteadyLevels(4800);
    if (row.leftLouder) EXPECT_GT(left, 2 * right);
    else EXPECT_GT(right, 2 * left);
    engine_.Stop(voice, 0);
    engine_.Update();
  }
}

TEST_F(LoopbackVoices, AttenuationGrowsWithDistanceAndFollowsTheRadius) {
  const auto clip = ToneClip(500, kRate);
  auto level = [&](float distance, float radius) {
    SVoiceParams params;
    params.looped = true;
    params.positional = true;
    params.position = {0, 0, -distance};  // straight ahead: both channels alike
    params.radius = radius;
    const VoiceId voice = engine_.Play(clip, params);
    const double rms = SteadyLevels(4800).first;
    engine_.Stop(voice, 0);
    engine_.Update();
    return rms;
  };
  const double full = level(0.5f, 0);  // no radius: no attenuation
  ASSERT_GT(full, 1000.0);
  // Linear from full gain at radius/16 to silence at the radius.
  struct Row {
    float distance, radius;
  };
  const Row rows[] = {{4, 100}, {50, 100}, {75, 100}, {75, 200}, {150, 200}, {100, 100}, {250, 100}};
  double last = full;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "distance " << row.distance << " radius " << row.radius);
    const double ref = row.radius * audiokit::kReferenceFraction;
    const double expected = std::clamp(1.0 - (row.distance - ref) / (row.radius - ref), 0.0, 1.0);
    const double measured = level(row.distance, row.radius) / full;
    EXPECT_NEAR(measured, expected, 0.03);
    if (row.radius == 100) {
      EXPECT_LE(measured, last + 1e-9);  // farther never louder under one radius
      last = measured;
    }
  }
}

TEST_F(LoopbackVoices, AOneShotVoiceIsReportedEndedAndALoopedOneIsNot) {
  const auto clip = ToneClip(800, kRate / 10);  // 100 ms
  const VoiceId once = engine_.Play(clip, {});
  SVoiceParams looped;
  looped.looped = true;
  const VoiceId loop = engine_.Play(clip, looped);
  SVoiceParams late;
  late.startFrame = kRate / 10 - kRate / 100;  // the last 10 ms, as from a marker
  const VoiceId tail = engine_.Play(clip, late);

  std::vector<VoiceId> ended;
  Render(kRate * 3 / 100, &ended);  // 30 ms: only the voice started near the end is over
  EXPECT_EQ(ended, std::vector<VoiceId>{tail});
  Render(kRate / 10, &ended);
  EXPECT_EQ(ended, (std::vector<VoiceId>{tail, once}));
  EXPECT_FALSE(engine_.IsPlaying(once));
  EXPECT_TRUE(engine_.IsPlaying(loop));
  EXPECT_GT(audiotest::Rms(Render(4800)), 1000.0);  // the loop goes on past the clip's end
}

TEST_F(LoopbackVoices, AOneShotThatPlayedOutIsAtItsEndUntilUpdateForgetsIt) {
  // On a device that mixes on its own thread a voice may finish between an Update and the next
  // position query; its position must not go back to the start, or a caller watching positions
  // takes it for a loop that started over.
  constexpr uint64_t kFrames = kRate / 10;
  qvtools::SToneParams tone;
  tone.frequency = 800;
  tone.frames = kFrames;
  tone.rate = kRate;
  const VoiceId fromClip = engine_.Play(ToneClip(800, kFrames), {});
  const VoiceId streamed = engine_.PlayStream(audiotest::OpenBytes(audiotest::ToneBytes(tone)), {});
  ASSERT_NE(fromClip, audiokit::kNoVoice);
  ASSERT_NE(streamed, audiokit::kNoVoice);
  std::vector<int16_t> out(kFrames * 4);
  ASSERT_TRUE(engine_.Render(out.data(), kFrames / 2));
  EXPECT_GT(engine_.PlayFrame(fromClip), 0u);
  EXPECT_GT(engine_.PlayFrame(streamed), 0u);
  ASSERT_TRUE(engine_.Render(out.data(), kFrames));  // past the end, with no Update between
  EXPECT_EQ(engine_.PlayFrame(fromClip), kFrames);
  EXPECT_EQ(engine_.PlayFrame(streamed), kFrames);
  auto ended = engine_.Update();
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<VoiceId>{fromClip, streamed}));
}

TEST_F(LoopbackVoices, AStreamedLongTonePlaysThroughItsBuffers) {
  qvtools::SToneParams tone;
  tone.frequency = 600;
  tone.frames = kRate * 3;  // several times what the stream keeps queued
  tone.rate = kRate;
  const auto bytes = audiotest::ToneBytes(tone);
  char path[] = "/tmp/qv_stream_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  auto source = std::make_unique<audiokit::CFileMediaSource>();
  std::string error;
  ASSERT_TRUE(source->Open(path, &error)) << error;
  unlink(path);
  auto decoder = std::make_unique<audiokit::CVorbisDecoder>();
  ASSERT_TRUE(decoder->Open(std::move(source))) << decoder->Error();

  const VoiceId voice = engine_.PlayStream(std::move(decoder), {});
  ASSERT_NE(voice, audiokit::kNoVoice);
  std::vector<VoiceId> ended;
  const auto out = audiotest::Channel(Render(kRate * 7 / 2, &ended), 2, 0);
  EXPECT_EQ(ended, std::vector<VoiceId>{voice});
  // Every 50 ms window of the three seconds is sounding at the tone (no gap between buffers),
  // and nothing plays after them.
  constexpr size_t kWindow = kRate / 20;
  for (size_t start = 0; start + kWindow <= tone.frames; start += kWindow) {
    const std::vector<int16_t> window(out.begin() + start, out.begin() + start + kWindow);
    ASSERT_GT(audiotest::Rms(window), 1000.0) << "silent window at frame " << start;
    ASSERT_NEAR(audiotest::ZeroCrossingHz(window, kRate), 600.0, 30.0) << "at frame " << start;
  }
  const std::vector<int16_t> after(out.begin() + tone.frames + kRate / 10, out.end());
  EXPECT_LT(audiotest::Rms(after), audiotest::kSilentRms);
}

TEST_F(LoopbackVoices, AStreamedLoopStartsOverAtItsEnd) {
  qvtools::SToneParams tone;
  tone.frequency = 600;
  tone.frames = kRate / 4;  // shorter than one refill of the queue
  tone.rate = kRate;
  auto decoder = audiotest::OpenBytes(audiotest::ToneBytes(tone));
  ASSERT_TRUE(decoder->IsOpen()) << decoder->Error();
  SVoiceParams params;
  params.looped = true;
  const VoiceId voice = engine_.PlayStream(std::move(decoder), params);
  std::vector<VoiceId> ended;
  const auto out = audiotest::Channel(Render(kRate, &ended), 2, 0);
  EXPECT_TRUE(ended.empty());
  constexpr size_t kWindow = kRate / 20;
  for (size_t start = 0; start + kWindow <= out.size(); start += kWindow)
    ASSERT_GT(audiotest::Rms(std::vector<int16_t>(out.begin() + start, out.begin() + start + kWindow)), 1000.0)
        << "silent window at frame " << start;
  engine_.Stop(voice, 0);
  Render(768, &ended);
  EXPECT_EQ(ended, std::vector<VoiceId>{voice});
}

// Memory media that count the decoder's seeks and fail every read and seek past a limit: a voice
// that starts its loop over and over without playing anything would otherwise never return.
class SeekCountingSource final : public audiokit::IMediaSource {
 public:
  SeekCountingSource(std::vector<uint8_t> bytes, int* seeks) : memory_(std::move(bytes)), seeks_(*seeks) {}
  size_t Read(void* dst, size_t bytes) override { return seeks_ >= kLimit ? 0 : memory_.Read(dst, bytes); }
  bool Seek(uint64_t offset) override { return ++seeks_ < kLimit && memory_.Seek(offset); }
  uint64_t Size() const override { return memory_.Size(); }
  static constexpr int kLimit = 20000;

 private:
  audiokit::CMemoryMediaSource memory_;
  int& seeks_;
};

TEST_F(LoopbackVoices, ALoopedStreamThatDecodesToNothingEndsInsteadOfStartingOverForever) {
  qvtools::SToneParams tone;
  tone.frequency = 600;
  tone.frames = kRate * 10;  // several pages, so the pages still claim a length
  tone.rate = kRate;
  int seeks = 0;
  auto decoder = std::make_unique<audiokit::CVorbisDecoder>();
  ASSERT_TRUE(decoder->Open(std::make_unique<SeekCountingSource>(
      audiotest::WithUndecodableAudio(audiotest::ToneBytes(tone)), &seeks)))
      << decoder->Error();
  ASSERT_GT(decoder->Frames(), 0u);
  SVoiceParams params;
  params.looped = true;
  const VoiceId voice = engine_.PlayStream(std::move(decoder), params);
  std::vector<VoiceId> ended;
  Render(4 * 768, &ended);
  EXPECT_LT(seeks, SeekCountingSource::kLimit) << "the loop kept starting over";
  if (voice != audiokit::kNoVoice) {
    EXPECT_EQ(ended, std::vector<VoiceId>{voice});
  }
}

TEST_F(LoopbackVoices, StopWithAFadeFallsToSilence) {
  const auto clip = ToneClip(500, kRate);
  SVoiceParams params;
  params.looped = true;
  const VoiceId voice = engine_.Play(clip, params);
  const double before = audiotest::Rms(audiotest::Channel(Render(4800), 2, 0));
  engine_.Stop(voice, 200);
  std::vector<VoiceId> ended;
  const auto fade = audiotest::Channel(Render(kRate / 4, &ended), 2, 0);
  EXPECT_EQ(ended, std::vector<VoiceId>{voice});
  // Level per 40 ms falls steadily through the fade.
  double last = before * 1.05;
  constexpr size_t kWindow = kRate / 25;
  for (size_t start = 0; start + kWindow <= kRate / 5; start += kWindow) {
    const double rms = audiotest::Rms(std::vector<int16_t>(fade.begin() + start, fade.begin() + start + kWindow));
    EXPECT_LT(rms, last) << "at frame " << start;
    last = rms;
  }
  EXPECT_LT(last, before * 0.3);
  EXPECT_LT(audiotest::Rms(Render(4800)), audiotest::kSilentRms);
}

TEST_F(LoopbackVoices, PausedVoicesAreSilentAndResumeWhereTheyWere) {
  const auto clip = ToneClip(500, kRate / 5);  // 200 ms one-shot
  const VoiceId voice = engine_.Play(clip, {});
  Render(kRate / 10);
  engine_.Pause(voice);
  std::vector<VoiceId> ended;
  Render(2048);  // let the pause take hold
  EXPECT_LT(audiotest::Rms(Render(kRate / 2, &ended)), audiotest::kSilentRms);
  EXPECT_TRUE(ended.empty());
  engine_.Resume(voice);
  Render(kRate / 20, &ended);
  EXPECT_TRUE(ended.empty());  // 100 ms were left
  Render(kRate / 10, &ended);
  EXPECT_EQ(ended, std::vector<VoiceId>{voice});
}

// Without output, voices play silently on the engine's clock: positions move at the media's rate,
// a one-shot ends once its length has passed (sooner when it started late), a pause holds the
// position, a loop goes on until stopped.
TEST(VoicesWithoutOutput, PlayOnTheEnginesClock) {
  constexpr int kClipRate = 8000;
  constexpr size_t kFrames = 800;  // 100 ms
  double nowMs = 5000;
  CVoiceEngine engine;  // never opened: as when no device opens
  engine.SetClock([&nowMs] { return nowMs; });
  EXPECT_EQ(engine.Output(), EOutput::None);
  const std::vector<int16_t> pcm(kFrames, 1);
  const auto clip = engine.LoadClip(pcm.data(), kFrames, 1, kClipRate);
  ASSERT_NE(clip, audiokit::kNoClip);
  const VoiceId once = engine.Play(clip, {});
  SVoiceParams looped;
  looped.looped = true;
  const VoiceId loop = engine.Play(clip, looped);
  SVoiceParams late;
  late.startFrame = 400;
  const VoiceId tail = engine.Play(clip, late);
  qvtools::SToneParams tone;
  tone.frames = kRate / 10;
  tone.rate = kRate;
  const VoiceId streamed = engine.PlayStream(audiotest::OpenBytes(audiotest::ToneBytes(tone)), {});
  EXPECT_EQ(engine.MediaFrames(once), kFrames);
  EXPECT_EQ(engine.MediaFrames(streamed), tone.frames);

  nowMs += 40;
  EXPECT_TRUE(engine.Update().empty());
  EXPECT_EQ(engine.PlayFrame(once), 320u);
  EXPECT_EQ(engine.PlayFrame(loop), 320u);
  EXPECT_EQ(engine.PlayFrame(tail), 720u);
  EXPECT_EQ(engine.PlayFrame(streamed), tone.frames * 4 / 10);

  nowMs += 20;  // 60 ms: the late one is past its end
  EXPECT_EQ(engine.PlayFrame(tail), kFrames);
  EXPECT_EQ(engine.Update(), std::vector<VoiceId>{tail});
  engine.Pause(once);
  nowMs += 100;  // 160 ms
  EXPECT_EQ(engine.Update(), std::vector<VoiceId>{streamed});
  EXPECT_EQ(engine.PlayFrame(once), 480u);
  EXPECT_EQ(engine.PlayFrame(loop), 480u);  // 1280 frames: once round and on
  engine.Resume(once);
  nowMs += 39;  // 199 ms: 1 ms of the paused one is left
  EXPECT_TRUE(engine.Update().empty());
  nowMs += 1;
  EXPECT_EQ(engine.Update(), std::vector<VoiceId>{once});

  nowMs += 10000;
  EXPECT_TRUE(engine.Update().empty());
  engine.Stop(loop, 0);
  EXPECT_EQ(engine.Update(), std::vector<VoiceId>{loop});
  int16_t out[8];
  EXPECT_FALSE(engine.Render(out, 4));
}

}  // namespace
