// The video kit's decoder on generated clips: planes, frame order, looping, timing and sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "kits/video/MovieDecoder.h"
#include "tests/render/movie/MovieFixture.h"
#include "tools/video/VidWriter.h"

namespace qv::test {
namespace {

using videokit::CMovieDecoder;
using videokit::FrameBuffersInfo;

// Encodes a clip for OpenMemory. A failed encoding is reported with the encoder's message but
// doesn't stop the test, which then gets an empty vector. An empty spec gives the default clip:
// four frames of 32 x 16 at 25 frames a second, without alpha.
std::shared_ptr<const std::vector<uint8_t>> Clip(const tools::ClipSpec& spec) {
  std::string error;
  auto bytes = std::make_shared<std::vector<uint8_t>>(tools::EncodeClip(spec, &error));
  EXPECT_FALSE(bytes->empty()) << error;
  return bytes;
}

// Plane buffers of the decoder's sizes, registered in every set.
struct Buffers {
  // The decoder must be open already, as the sizes and the number of sets come from it. The
  // constructor takes that description, puts its own pointers and pitches in, and registers it
  // again. The decoder then writes into `storage`, so this object has to stay in place while
  // frames are decoded.
  explicit Buffers(CMovieDecoder& decoder) {
    decoder.GetFrameBuffersInfo(info);
    for (uint32_t s = 0; s < info.bufferSetCount; ++s) {
      Fill(info.sets[s].y, info.yWidth, info.yHeight, storage[s][0]);
      Fill(info.sets[s].chromaBlue, info.chromaWidth, info.chromaHeight, storage[s][1]);
      Fill(info.sets[s].chromaRed, info.chromaWidth, info.chromaHeight, storage[s][2]);
      Fill(info.sets[s].alpha, info.yWidth, info.yHeight, storage[s][3]);
    }
    decoder.RegisterFrameBuffers(info);
  }
  static void Fill(videokit::PlaneBuffer& plane, uint32_t width, uint32_t height, std::vector<uint8_t>& bytes) {
    bytes.assign(static_cast<size_t>(width) * height, 0);
    // A plane the decoder doesn't ask for, such as alpha in a clip without it, is registered as
    // null. The pitch equals the buffer width, so rows follow each other without a gap.
    plane.buffer = plane.allocate ? bytes.data() : nullptr;
    plane.pitch = width;
  }
  // The current set's plane (0 Y, 1 U, 2 V, 3 A) cut to width x height.
  std::vector<uint8_t> Plane(CMovieDecoder& decoder, int plane, uint32_t width, uint32_t height) {
    // The description is fetched afresh, because the set that holds the current picture changes
    // from frame to frame; `info` still has the number from construction. Call this after DoFrame
    // and before NextFrame.
    FrameBuffersInfo now;
    decoder.GetFrameBuffersInfo(now);
    const uint32_t pitch = plane == 1 || plane == 2 ? info.chromaWidth : info.yWidth;
    const std::vector<uint8_t>& bytes = storage[now.frameNumber][plane];
    std::vector<uint8_t> out;
    // Copies only the picture's part of each row and drops the padding: for a picture 36 wide in a
    // buffer 48 wide, 36 bytes are taken and 12 skipped.
    for (uint32_t y = 0; y < height; ++y) out.insert(out.end(), &bytes[y * pitch], &bytes[y * pitch] + width);
    return out;
  }
  FrameBuffersInfo info;
  // Indexed by buffer set, then by plane in the order Y, U, V, A.
  std::vector<uint8_t> storage[videokit::kMaxBufferSets][4];
};

TEST(MovieDecoder, FourFrameClipPlanesDecodeToTheirValues) {
  struct Row {
    const char* label;
    bool alpha;
  };
  for (const Row& row : {Row{"plain", false}, Row{"with alpha", true}}) {
    SCOPED_TRACE(row.label);
    tools::ClipSpec spec;
    spec.width = 36;  // not a multiple of 16: buffers are wider than the picture
    spec.height = 18;
    spec.alpha = row.alpha;
    CMovieDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(Clip(spec), 0, 0)) << decoder.Error();
    EXPECT_EQ(decoder.GetWidth(), 36u);
    EXPECT_EQ(decoder.GetHeight(), 18u);
    EXPECT_EQ(decoder.GetFrameCount(), 4u);
    EXPECT_EQ(decoder.GetFrameRate(), 25u);
    EXPECT_EQ(decoder.GetFrameRateDivisor(), 1u);
    Buffers buffers(decoder);
    // Luma buffers are rounded up to multiples of 16, so 36 x 18 becomes 48 x 32, and chroma is
    // half as wide, 24. The picture's own chroma part is 18 x 9.
    EXPECT_EQ(buffers.info.yWidth, 48u);
    EXPECT_EQ(buffers.info.yHeight, 32u);
    EXPECT_EQ(buffers.info.chromaWidth, 24u);
    EXPECT_EQ(buffers.info.sets[0].alpha.allocate, row.alpha);
    for (uint32_t frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      // The decoder numbers frames from 1, while the expected patterns count from 0.
      EXPECT_EQ(decoder.GetCurrentFrame(), frame + 1);
      ASSERT_TRUE(decoder.DoFrame());
      EXPECT_EQ(buffers.Plane(decoder, 0, 36, 18), ExpectedPlane(36, 18, frame, ExpectedY));
      EXPECT_EQ(buffers.Plane(decoder, 1, 18, 9), ExpectedPlane(18, 9, frame, ExpectedU));
      EXPECT_EQ(buffers.Plane(decoder, 2, 18, 9), ExpectedPlane(18, 9, frame, ExpectedV));
      if (row.alpha) EXPECT_EQ(buffers.Plane(decoder, 3, 36, 18), ExpectedPlane(36, 18, frame, ExpectedA));
      decoder.NextFrame();
    }
    // The fourth NextFrame has nowhere to go: the number stays at 4 rather than becoming 5 or
    // returning to 1, and IsAtEnd reports the end.
    EXPECT_EQ(decoder.GetCurrentFrame(), 4u) << "without looping the last frame stays";
    EXPECT_TRUE(decoder.IsAtEnd());
  }
}

// Odd and extreme picture sizes: chroma planes of (size + 1) / 2, buffers rounded up to 16, the
// largest edge taken and one beyond it refused.
TEST(MovieDecoder, OddAndEdgeSizesDecodeWholeOrAreRefused) {
  // `opens` tells whether the size is accepted. An edge of 8192 is taken and 8193 is refused, in
  // width and in height alike.
  struct Row {
    uint32_t width;
    uint32_t height;
    bool alpha;
    bool opens;
  };
  const Row rows[] = {
      {1, 1, false, true},     {33, 17, false, true},    {17, 33, true, true},
      {8192, 2, false, true},  {8193, 2, false, false},  {2, 8193, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    tools::ClipSpec spec;
    spec.width = row.width;
    spec.height = row.height;
    spec.alpha = row.alpha;
    spec.frames = 2;
    CMovieDecoder decoder;
    ASSERT_EQ(decoder.OpenMemory(Clip(spec), 0, 0), row.opens) << decoder.Error();
    if (!row.opens) {
      // A refused size must also leave a message, and the row ends here because there are no
      // buffers to size.
      EXPECT_FALSE(decoder.Error().empty());
      continue;
    }
    Buffers buffers(decoder);
    // A 33 x 17 picture gets luma buffers of 48 x 32 and chroma buffers 16 high. Even 1 x 1 gets
    // 16 x 16 luma.
    EXPECT_EQ(buffers.info.yWidth, (row.width + 15) / 16 * 16);
    EXPECT_EQ(buffers.info.chromaHeight, (row.height + 15) / 16 * 8);
    // Chroma is rounded up, so an odd last column or row keeps its colour: 33 x 17 has 17 x 9
    // chroma samples, and 1 x 1 has one.
    const uint32_t cw = (row.width + 1) / 2;
    const uint32_t ch = (row.height + 1) / 2;
    for (uint32_t frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(decoder.DoFrame());
      const uint32_t w = row.width;
      const uint32_t h = row.height;
      EXPECT_EQ(buffers.Plane(decoder, 0, w, h), ExpectedPlane(w, h, frame, ExpectedY));
      EXPECT_EQ(buffers.Plane(decoder, 1, cw, ch), ExpectedPlane(cw, ch, frame, ExpectedU));
      EXPECT_EQ(buffers.Plane(decoder, 2, cw, ch), ExpectedPlane(cw, ch, frame, ExpectedV));
      if (row.alpha) EXPECT_EQ(buffers.Plane(decoder, 3, w, h), ExpectedPlane(w, h, frame, ExpectedA));
      decoder.NextFrame();
    }
  }
}

TEST(MovieDecoder, LoopingGoesBackToTheFirstFrameAndGotoDecodesForward) {
  CMovieDecoder decoder;
  ASSERT_TRUE(decoder.OpenMemory(Clip({}), 0, videokit::kOpenLoop));
  Buffers buffers(decoder);
  // Six steps over four frames show patterns 0, 1, 2, 3, 0, 1. A looping movie never reports its
  // end, not even on the last frame.
  for (uint32_t step = 0; step < 6; ++step) {
    ASSERT_TRUE(decoder.DoFrame());
    EXPECT_EQ(buffers.Plane(decoder, 0, 32, 16), ExpectedPlane(32, 16, step % 4, ExpectedY)) << step;
    EXPECT_FALSE(decoder.IsAtEnd());
    decoder.NextFrame();
  }
  // Goto takes frame numbers from 1, so frame 4 is pattern 3. The loop above left the decoder on
  // frame 3, so this goes forward by one.
  decoder.Goto(4);
  ASSERT_TRUE(decoder.DoFrame());
  EXPECT_EQ(buffers.Plane(decoder, 0, 32, 16), ExpectedPlane(32, 16, 3, ExpectedY));
  // A number past the end is held to the last frame.
  decoder.Goto(99);
  EXPECT_EQ(decoder.GetCurrentFrame(), 4u);
}

// Wait is true while the current frame isn't due yet; ShouldSkip is true once the one after it is
// due too. Frames 1, 2 and 3 are due at 0, 40 and 80 ms. At 41 ms frame 2 is shown, and at 81 ms
// it is late enough to skip. Time moves only when the test changes the clock.
TEST(MovieDecoder, WaitAndSkipFollowTheRateOnTheClock) {
  ManualClock clock;
  CMovieDecoder decoder;
  ASSERT_TRUE(decoder.OpenMemory(Clip({}), 0, 0));  // 25 frames a second: 40 ms each
  EXPECT_FALSE(decoder.Wait()) << "frame 1 is due at once";
  decoder.NextFrame();
  EXPECT_TRUE(decoder.Wait());
  clock.now += 0.041;
  EXPECT_FALSE(decoder.Wait());
  EXPECT_FALSE(decoder.ShouldSkip());
  clock.now += 0.040;
  EXPECT_TRUE(decoder.ShouldSkip()) << "frame 3 is due as well";
  decoder.Pause(true);
  clock.now += 10.0;
  EXPECT_TRUE(decoder.Wait()) << "paused";
  decoder.Pause(false);
  EXPECT_TRUE(decoder.ShouldSkip()) << "the pause did not count";
  // Frame 3 is now current at 81 ms of playing time, and frame 4 isn't due before 120 ms, so there
  // is nothing to skip.
  decoder.NextFrame();
  EXPECT_FALSE(decoder.ShouldSkip());
}

TEST(MovieDecoder, SoundTracksReachTheSinkWithTheirSamplesAndGain) {
  RecordingSink sink;
  videokit::SetSoundSink(&sink);
  // The list names more tracks than the clip has; only the clip's two reach the sink.
  const uint32_t tracks[] = {0, 1, 2, 3, 4};
  videokit::SetSoundTracks(tracks);
  tools::ClipSpec spec;
  spec.soundTracks = 2;
  {
    // The decoder lives in its own block, so its destructor has closed the tracks before the
    // checks below look at them.
    CMovieDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(Clip(spec), 0, 0));
    EXPECT_EQ(decoder.GetSoundTrackCount(), 2u);
    Buffers buffers(decoder);
    for (int i = 0; i < 4; ++i) {
      decoder.DoFrame();
      decoder.NextFrame();
    }
    // Volume is linear with 32768 as full, so 16384 reaches the sink as a gain of 0.5.
    decoder.SetVolume(1, 16384);
    EXPECT_EQ(decoder.GetVolume(1), 16384u);
  }
  ASSERT_EQ(sink.tracks.size(), 2u);
  for (const auto& [handle, track] : sink.tracks) {
    SCOPED_TRACE(track.track);
    EXPECT_EQ(track.channels, 2);
    EXPECT_EQ(track.rate, 48000);
    EXPECT_TRUE(track.closed);
    // At 48000 Hz and 25 frames a second a picture lasts 1920 samples per channel; the factor 2 is
    // for the interleaved left and right.
    ASSERT_GE(track.samples.size(), 2u * 1920 * 3) << "the sound of at least three frames";
    // Each track has a square wave of its own length, 40 samples for track 0 and 50 for track 1,
    // so swapped or mixed tracks fail. The first half of a period is 8000, the second -8000.
    const int period = 40 + 10 * static_cast<int>(track.track);
    for (size_t n = 0; n < track.samples.size() / 2; ++n) {
      const int16_t expected = static_cast<int>(n % period) < period / 2 ? 8000 : -8000;
      ASSERT_EQ(track.samples[2 * n], expected) << n;
      ASSERT_EQ(track.samples[2 * n + 1], expected) << n;
    }
  }
  // The map's key is the sink's handle, not the track number: the volume set for track 1 arrives
  // under handle 2.
  EXPECT_FLOAT_EQ(sink.tracks[2].gain, 0.5f);
  videokit::SetSoundSink(nullptr);
}

// A sound track that turns from stereo to mono midway (as spliced or hostile files do) goes on
// playing on its stereo sink track, the mono part on both channels.
TEST(MovieDecoder, SoundThatChangesItsChannelsMidwayKeepsPlaying) {
  RecordingSink sink;
  videokit::SetSoundSink(&sink);
  const uint32_t tracks[] = {0};
  videokit::SetSoundTracks(tracks);
  std::string error;
  auto clip = std::make_shared<std::vector<uint8_t>>(tools::EncodeChannelSwitchClip(8, 4, &error));
  ASSERT_FALSE(clip->empty()) << error;
  {
    CMovieDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(clip, 0, 0)) << decoder.Error();
    ASSERT_EQ(decoder.GetSoundTrackCount(), 1u);
    Buffers buffers(decoder);
    for (int i = 0; i < 8; ++i) {
      decoder.DoFrame();
      decoder.NextFrame();
    }
  }
  // The sink is a local object and an ASSERT returns at once on failure, so it is taken out before
  // the checks that follow.
  videokit::SetSoundSink(nullptr);
  ASSERT_EQ(sink.tracks.size(), 1u);
  const RecordingSink::Track& track = sink.tracks.begin()->second;
  EXPECT_EQ(track.channels, 2);
  // Four stereo packets of 1152 samples, then mono ones: the mono part arrives too.
  const size_t frames = track.samples.size() / 2;
  // Eight packets of 1152 samples per channel make 9216; the stereo half alone would stop at 4608.
  ASSERT_GE(frames, 8u * 1152) << "the sound after the switch is played";
  int loud = 0;
  // Looks at the last 1152 samples, well behind the switch, where mono data must be the same on
  // left and right.
  for (size_t n = frames - 1152; n < frames; ++n) {
    ASSERT_EQ(track.samples[2 * n], track.samples[2 * n + 1]) << "mono on both channels, sample " << n;
    if (std::abs(track.samples[2 * n]) > 4000) ++loud;
  }
  EXPECT_GT(loud, 500) << "the mono part is the square wave, not silence";
}

