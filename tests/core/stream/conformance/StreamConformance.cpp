/*
 * Checks the behaviour that stream kinds have in common, with the kind under test supplied as a
 * factory parameter. Input tests build known bytes, get a stream over them from Make, and compare
 * what is read, the position and the error flag. Output tests write through a sink's stream and
 * call Finish, which releases that stream, before they look at the bytes. Stream calls answer 0
 * for success and 1 for failure. Nothing runs until a test program instantiates the suites with
 * its own kinds.
 */
#include "tests/core/stream/conformance/StreamConformance.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace qv::test {
namespace {

// The standard fixes the output of mt19937 for a given seed, so a failure repeats with the same
// bytes on every run. The cast keeps the low eight bits of each number.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

bool AllZero(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Low byte first: a count of 20 is stored as 0x14 0x00.
void AppendU16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// A counted string of `count` characters 'a', 'b', ... in units of charSize bytes, then a marker.
constexpr uint8_t kMarker = 0x5a;
// Twenty characters take 2 + 20 + 1 = 23 bytes with charSize 1 and 2 + 40 + 1 = 43 with charSize
// 2, where each letter is followed by a zero high byte. The marker shows whether a reader stopped
// exactly behind the text.
std::vector<uint8_t> CountedText(uint16_t count, size_t charSize) {
  std::vector<uint8_t> bytes;
  AppendU16(bytes, count);
  for (uint16_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<uint8_t>('a' + i % 26));
    if (charSize == 2) bytes.push_back(0);
  }
  bytes.push_back(kMarker);
  return bytes;
}

}  // namespace

StreamInPtr StreamInConformance::Make(const std::vector<uint8_t>& bytes) {
  // When contents_ grows, the inner vectors are moved and their bytes stay where they are, so
  // streams made earlier can go on reading. A factory may keep the data pointer but not a
  // reference to the vector itself, which does move.
  contents_.push_back(bytes);
  return GetParam().make(contents_.back(), folder_);
}

std::unique_ptr<StreamOutSink> StreamOutConformance::Make(size_t capacity) {
  return GetParam().make(folder_, capacity);
}

// ---- Inputs ----

TEST_P(StreamInConformance, ReadsTheBytesAndTracksThePosition) {
  const std::vector<uint8_t> bytes = RandomBytes(9000, 7);
  StreamInPtr stream = Make(bytes);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), bytes.size());
  EXPECT_EQ(stream->Tell(), 0u);

  // Small pieces, one above the file object's direct-read switch, and the exact rest.
  size_t position = 0;
  // The pieces add up to 9000, the whole content. The 0 checks that an empty read succeeds and
  // leaves the position alone.
  for (size_t piece : {1, 7, 0, 3000, 2047, 200, 3745}) {
    // Filled with a known value, so that bytes a read reports but never stores do not pass
    // unnoticed.
    std::vector<uint8_t> got(piece, 0xab);
    ASSERT_EQ(stream->Read(got.data(), piece), 0) << "at " << position;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + position)) << "at " << position;
    position += piece;
    EXPECT_EQ(stream->Tell(), position);
  }
  EXPECT_EQ(position, bytes.size());
  EXPECT_FALSE(stream->HasError());

  // Kinds that only read front to back have passed at this point; the rest jumps back from the
  // end.
  if (!stream->CanSeek()) return;
  ASSERT_EQ(stream->Seek(4321), 0);
  EXPECT_EQ(stream->Tell(), 4321u);
  uint8_t got[16];
  ASSERT_EQ(stream->Read(got, sizeof(got)), 0);
  EXPECT_EQ(std::memcmp(got, bytes.data() + 4321, sizeof(got)), 0);
  ASSERT_EQ(stream->Seek(0), 0);
  ASSERT_EQ(stream->Read(got, 1), 0);
  EXPECT_EQ(got[0], bytes[0]);
  EXPECT_FALSE(stream->HasError());
}

