// The Vorbis decoder front on media made by our tone writer, and on hostile bytes.
#include <ogg/ogg.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/kits/audio/AudioTestSupport.h"

namespace {

using audiokit::CVorbisDecoder;
using audiotest::OpenBytes;
using audiotest::ToneBytes;
using qvtools::SToneParams;

TEST(VorbisDecoder, ReportsFormatAndDecodesEveryFrameAtTheTonesFrequency) {
  struct Row {
    int channels, rate;
    uint64_t frames;
    double freq;
  };
  // 8000 and 192000 Hz are the outermost rates accepted, as the refusals of 7999 and 192001
  // further down show. 4001 frames do not divide into requests of 333: twelve make 3996 and leave
  // 5.
  const Row rows[] = {{1, 48000, 48000, 1000}, {2, 44100, 22050, 440},
                      {1, 8000, 4001, 300},    {2, 192000, 96000, 5000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.channels << " ch " << row.rate << " Hz");
    SToneParams tone;
    tone.channels = row.channels;
    tone.rate = row.rate;
    tone.frames = row.frames;
    tone.frequency = row.freq;
    auto decoder = OpenBytes(ToneBytes(tone));
    ASSERT_TRUE(decoder->IsOpen()) << decoder->Error();
    EXPECT_EQ(decoder->Channels(), row.channels);
    EXPECT_EQ(decoder->SampleRate(), row.rate);
    EXPECT_EQ(decoder->Frames(), row.frames);

    // Small odd-sized requests: each answer stays within what was asked and within the buffer.
    constexpr size_t kAsk = 333;
    // The extra last sample is a guard: for stereo a request covers 333 * 2 = 666 samples, so
    // index 666 must keep 0x5a5a or Decode has written past the request.
    std::vector<int16_t> chunk(kAsk * row.channels + 1, 0x5a5a);
    std::vector<int16_t> all;
    size_t got = 0;
    // A return of 0 ends the loop without saying why, so HasFailed is asked afterwards to tell the
    // end of the media from an error.
    while ((got = decoder->Decode(chunk.data(), kAsk)) > 0) {
      ASSERT_LE(got, kAsk);
      ASSERT_EQ(chunk.back(), 0x5a5a);
      all.insert(all.end(), chunk.begin(), chunk.begin() + got * row.channels);
    }
    EXPECT_FALSE(decoder->HasFailed());
    EXPECT_EQ(all.size(), row.frames * row.channels);
    // The pitch is taken per channel after de-interleaving; the 2% margin lets the 440 Hz row be
    // off by 8.8 Hz.
    for (int c = 0; c < row.channels; ++c)
      EXPECT_NEAR(audiotest::ZeroCrossingHz(audiotest::Channel(all, row.channels, c), row.rate), row.freq,
                  row.freq * 0.02);
  }
}

TEST(VorbisDecoder, SeekToAFrameContinuesWithTheSameSamples) {
  SToneParams tone;
  tone.channels = 2;
  tone.frames = 40000;
  tone.frequency = 700;
  auto decoder = OpenBytes(ToneBytes(tone));
  ASSERT_TRUE(decoder->IsOpen()) << decoder->Error();
  std::vector<int16_t> whole;
  std::string error;
  ASSERT_TRUE(audiokit::DecodeAll(*decoder, 1u << 20, whole, &error)) << error;
  ASSERT_EQ(whole.size(), tone.frames * 2);

  // Each seek starts from the end of the media, where the previous pass stopped. Target 39999
  // leaves a single frame, so two samples.
  for (uint64_t target : {uint64_t{0}, uint64_t{12345}, uint64_t{39999}}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(decoder->SeekFrame(target)) << decoder->Error();
    EXPECT_EQ(decoder->Position(), target);
    std::vector<int16_t> part((tone.frames - target) * 2);
    // done counts frames, so it is doubled to index stereo samples. Each request shrinks by it,
    // which keeps Decode inside a buffer sized exactly to the rest.
    size_t done = 0;
    while (size_t n = decoder->Decode(part.data() + done * 2, tone.frames - target - done)) done += n;
    ASSERT_EQ(done, tone.frames - target);
    // Samples may differ by 2 steps of 16 bits, so a seek need not be bit-exact.
    for (size_t i = 0; i < part.size(); ++i) ASSERT_NEAR(part[i], whole[target * 2 + i], 2) << i;
  }
  EXPECT_FALSE(decoder->SeekFrame(tone.frames + 1));
  EXPECT_FALSE(decoder->Error().empty());
}

TEST(VorbisDecoder, DecodeAllRefusesMediaLongerThanItsLimit) {
  SToneParams tone;
  tone.frames = 5000;
  auto decoder = OpenBytes(ToneBytes(tone));
  std::vector<int16_t> pcm;
  std::string error;
  // The limit is one below the tone's 5000 frames, and a refusal must hand back no partial
  // samples.
  EXPECT_FALSE(audiokit::DecodeAll(*decoder, 4999, pcm, &error));
  EXPECT_TRUE(pcm.empty());
  EXPECT_FALSE(error.empty());
}

TEST(VorbisDecoder, FileSourceStreamsTheSameMediaAsMemory) {
  SToneParams tone;
  tone.frames = 30000;
  const auto bytes = ToneBytes(tone);
  // mkstemp overwrites the X's in place, so the path has to be a writable array, and afterwards it
  // holds the real name.
  char path[] = "/tmp/qv_media_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);

  auto source = std::make_unique<audiokit::CFileMediaSource>();
  std::string error;
  ASSERT_TRUE(source->Open(path, &error)) << error;
  CVorbisDecoder fromFile;
  ASSERT_TRUE(fromFile.Open(std::move(source))) << fromFile.Error();
  auto fromMemory = OpenBytes(bytes);
  std::vector<int16_t> a, b;
  ASSERT_TRUE(audiokit::DecodeAll(fromFile, 1u << 20, a, &error));
  ASSERT_TRUE(audiokit::DecodeAll(*fromMemory, 1u << 20, b, &error));
  EXPECT_EQ(a, b);
  // Both decodes are finished, so the name can go; the same path then serves as the missing file
  // below.
  unlink(path);

  audiokit::CFileMediaSource missing;
  EXPECT_FALSE(missing.Open(path, &error));
  EXPECT_NE(error.find(path), std::string::npos);
}

// The first page of our media holds only the identification header: 27 header bytes, one
// lacing value, then "\x01vorbis", version, channels (byte 11 of the packet), rate (12..15).
constexpr size_t kIdPacket = 28;

// Taking the bytes by value leaves the caller's media intact, so one good stream serves every
// patched row.
std::vector<uint8_t> PatchIdHeader(std::vector<uint8_t> bytes, int channels, uint32_t rate) {
  bytes[kIdPacket + 11] = static_cast<uint8_t>(channels);
  // The rate is stored low byte first: 192001 is 0x0002EE01 and becomes 01 EE 02 00.
  for (int i = 0; i < 4; ++i) bytes[kIdPacket + 12 + i] = static_cast<uint8_t>(rate >> (8 * i));
  ogg_page page{};
  // The page only points into bytes, so the new checksum is written straight into the vector that
  // is returned.
  page.header = bytes.data();
  page.header_len = static_cast<long>(kIdPacket);
  page.body = bytes.data() + kIdPacket;
  page.body_len = 30;
  ogg_page_checksum_set(&page);  // a page with a stale checksum would be skipped, not refused
  return bytes;
}

TEST(VorbisDecoder, RefusesHostileStreamsWithAnError) {
  SToneParams mono;
  mono.frames = 8000;
  const auto good = ToneBytes(mono);
  ASSERT_EQ(good[kIdPacket], 1);
  ASSERT_EQ(good[kIdPacket + 11], 1);  // the layout the patches rely on

  SToneParams stereo = mono;
  stereo.channels = 2;
  stereo.rate = 44100;
  // Links chained in one Ogg stream need serial numbers of their own.
  stereo.serial = mono.serial + 1;
  auto chained = good;
  const auto second = ToneBytes(stereo);
  chained.insert(chained.end(), second.begin(), second.end());

  std::vector<uint8_t> garbage(5000);
  srand(7);
  for (auto& b : garbage) b = static_cast<uint8_t>(rand());

  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The cut stream keeps 58 bytes, the 28 before the packet plus its 30, so the comment and setup
  // headers are lacking.
  const Row rows[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"headers cut after the first page", std::vector<uint8_t>(good.begin(), good.begin() + 58)},
      {"three channels", PatchIdHeader(good, 3, 48000)},
      {"zero channels", PatchIdHeader(good, 0, 48000)},
      {"rate below 8000", PatchIdHeader(good, 1, 7999)},
      {"rate above 192000", PatchIdHeader(good, 1, 192001)},
      {"rate with the top bit set", PatchIdHeader(good, 1, 0x80000000u)},
      {"chained links of different formats", chained},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto decoder = OpenBytes(row.bytes);
    EXPECT_FALSE(decoder->IsOpen());
    EXPECT_FALSE(decoder->Error().empty());
    // A refused decoder must still answer Decode, with 0 frames.
    int16_t out[64];
    EXPECT_EQ(decoder->Decode(out, 32), 0u);
  }
  // The unpatched media still open: the refusals above come from the fields changed.
  EXPECT_TRUE(OpenBytes(PatchIdHeader(good, 1, 48000))->IsOpen());
}

TEST(VorbisDecoder, TruncatedMediaDecodeWithoutOverrunningTheRequest) {
  SToneParams tone;
  tone.frames = 48000;
  const auto good = ToneBytes(tone);
  for (size_t keep : {good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(keep);
    auto decoder = OpenBytes(std::vector<uint8_t>(good.begin(), good.begin() + keep));
    if (!decoder->IsOpen()) continue;  // refusing is as good as decoding what is there
    // The tone is mono by default, so the sample count of the buffer is also its frame count.
    std::vector<int16_t> out(1000);
    uint64_t total = 0;
    while (size_t n = decoder->Decode(out.data(), out.size())) {
      ASSERT_LE(n, out.size());
      total += n;
    }
    EXPECT_LE(total, tone.frames);
  }
}

}  // namespace
