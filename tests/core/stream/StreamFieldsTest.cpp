// The little-endian field reads and the bytes left of an input, which the file readers use to
// read records field by field and to bound their counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/stream/StreamBase.h"

namespace qv {
namespace {

StreamInPtr Over(const std::vector<uint8_t>& bytes) {
  return StreamInPtr(CreateMemoryStreamIn(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size())));
}

TEST(StreamFieldsTest, WordsAreLittleEndianAndAShortReadGivesZero) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> words;  // ReadU32LE, one after another
    bool error;
  };
  const Case cases[] = {
      {"least significant byte first", {0x01, 0x02, 0x03, 0x04, 0xf0, 0xde, 0xbc, 0x9a, 0x55}, {0x04030201, 0x9abcdef0}, false},
      {"a word cut short answers 0", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, {0x04030201, 0}, true},
      {"every read after a failure answers 0", {0x11, 0x22}, {0, 0}, true},
      {"an empty stream", {}, {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamInPtr stream = Over(c.bytes);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamBytesLeft(*stream), c.bytes.size());
    for (uint32_t word : c.words) EXPECT_EQ(ReadU32LE(*stream), word);
    EXPECT_EQ(stream->HasError(), c.error);
    if (!c.error) {
      EXPECT_EQ(StreamBytesLeft(*stream), c.bytes.size() - 4 * c.words.size());
    }
  }
}

TEST(StreamFieldsTest, FloatsAreLittleEndianAndAShortReadGivesZero) {
  struct Case {
    std::vector<uint8_t> bytes;
    float value;
    bool error;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x80, 0x3f}, 1.0f, false},
      {{0x00, 0x00, 0xc0, 0xbf}, -1.5f, false},
      {{0xcd, 0xcc, 0xcc, 0x3d, 0x99}, 0.1f, false},
      {{0x00, 0x00, 0x80}, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    StreamInPtr stream = Over(c.bytes);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadF32LE(*stream), c.value);
    EXPECT_EQ(stream->HasError(), c.error);
  }
}

// A stream whose position lies past the size it states (one that cannot tell its size answers 0).
class PastItsEnd final : public CStreamInBase {
 public:
  void Release() override {}
  int Read(void* buffer, size_t length) override { return FailRead(buffer, length); }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return 1; }
  uint64_t Tell() override { return 8; }
  uint64_t Size() override { return 4; }
};

TEST(StreamFieldsTest, NoBytesAreLeftPastTheEnd) {
  PastItsEnd stream;
  EXPECT_EQ(StreamBytesLeft(stream), 0u);
}

}  // namespace
}  // namespace qv
