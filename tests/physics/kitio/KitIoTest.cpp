/*
 * Checks the stream reader against in-memory streams and the error reporter's list of disabled
 * ids. The reader tests position a stream, wrap its raw pointer in a reader, then compare what the
 * reader returns with the known bytes or position. The reporter tests start from a fresh reporter
 * with four ids already disabled, and compare its state after ids are switched on or off.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/physics/kitio/KitIo.h"

namespace qv {
namespace {

// Byte i holds i + 1, so up to 255 bytes no value is zero or repeated, and zero fill can't be
// mistaken for data.
std::vector<uint8_t> Bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

TEST(KitStreamReaderTest, ReadPastTheEndReturnsWhatIsLeftAndZeroFillsTheRest) {
  const auto bytes = Bytes(100);
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), 100));
  ASSERT_EQ(stream->Seek(60), 0);
  CKitStreamReader reader(stream.get());
  std::array<uint8_t, 100> buffer;
  // A nonzero pattern shows that the reader itself writes the zeros in the tail.
  buffer.fill(0xee);
  EXPECT_EQ(reader.Read(buffer.data(), 100), 40);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(buffer[i], bytes[60 + i]) << i;
  for (size_t i = 40; i < 100; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // A short read is a normal result: 100 - 60 leaves 40 bytes, and the stream's error state stays
  // clear.
  EXPECT_FALSE(stream->HasError());
  EXPECT_EQ(reader.Read(buffer.data(), 4), 0);  // at the end
}

TEST(KitStreamReaderTest, AReaderWithoutStreamIsNotOkAndReadsNothing) {
  CKitStreamReader reader(nullptr);
  uint8_t byte = 7;
  EXPECT_FALSE(reader.IsOk());
  EXPECT_EQ(reader.Read(&byte, 1), 0);
  EXPECT_NE(reader.Seek(0, 0), 0);
  EXPECT_FALSE(reader.SeekTellSupported());
}

TEST(KitStreamReaderTest, SeekOrigins) {
  // Seeking to the end (50) is allowed, but 50 - 51 = -1 is refused, as is the unknown origin 7.
  // The INT64 extremes would overflow 50 - offset or 10 + offset and must fail too.
  struct Case {
    uint64_t start;
    int64_t offset;
    int origin;
    bool ok;
    uint64_t position;  // after a successful seek
  };
  // The stream has 50 bytes. Origin 2 counts back from the end: size - offset.
  const Case cases[] = {
      {10, 20, 0, true, 20},      {10, 5, 1, true, 15},      {10, -10, 1, true, 0},
      {10, 0, 2, true, 50},       {10, 50, 2, true, 0},      {10, 8, 2, true, 42},
      {10, 51, 2, false, 0},      {10, -11, 1, false, 0},    {10, -1, 0, false, 0},
      {10, 3, 7, false, 0},       {10, INT64_MIN, 2, false, 0}, {10, INT64_MAX, 1, false, 0},
  };
  const auto bytes = Bytes(50);
  for (const Case& c : cases) {
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), 50));
    ASSERT_EQ(stream->Seek(c.start), 0);
    CKitStreamReader reader(stream.get());
    EXPECT_TRUE(reader.SeekTellSupported());
    const int result = reader.Seek(c.offset, c.origin);
    EXPECT_EQ(result == 0, c.ok) << c.offset << " from origin " << c.origin;
    if (c.ok) {
      EXPECT_EQ(reader.Tell(), c.position) << c.offset << " from origin " << c.origin;
    }
  }
}

TEST(KitErrorReporterTest, TheDefaultIdsStayDisabledUntilEnabled) {
  CKitErrorReporter reporter;
  for (uint32_t id : {0x4669e4a0u, 0x1ff88f0eu, 0x3c15eca2u, 0x8fe12ecau}) EXPECT_FALSE(reporter.IsEnabled(id));
  EXPECT_TRUE(reporter.IsEnabled(0x12345678u));
  reporter.SetEnabled(0x4669e4a0u, true);
  EXPECT_TRUE(reporter.IsEnabled(0x4669e4a0u));
  EXPECT_EQ(reporter.Message(0x1ff88f0eu, "text"), 0);
}

// Disabling appends an id unless it is already listed; enabling removes it. So 0x3c15eca2, enabled
// and then disabled, moves from third place to last.
TEST(KitErrorReporterTest, EnableAndDisableSequencesKeepTheOrder) {
  struct Step {
    uint32_t id;
    bool enabled;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<uint32_t> disabled;
  };
  const Case cases[] = {
      {{{0x1ff88f0eu, true}}, {0x4669e4a0u, 0x3c15eca2u, 0x8fe12ecau}},
      {{{7, false}, {8, false}, {7, false}}, {0x4669e4a0u, 0x1ff88f0eu, 0x3c15eca2u, 0x8fe12ecau, 7, 8}},
      {{{7, true}}, {0x4669e4a0u, 0x1ff88f0eu, 0x3c15eca2u, 0x8fe12ecau}},
      {{{0x3c15eca2u, true}, {0x3c15eca2u, false}}, {0x4669e4a0u, 0x1ff88f0eu, 0x8fe12ecau, 0x3c15eca2u}},
      {{{0x4669e4a0u, false}}, {0x4669e4a0u, 0x1ff88f0eu, 0x3c15eca2u, 0x8fe12ecau}},
  };
  for (const Case& c : cases) {
    CKitErrorReporter reporter;
    for (const Step& step : c.steps) reporter.SetEnabled(step.id, step.enabled);
    EXPECT_EQ(reporter.DisabledIds(), c.disabled);
  }
}

}  // namespace
}  // namespace qv