TEST_P(StreamInConformance, ReadingPastTheEndZeroFillsAndTheErrorSticks) {
  StreamInPtr stream = Make(RandomBytes(6, 1));
  ASSERT_NE(stream, nullptr);
  uint8_t got[10];
  std::memset(got, 0xab, sizeof(got));
  EXPECT_EQ(stream->Read(got, 10), 1);
  // Six of the ten bytes exist, yet the whole buffer has to be zero: a failed read hands out no
  // partial data.
  EXPECT_TRUE(AllZero(got, 10));
  EXPECT_TRUE(stream->HasError());

  // Set again so that the zero checked below must come from this second read.
  got[0] = 0xab;
  EXPECT_EQ(stream->Read(got, 1), 1);
  EXPECT_EQ(got[0], 0);
  if (stream->CanSeek()) {
    // The error outlives a move back to bytes that exist.
    stream->Seek(0);
    got[0] = 0xab;
    EXPECT_EQ(stream->Read(got, 1), 1);
    EXPECT_EQ(got[0], 0);
  }
  EXPECT_TRUE(stream->HasError());
}

TEST_P(StreamInConformance, SeekingToTheSizeLeavesNothingToRead) {
  StreamInPtr stream = Make(RandomBytes(100, 2));
  ASSERT_NE(stream, nullptr);
  if (!stream->CanSeek()) GTEST_SKIP() << "a stream read front to back";
  // Moving to the size is allowed and sets no error; only the read that follows fails.
  ASSERT_EQ(stream->Seek(100), 0);
  EXPECT_EQ(stream->Tell(), 100u);
  EXPECT_FALSE(stream->HasError());
  uint8_t got = 0xab;
  EXPECT_EQ(stream->Read(&got, 1), 1);
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(stream->HasError());
}

TEST_P(StreamInConformance, AnEmptyStreamHasNothingToRead) {
  StreamInPtr stream = Make({});
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 0u);
  EXPECT_EQ(stream->Tell(), 0u);
  uint8_t got = 0xab;
  EXPECT_EQ(stream->Read(&got, 1), 1);
  EXPECT_EQ(got, 0);
}

TEST_P(StreamInConformance, SkipBytesMovesInPiecesAndFailsAtTheEnd) {
  const std::vector<uint8_t> bytes = RandomBytes(1000, 3);
  StreamInPtr stream = Make(bytes);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(SkipBytes(*stream, 600), 0);
  EXPECT_EQ(stream->Tell(), 600u);
  uint8_t got = 0;
  ASSERT_EQ(stream->Read(&got, 1), 0);
  EXPECT_EQ(got, bytes[600]);
  // After 600 skipped bytes and one read the position is 601, which leaves 399, so a skip of 500
  // must fail.
  EXPECT_EQ(SkipBytes(*stream, 500), 1);
  EXPECT_TRUE(stream->HasError());
}

