// Voice capture through the user interface and the documented frame format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Feeds made-up microphone samples into a universe and checks how one signed-in client captures,
// reads and decompresses them. Speak injects PCM under the universe's lock, and Frame builds the
// expected bytes independently of the code under test. Samples count only while recording is on,
// so a test starts recording before it speaks.
class VoiceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a client that
  // failed to start.
  void SetUp() override { ASSERT_TRUE(client_.Init()); }
  void Speak(const std::vector<int16_t>& pcm) {
    universe_.Locked([&](UniverseState& state, UniverseContext&) {
      state.voice.InjectPcm(user_, pcm.data(), pcm.size());
      return 0;
    });
  }
  // A frame written plainly: version 1, then s16 little-endian.
  static std::vector<uint8_t> Frame(const std::vector<int16_t>& pcm, uint8_t version = 1) {
    std::vector<uint8_t> frame{version};
    for (int16_t s : pcm) {
      // Going through uint16_t gives negative samples a well-defined bit pattern: -200 becomes
      // 0xFF38 and is written as 0x38, 0xFF.
      frame.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
      frame.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return frame;
  }

  // The declaration order matters: user_ is created from universe_, and client_ needs both.
  LocalUniverse universe_;
  OnlineId user_ = universe_.CreateUser("Ann");
  LocalClient client_{universe_, user_};
};

TEST_F(VoiceTest, CaptureIsHandedOutOnlyWhileRecordingInTheDocumentedFormat) {
  PlatformUser& user = *client_.User();
  EXPECT_EQ(user.GetVoiceOptimalSampleRate(), 16000u);
  // The odd starting value shows that the call writes 0 even when it answers kNotRecording.
  uint32_t bytes = 99;
  EXPECT_EQ(user.GetAvailableVoice(&bytes), PlatformVoiceResult::kNotRecording);
  EXPECT_EQ(bytes, 0u);
  Speak({1, 2, 3});  // nobody records: lost
  user.StartVoiceRecording();
  EXPECT_EQ(user.GetAvailableVoice(&bytes), PlatformVoiceResult::kNoData);

  // The samples cover both extremes and the sign, and 258 is 0x0102, whose bytes differ, so a
  // swapped byte order would show.
  const std::vector<int16_t> pcm = {0, 1, -1, 32767, -32768, 258};
  Speak(pcm);
  ASSERT_EQ(user.GetAvailableVoice(&bytes), PlatformVoiceResult::kOk);
  // One version byte plus six samples of two bytes.
  EXPECT_EQ(bytes, 13u);
  std::vector<uint8_t> frame(64);
  uint32_t written = 0;
  // Two bytes hold the version and half a sample. The refusal consumes nothing, as the next read
  // still starts at the first sample.
  EXPECT_EQ(user.GetVoice(frame.data(), 2, &written), PlatformVoiceResult::kBufferTooSmall);
  // A buffer of 5 takes two samples and leaves the rest.
  ASSERT_EQ(user.GetVoice(frame.data(), 5, &written), PlatformVoiceResult::kOk);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + written), Frame({0, 1}));
  user.StopVoiceRecording();  // what was captured stays readable
  ASSERT_EQ(user.GetVoice(frame.data(), static_cast<uint32_t>(frame.size()), &written),
            PlatformVoiceResult::kOk);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + written), Frame({-1, 32767, -32768, 258}));
  // With recording stopped and the last samples read, the answer is kNotRecording again, not
  // kNoData.
  EXPECT_EQ(user.GetAvailableVoice(&bytes), PlatformVoiceResult::kNotRecording);
}

TEST_F(VoiceTest, DecompressReadsTheFormatAndRefusesCorruptOrOversizedFrames) {
  PlatformUser& user = *client_.User();
  const std::vector<int16_t> pcm = {100, -200, 300, -400};
  const std::vector<uint8_t> good = Frame(pcm);

  std::vector<uint8_t> out(64, 0xEE);
  uint32_t written = 0;
  ASSERT_EQ(
      user.DecompressVoice(good.data(), static_cast<uint32_t>(good.size()), out.data(), 64, &written, 16000),
      PlatformVoiceResult::kOk);
  // Four samples of two bytes; the version byte is not part of the output.
  ASSERT_EQ(written, 8u);
  EXPECT_TRUE(std::equal(good.begin() + 1, good.end(), out.begin()));
  // At half the rate every other sample remains.
  ASSERT_EQ(
      user.DecompressVoice(good.data(), static_cast<uint32_t>(good.size()), out.data(), 64, &written, 8000),
      PlatformVoiceResult::kOk);
  ASSERT_EQ(written, 4u);
  // The output is bare PCM, so a version byte is put in front to compare it with a frame.
  EXPECT_EQ(Frame({100, 300}), std::vector<uint8_t>({1, out[0], out[1], out[2], out[3]}));

  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    uint32_t capacity;
    PlatformVoiceResult result;
    uint32_t written;
  };
  // The good frame is 9 bytes. One more leaves 9 after the version, which is not a whole number of
  // samples.
  std::vector<uint8_t> odd = good;
  odd.push_back(0);
  const std::vector<uint8_t> large = Frame(std::vector<int16_t>(4000, 7));
  // The last column is the size reported: 0 for a corrupt frame, but the full size needed when the
  // buffer is too small, as 4000 samples need 8000 bytes.
  const Case cases[] = {
      {"empty", {}, 64, PlatformVoiceResult::kDataCorrupted, 0},
      {"version 2", Frame(pcm, 2), 64, PlatformVoiceResult::kDataCorrupted, 0},
      {"version 0", Frame(pcm, 0), 64, PlatformVoiceResult::kDataCorrupted, 0},
      {"odd PCM", odd, 64, PlatformVoiceResult::kDataCorrupted, 0},
      {"large frame", large, 64, PlatformVoiceResult::kBufferTooSmall, 8000},
      {"one short", good, 7, PlatformVoiceResult::kBufferTooSmall, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(64, 0xEE);
    // The preset value makes sure the size is written on failures too.
    uint32_t size = 12345;
    EXPECT_EQ(user.DecompressVoice(c.frame.data(), static_cast<uint32_t>(c.frame.size()), buffer.data(),
                                   c.capacity, &size, 16000),
              c.result)
        << c.what;
    EXPECT_EQ(size, c.written) << c.what;
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE)) << c.what << ": the buffer is left alone";
  }
}

}  // namespace
}  // namespace qv