// A movie in memory that is a list of other files or addresses (a concatenation list, a
// playlist) opens nothing: not a file beside the process, not a URL.
TEST(MovieDecoder, ContainersNamingOtherFilesOpenNothing) {
  // A playable clip where a relative name would find it: the process's working folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qv-movie-" + std::to_string(getpid()));
  // The process id in the folder's name keeps test runs at the same time apart.
  std::filesystem::create_directories(folder);
  {
    const std::vector<uint8_t> clip = tools::EncodeClip({});
    // The stream is a temporary, destroyed at the end of this statement, so the clip is fully
    // written before a list names it.
    std::ofstream(folder / "clip.mkv", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), static_cast<std::streamsize>(clip.size()));
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working folder belongs to the whole process, so the old one is kept and put back at the
  // end, before this folder is removed.
  std::filesystem::current_path(folder);
  const char* lists[] = {
      "ffconcat version 1.0\nfile clip.mkv\n",
      "ffconcat version 1.0\nfile 'file:clip.mkv'\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nclip.mkv\n#EXT-X-ENDLIST\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/clip.mkv\n#EXT-X-ENDLIST\n",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    auto bytes = std::make_shared<std::vector<uint8_t>>(list, list + std::strlen(list));
    CMovieDecoder decoder;
    // EXPECT rather than ASSERT: a list that does open must not end the test before the working
    // folder is restored.
    EXPECT_FALSE(decoder.OpenMemory(bytes, 0, 0)) << "opened " << decoder.GetWidth() << "x" << decoder.GetHeight();
    EXPECT_FALSE(decoder.Error().empty());
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

TEST(MovieDecoder, JpegClipsDecodeAndBadInputIsRefused) {
  tools::ClipSpec spec;
  spec.codec = tools::ClipCodec::kJpeg;
  CMovieDecoder decoder;
  ASSERT_TRUE(decoder.OpenMemory(Clip(spec), 0, 0)) << decoder.Error();
  Buffers buffers(decoder);
  ASSERT_TRUE(decoder.DoFrame());
  const std::vector<uint8_t> y = buffers.Plane(decoder, 0, 32, 16);
  const std::vector<uint8_t> expected = ExpectedPlane(32, 16, 0, ExpectedY);
  int worst = 0;
  // JPEG loses some detail, so the largest difference of a single luma sample is measured instead
  // of asking for equal planes.
  for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::abs(int(y[i]) - int(expected[i])));
  EXPECT_LE(worst, 12) << "lossy, but close";

  auto garbage = std::make_shared<std::vector<uint8_t>>(200, 0x5A);
  // The same decoder still has the JPEG clip open. A failed open must leave it closed, not playing
  // the earlier clip.
  EXPECT_FALSE(decoder.OpenMemory(garbage, 0, 0));
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_FALSE(decoder.Error().empty());
  EXPECT_FALSE(decoder.OpenMemory(garbage, 200, 0)) << "an offset at the end leaves nothing";
  EXPECT_FALSE(decoder.OpenFile("/nonexistent/movie.mkv", 0));
  // With nothing open, DoFrame just answers false, although buffers were registered for the
  // earlier clip.
  EXPECT_FALSE(decoder.DoFrame());
}

}  // namespace
}  // namespace qv::test