// The truncating helpers keep min(n, capacity - 1) characters and leave the stream after all n.
TEST_P(StreamInConformance, TruncatingStringReadsKeepTheStreamInStep) {
  struct Case {
    uint32_t capacity;
    uint32_t kept;
  };
  // The text has 20 characters: capacity 8 keeps 7, 21 is the exact fit with the terminator, 40
  // has room to spare, 1 holds just the terminator and 0 holds nothing.
  for (const Case& c : {Case{8, 7}, Case{21, 20}, Case{40, 20}, Case{1, 0}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
    {
      StreamInPtr stream = Make(CountedText(20, 1));
      ASSERT_NE(stream, nullptr);
      char text[64];
      std::memset(text, 'x', sizeof(text));
      EXPECT_EQ(ReadString16(*stream, text, c.capacity), c.kept);
      if (c.capacity > 0) {
        EXPECT_EQ(std::string(text), std::string("abcdefghijklmnopqrst").substr(0, c.kept));
      }
      if (c.capacity == 0) {
        // With capacity 0 there is no room even for a terminator, so the buffer must stay
        // untouched.
        EXPECT_EQ(text[0], 'x');
      }
      // Two count bytes and 20 characters, whatever the capacity; the characters that were cut off
      // have been passed over, and the marker comes next.
      EXPECT_EQ(stream->Tell(), 22u);
      uint8_t next = 0;
      EXPECT_EQ(stream->Read(&next, 1), 0);
      EXPECT_EQ(next, kMarker);
      EXPECT_FALSE(stream->HasError());
    }
    {
      StreamInPtr stream = Make(CountedText(20, 2));
      ASSERT_NE(stream, nullptr);
      char16_t text[64];
      EXPECT_EQ(ReadWString16(*stream, text, c.capacity), c.kept);
      if (c.capacity > 0) {
        EXPECT_EQ(std::u16string(text), std::u16string(u"abcdefghijklmnopqrst").substr(0, c.kept));
      }
      EXPECT_EQ(stream->Tell(), 42u);
      EXPECT_FALSE(stream->HasError());
    }
  }
}

// The stream methods either take the whole text or, when it does not fit with its terminator,
// give an empty text and the length, read nothing more and leave the characters in the stream
// (the error flag stays clear): the caller can read them another way.
TEST_P(StreamInConformance, StringMethodsLeaveATextTooLongForTheBufferInTheStream) {
  struct Case {
    uint32_t capacity;
    bool fits;
  };
  // Twenty characters need 21 places with the terminator, so 21 is the smallest capacity that fits
  // and 20 the largest that does not.
  for (const Case& c : {Case{21, true}, Case{64, true}, Case{20, false}, Case{8, false}, Case{0, false}}) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
    {
      StreamInPtr stream = Make(CountedText(20, 1));
      ASSERT_NE(stream, nullptr);
      char text[64];
      std::memset(text, 'x', sizeof(text));
      // The answer is the full length even when the text did not fit, so a caller tells the cases
      // apart by comparing it with the capacity. The free helpers tested above answer the number
      // kept instead.
      EXPECT_EQ(stream->ReadString16(text, c.capacity), 20u);
      if (c.capacity > 0) {
        EXPECT_EQ(std::string(text), c.fits ? "abcdefghijklmnopqrst" : "");
      } else {
        EXPECT_EQ(text[0], 'x');
      }
      // 2 means that just the count was consumed; the 20 characters are still ahead and are read
      // raw below.
      EXPECT_EQ(stream->Tell(), c.fits ? 22u : 2u);
      EXPECT_FALSE(stream->HasError());
      if (!c.fits) {
        char rest[20];
        ASSERT_EQ(stream->Read(rest, sizeof(rest)), 0);
        EXPECT_EQ(std::string(rest, sizeof(rest)), "abcdefghijklmnopqrst");
      }
    }
    {
      StreamInPtr stream = Make(CountedText(20, 2));
      ASSERT_NE(stream, nullptr);
      char16_t text[64];
      std::fill(std::begin(text), std::end(text), u'x');
      EXPECT_EQ(stream->ReadWString16(text, c.capacity), 20u);
      if (c.capacity > 0) {
        EXPECT_EQ(std::u16string(text), c.fits ? u"abcdefghijklmnopqrst" : u"");
      }
      EXPECT_EQ(stream->Tell(), c.fits ? 42u : 2u);
      EXPECT_FALSE(stream->HasError());
      if (!c.fits) {
        char16_t rest[20];
        // Reads 40 bytes straight into 16-bit units, which gives the right letters on a host that
        // stores the low byte first, as the data does.
        ASSERT_EQ(stream->Read(rest, sizeof(rest)), 0);
        EXPECT_EQ(std::u16string(rest, 20), u"abcdefghijklmnopqrst");
      }
    }
  }
}

TEST_P(StreamInConformance, AStringCutShortByTheEndReadsAsZeros) {
  std::vector<uint8_t> bytes = CountedText(50, 1);
  // The count still says 50, but only 10 characters follow it.
  bytes.resize(2 + 10);
  StreamInPtr stream = Make(bytes);
  ASSERT_NE(stream, nullptr);
  char text[64];
  std::memset(text, 'x', sizeof(text));
  // The text would fit the 64 places, so the read is tried and fails. The length is still 50 and
  // the ten characters that exist are not shown, so only the error flag tells a caller that the
  // text is bad.
  EXPECT_EQ(stream->ReadString16(text, sizeof(text)), 50u);
  EXPECT_TRUE(AllZero(reinterpret_cast<uint8_t*>(text), 51));
  EXPECT_TRUE(stream->HasError());
}

// ---- Outputs ----

TEST_P(StreamOutConformance, BytesArriveInOrderAndTellCountsThem) {
  const std::vector<uint8_t> bytes = RandomBytes(90000, 11);
  // The capacity is exactly what will be written, so an output of fixed size is filled to its last
  // byte.
  std::unique_ptr<StreamOutSink> sink = Make(bytes.size());
  ASSERT_NE(sink, nullptr);
  IStreamOut& stream = sink->Stream();
  EXPECT_EQ(stream.Tell(), 0u);
  size_t position = 0;
  // The pieces add up to 90000. Around a 4096 byte buffer they cover small writes, an empty one,
  // some far larger, one of exactly the buffer size and one a byte shorter.
  for (size_t piece : {1, 3, 0, 100, 5000, 17, 70000, 4096, 4095, 6688}) {
    ASSERT_EQ(stream.Write(bytes.data() + position, piece), 0) << "at " << position;
    position += piece;
    EXPECT_EQ(stream.Tell(), position);
  }
  ASSERT_EQ(position, bytes.size());
  EXPECT_FALSE(stream.HasError());
  // Finish comes last because it releases the stream that the reference above points to.
  EXPECT_EQ(sink->Finish(), bytes);
}

