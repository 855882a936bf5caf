// A generated clip with a sound track plays through the movie manager; its track reaches a PCM
// stream of the kit and the kit's loopback mix, with the movie's volume, pause and the master
// gain applied, and the stream goes when the movie does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/movie/MovieSound.h"
#include "engine/render/movie/MovieUpdate.h"
#include "engine/sound/movie/MovieSoundSink.h"
#include "kits/audio/AudioKit.h"
#include "tests/render/movie/FakeMovieResources.h"
#include "tests/render/movie/MovieFixture.h"
#include "tools/video/VidWriter.h"

namespace qv::test {
namespace {

constexpr int kRate = 48000;
constexpr size_t kTurnFrames = kRate / 25;  // one movie frame of sound per kit tick

double Rms(const std::vector<int16_t>& stereo, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

// Sign changes of the left channel (small values ignored) as a frequency.
double LeftHz(const std::vector<int16_t>& stereo) {
  int crossings = 0;
  int last = 0;
  for (size_t i = 0; i < stereo.size(); i += 2) {
    const int sign = stereo[i] > 256 ? 1 : stereo[i] < -256 ? -1 : 0;
    if (sign != 0 && last != 0 && sign != last) ++crossings;
    if (sign != 0) last = sign;
  }
  return crossings / 2.0 * kRate / static_cast<double>(stereo.size() / 2);
}

class MovieSoundSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 0);
    audiokit::SKitSettings settings;
    settings.output = audiokit::SKitSettings::EOutputKind::Loopback;
    settings.loopbackRate = kRate;
    settings.loopbackFramesPerTick = kTurnFrames;
    settings.loopbackSink = [this](const int16_t* samples, size_t frames) {
      out_.insert(out_.end(), samples, samples + frames * 2);
    };
    ASSERT_TRUE(kit_.Init(settings));
    ASSERT_TRUE(device_.created);
    SetMovieSoundSink(&sink_);
    ASSERT_TRUE(StartMovieManager());
    movies_.SetResourceSource(&resources_);
  }
  void TearDown() override {
    movies_.SetResourceSource(nullptr);
    SetDeviceResourceHandlers(DeviceResourceList::kMovies, {});
    SetMovieSoundSink(nullptr);
    ApplyMovieSoundSetup();
  }

  // A one-second clip whose first sound track is a square wave of period 40 (1200 Hz at 48 kHz),
  // amplitude 8000.
  static const std::vector<uint8_t>& ClipWithSound() {
    static const std::vector<uint8_t> vid = [] {
      tools::ClipSpec spec;
      spec.frames = 25;
      spec.soundTracks = 1;
      return tools::WriteVidMemory(tools::EncodeClip(spec));
    }();
    return vid;
  }

  // `turns` movie frames, each followed by one kit tick; what the ticks rendered.
  std::vector<int16_t> Play(int turns) {
    out_.clear();
    for (int i = 0; i < turns; ++i) {
      clock_.now += 0.040;
      UpdateOpenMovies();
      kit_.Process();
    }
    return out_;
  }

  audiokit::CAudioKit kit_;
  CMovieSoundSink sink_{kit_};
  ManualClock clock_;
  NullMovieDevice device_;
  CZTMovieMgr& movies_ = GetMovieMgr();
  FakeResources resources_;
  std::vector<int16_t> out_;
};

TEST_F(MovieSoundSinkTest, TheMoviesTrackReachesTheMixWithItsVolumeAndPause) {
  IRenderMovie* movie = movies_.OpenMovie("movies\\intro.vid", 0);
  ASSERT_TRUE(resources_.Arrive("movies\\intro.vid", ClipWithSound()));
  ASSERT_EQ(kit_.PcmStreamCount(), 1u) << "one stream for the clip's one track";
  EXPECT_EQ(sink_.TracksOpened(), 1u);
  EXPECT_EQ(sink_.TracksSilent(), 0u);

  Play(6);  // the stream fills and starts
  const std::vector<int16_t> heard = Play(12);
  const double full = Rms(heard, 0);
  EXPECT_GT(full, 3000.0);
  EXPECT_NEAR(LeftHz(heard), 1200.0, 36.0);

  struct Row {
    const char* what;
    float volume;
    float master;
    double share;  // of the full level
  };
  const Row rows[] = {
      {"half volume", 0.5f, 1.0f, 0.5},
      {"volume 0", 0.0f, 1.0f, 0.0},
      {"sound disabled", 1.0f, 0.0f, 0.0},
      {"half of each", 0.5f, 0.5f, 0.25},
      {"back to full", 1.0f, 1.0f, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    movies_.SetMovieVolume(movie, row.volume);
    sink_.SetMasterGain(row.master);
    Play(6);  // what was queued before plays with the new gain too: OpenAL applies it at once
    EXPECT_NEAR(Rms(Play(12), 0) / full, row.share, 0.06);
  }

  movies_.PauseMovie(movie, 1);
  Play(3);
  ASSERT_EQ(sink_.OpenHandles().size(), 1u);
  const audiokit::PcmStreamId stream = sink_.OpenHandles()[0];
  audiokit::SPcmStreamStats before;
  ASSERT_TRUE(kit_.GetPcmStats(stream, before));
  EXPECT_LT(Rms(Play(12), 0), 3.0) << "a paused movie's sound stands still";
  audiokit::SPcmStreamStats after;
  ASSERT_TRUE(kit_.GetPcmStats(stream, after));
  EXPECT_EQ(after.played, before.played);
  EXPECT_EQ(after.queued, before.queued);
  movies_.PauseMovie(movie, 0);
  Play(6);
  EXPECT_GT(Rms(Play(12), 0), 3000.0);

  movie->Release();
  EXPECT_EQ(kit_.PcmStreamCount(), 0u) << "the movie's close closed its stream";
  EXPECT_TRUE(sink_.OpenHandles().empty());
}

TEST_F(MovieSoundSinkTest, MoviesPlaySilentlyWhileTheKitIsStopped) {
  kit_.Term();
  IRenderMovie* movie = movies_.OpenMovie("movies\\quiet.vid", 0);
  ASSERT_TRUE(resources_.Arrive("movies\\quiet.vid", ClipWithSound()));
  MovieDimensions size;
  MovieDimensions buffer;
  EXPECT_EQ(movies_.GetMovieSize(movie, &size, &buffer), 0) << "the picture plays on";
  Play(5);
  EXPECT_EQ(kit_.PcmStreamCount(), 0u);
  EXPECT_EQ(sink_.TracksOpened(), 0u);
  EXPECT_EQ(sink_.TracksSilent(), 1u);
  movie->Release();
}

}  // namespace
}  // namespace qv::test