TEST_P(StreamOutConformance, CountedStringsAndVectorsReadBack) {
  std::unique_ptr<StreamOutSink> sink = Make(200000);
  ASSERT_NE(sink, nullptr);
  IStreamOut& out = sink->Stream();
  // The longest text a 16-bit count can describe.
  const std::string longest(65535, 'q');
  Vec3 vector{1.5f, -2.25f, 1e-30f};
  Quaternion rotation{0.5f, -0.5f, 0.5f, -0.5f};
  // The count is in bytes, not letters: the accented letter takes two in UTF-8, so five letters
  // count as 6.
  EXPECT_EQ(WriteString16(out, "h\xc3\xa9llo"), 0);
  EXPECT_EQ(WriteWString16(out, u"wide \u2713"), 0);
  // A null text is written as a count of 0 and reads back as an empty string.
  EXPECT_EQ(WriteString16(out, nullptr), 0);
  EXPECT_EQ(WriteString16(out, longest.c_str()), 0);
  EXPECT_EQ(TransferVec3(out, vector), 0);
  EXPECT_EQ(TransferQuaternion(out, rotation), 0);
  EXPECT_FALSE(out.HasError());
  const std::vector<uint8_t> bytes = sink->Finish();
  // One term for each count and its text in the order written, then three and four floats of 4
  // bytes: 65589 in all.
  ASSERT_EQ(bytes.size(), 2 + 6 + 2 + 12 + 2 + 2 + 65535 + 12 + 16u);

  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_NE(in, nullptr);
  char text[16];
  char16_t wide[16];
  EXPECT_EQ(in->ReadString16(text, 16), 6u);
  EXPECT_STREQ(text, "h\xc3\xa9llo");
  EXPECT_EQ(in->ReadWString16(wide, 16), 6u);
  EXPECT_EQ(std::u16string(wide), u"wide \u2713");
  EXPECT_EQ(in->ReadString16(text, 16), 0u);
  EXPECT_STREQ(text, "");
  std::vector<char> big(65536);
  EXPECT_EQ(in->ReadString16(big.data(), 65536), 65535u);
  EXPECT_EQ(std::string(big.data()), longest);
  Vec3 vectorBack;
  Quaternion rotationBack;
  EXPECT_EQ(TransferVec3(*in, vectorBack), 0);
  EXPECT_EQ(TransferQuaternion(*in, rotationBack), 0);
  // Compares the bit patterns, so a value that was merely close would not pass.
  EXPECT_EQ(std::memcmp(&vectorBack, &vector, sizeof(vector)), 0);
  EXPECT_EQ(std::memcmp(&rotationBack, &rotation, sizeof(rotation)), 0);
  EXPECT_FALSE(in->HasError());
  EXPECT_EQ(in->Tell(), in->Size());
}

TEST_P(StreamOutConformance, ATextTooLongToCountFailsWithoutWriting) {
  // Either text would fit 200000 bytes, the wide one taking 131072, so lack of space cannot be the
  // reason for the refusal.
  std::unique_ptr<StreamOutSink> sink = Make(200000);
  ASSERT_NE(sink, nullptr);
  IStreamOut& out = sink->Stream();
  ASSERT_EQ(out.Write("ab", 2), 0);
  const std::string tooLong(65536, 'q');
  const std::u16string tooLongWide(65536, u'q');
  EXPECT_EQ(WriteString16(out, tooLong.c_str()), 1);
  EXPECT_EQ(WriteWString16(out, tooLongWide.c_str()), 1);
  EXPECT_TRUE(out.HasError());
  // Still the two bytes of "ab": the length is checked before the count goes out, so no
  // half-written record is left.
  EXPECT_EQ(out.Tell(), 2u);
  // The bytes are not compared, because the kinds differ here: an atomic output with its error set
  // leaves no file behind.
  sink->Finish();
}

// GoogleTest reports a failure for a parameterised suite without instances. A program may link
// both suites and have only input or only output kinds, so both are allowed to stay empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StreamInConformance);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StreamOutConformance);

}  // namespace qv::test
