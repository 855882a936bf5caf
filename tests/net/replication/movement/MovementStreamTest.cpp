// The client's reader over hostile input, and the movement stream as a whole.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "engine/net/replication/movement/ObjectUpdates.h"
#include "tests/net/replication/movement/BitText.h"

namespace qv {
namespace {

using test::BitsOf;
using test::BitText;
using test::ReaderOf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Returns only the status and drops the record; tests that need the contents call the reader
// themselves.
MovementReadStatus ReadBits(const std::string& bits, RotationEncoding enc = RotationEncoding::Full) {
  CMessageReader reader = ReaderOf(bits);
  ObjectUpdateRecord record;
  return ReadObjectUpdateRecord(reader, enc, record);
}

// Holds one tracker in which only the rate and weight are floats. The rest stays fixed and valid,
// so a non-finite result must come from one of these two arguments.
std::string TrackerBits(float rate, float weight) {
  return BitText()
      .Put(1, 1)
      .Put(1, 1)
      .Put(1, 1)
      .Put(5, 32)
      .Put(0, 1)
      .Put(0, 1)
      .Put(0, 2)
      .Put(0, 4)
      .Put(1, 1)
      .Float(rate)
      .Put(1, 1)
      .Float(weight)
      .Put(0, 1)
      .Str();
}

TEST(MovementReader, NonFiniteFloatsFailTheRecord) {
  // A record opens with a 16-bit object index, here 3, and a 5-bit field mask: 4 selects the
  // position, 2 the rotation and 1 the trackers.
  auto head = [](uint8_t fields) { return BitText().Put(3, 16).Put(fields, 5); };
  struct Case {
    const char* name;
    std::string bits;
  };
  const Case cases[] = {
      {"position NaN", head(4).Float(0).Float(kNaN).Float(0).Str()},
      {"position infinity", head(4).Float(-kInf).Float(0).Float(0).Str()},
      {"rotation NaN", head(2).Float(0).Float(0).Float(0).Float(kNaN).Str()},
      {"tracker rate", head(1).Append(TrackerBits(kInf, 1.0f)).Str()},
      {"tracker weight", head(1).Append(TrackerBits(2.0f, kNaN)).Str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadBits(c.bits), MovementReadStatus::NonFiniteFloat);
    // Dropping the first 16 bits removes the index, because the skipping function starts at the
    // field mask. It must report bad floats just as the full reader does, so that records of
    // unknown objects are checked too.
    CMessageReader reader = ReaderOf(c.bits.substr(16));
    EXPECT_EQ(SkipObjectUpdateBody(reader, RotationEncoding::Full), MovementReadStatus::NonFiniteFloat);
  }
  // The same finite values pass.
  EXPECT_EQ(ReadBits(head(1).Append(TrackerBits(2.0f, 0.5f)).Str()), MovementReadStatus::Ok);
}

TEST(MovementReader, UserValueOfMoreThanFourPiecesFails) {
  // Mask 0x10 selects the user value. It comes in bytes, each after a 1 bit, and a 0 bit ends it;
  // four bytes already fill 32 bits.
  BitText four = BitText().Put(3, 16).Put(0x10, 5);
  for (int i = 0; i < 4; ++i) four.Put(1, 1).Put(0xFF, 8);
  EXPECT_EQ(ReadBits(BitText(four).Put(0, 1).Str()), MovementReadStatus::Ok);
  // Works on a copy because Put changes the object it is called on. The fifth byte is complete and
  // ended properly, so the error is the length and not a cut.
  EXPECT_EQ(ReadBits(BitText(four).Put(1, 1).Put(0x01, 8).Put(0, 1).Str()),
            MovementReadStatus::UserValueTooLong);
}

TEST(MovementReader, EveryCutShortRecordIsTruncated) {
  ObjectUpdateSource s;
  s.index = 11;
  // Position, rotation and trackers are all present, and the user value takes two bytes, so the
  // cuts fall inside many kinds of field.
  s.replicationFlags = kMovementReplPosition | kMovementReplRotation | kMovementReplAnimation;
  s.userValue = 0x0102;
  TrackerState main;
  main.animationResolved = true;
  main.rate = 3.0f;
  TrackerState other;
  other.id = 2;
  other.animationResolved = true;
  other.blendSlot = 12;
  const TrackerState trackers[] = {main, other};
  s.trackers = trackers;
  for (RotationEncoding enc : {RotationEncoding::Full, RotationEncoding::Compressed}) {
    CMessageWriter writer;
    uint32_t pending = 0;
    ASSERT_EQ(WriteObjectUpdate(s, pending, true, enc, writer), kObjectUpdateComplete);
    const std::string bits = BitsOf(writer);
    // The whole record has to pass first; otherwise the failures below would say nothing about the
    // cuts.
    ASSERT_EQ(ReadBits(bits, enc), MovementReadStatus::Ok);
    for (size_t cut = 0; cut < bits.size(); ++cut) {
      // No prefix may pass or report another error. A reader that took missing bits for zeros
      // could see a valid end of a list or value here.
      ASSERT_EQ(ReadBits(bits.substr(0, cut), enc), MovementReadStatus::Truncated) << cut;
    }
  }
}

TEST(MovementReader, CompressedRotationFormsByTopBit) {
  // Top bit of the first byte set: three bytes; clear: six.
  const std::string shortForm = BitText().Put(1, 16).Put(2, 5).Put(0x85, 8).Put(0x10, 8).Put(0x20, 8).Str();
  const std::string longForm = BitText()
                                   .Put(1, 16)
                                   .Put(2, 5)
                                   .Put(0x05, 8)
                                   .Put(0x10, 8)
                                   .Put(0x20, 8)
                                   .Put(0x7F, 8)
                                   .Put(0, 8)
                                   .Put(0, 8)
                                   .Str();
  for (const std::string& bits : {shortForm, longForm}) {
    CMessageReader reader = ReaderOf(bits);
    ObjectUpdateRecord record;
    ASSERT_EQ(ReadObjectUpdateRecord(reader, RotationEncoding::Compressed, record), MovementReadStatus::Ok);
    // A wrong choice of length would leave bits over or run out of input.
    EXPECT_EQ(reader.GetBitsLeft(), 0u);
    const Quaternion& q = record.rotation;
    // Either form must unpack to a unit quaternion, within the error of the compression.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-3f);
    CMessageWriter again;
    EncodeObjectUpdateRecord(record, RotationEncoding::Compressed, again);
    // Encoding the decoded record must also choose the same form again, or the lengths would
    // differ.
    EXPECT_EQ(BitsOf(again), bits);
  }
}

// Stands in for the client's object table: known decides which records are delivered, and accept
// is the answer to each of them. A record is stored before the answer is given, so a refused one
// still counts.
struct RecordingSink : IMovementStreamSink {
  std::set<uint16_t> known;
  std::vector<uint32_t> times;
  std::vector<ObjectUpdateRecord> records;
  bool accept = true;
  void OnServerTime(uint32_t ms) override { times.push_back(ms); }
  bool IsKnownObject(uint16_t index) override { return known.count(index) != 0; }
  bool OnObjectUpdate(const ObjectUpdateRecord& record) override {
    records.push_back(record);
    return accept;
  }
};

// A message body as the server sends it: time record, then records for objects 1, 2 (with
// trackers and a user value) and 3.
std::string ServerStream() {
  CMessageWriter writer;
  WriteServerTimeRecord(123456, writer);
  TrackerState main;
  main.animationResolved = true;
  main.timeMs = 70000;
  TrackerState other;
  other.id = 1;
  other.animationResolved = true;
  other.blendSlot = 9;
  other.weight = 0.5f;
  const TrackerState trackers[] = {main, other};
  // The three objects share the same two trackers, and their x position equals their index, which
  // lets a test tell whose data it received.
  for (uint16_t index : {1, 2, 3}) {
    ObjectUpdateSource s;
    s.index = index;
    s.replicationFlags = kMovementReplPosition | kMovementReplRotation | kMovementReplAnimation;
    s.position = {static_cast<float>(index), 0, 0};
    // 0xABCDEF takes three bytes, so object 2 has a longer record than its neighbours. A value of
    // 0 adds no such bytes.
    s.userValue = index == 2 ? 0xABCDEF : 0;
    s.trackers = trackers;
    uint32_t pending = 0;
    WriteObjectUpdate(s, pending, true, RotationEncoding::Compressed, writer);
  }
  return BitsOf(writer);
}

TEST(MovementStream, UnknownIdsAreConsumedWithTheirTrackers) {
  RecordingSink sink;
  // Object 2 is left out on purpose. Its record sits between two known ones, so the reader must
  // consume exactly its length to find object 3.
  sink.known = {1, 3};
  CMessageReader reader = ReaderOf(ServerStream());
  EXPECT_EQ(ReadMovementStream(reader, RotationEncoding::Compressed, sink), MovementReadStatus::Ok);
  EXPECT_EQ(sink.times, std::vector<uint32_t>{123456});
  ASSERT_EQ(sink.records.size(), 2u);
  EXPECT_EQ(sink.records[0].index, 1);
  EXPECT_EQ(sink.records[1].index, 3);
  // Position, blend slot and weight of object 3 come out right only if the skipped record was
  // measured to the bit.
  EXPECT_EQ(sink.records[1].position.x, 3.0f);
  ASSERT_EQ(sink.records[1].trackers.size(), 2u);
  EXPECT_EQ(sink.records[1].trackers[1].blendSlot, 9);
  EXPECT_EQ(sink.records[1].trackers[1].weight, 0.5f);
}

TEST(MovementStream, EntryByEntry) {
  CMessageReader reader = ReaderOf(ServerStream());
  MovementEntry entry;
  ASSERT_EQ(ReadMovementEntry(reader, RotationEncoding::Compressed, entry), MovementReadStatus::Ok);
  EXPECT_TRUE(entry.isServerTime);
  EXPECT_EQ(entry.serverTimeMs, 123456u);
  // The same entry is reused for each read. Its tracker list must be replaced and not extended:
  // after three objects it holds 2 trackers, not 6.
  for (uint16_t index : {1, 2, 3}) {
    ASSERT_EQ(ReadMovementEntry(reader, RotationEncoding::Compressed, entry), MovementReadStatus::Ok);
    EXPECT_FALSE(entry.isServerTime);
    EXPECT_EQ(entry.record.index, index);
  }
  EXPECT_EQ(entry.record.trackers.size(), 2u);
  EXPECT_EQ(reader.GetBitsLeft(), 0u);
}

TEST(MovementStream, FailuresEndTheStream) {
  RecordingSink sink;
  sink.known = {1, 2, 3};
  // The sink refuses the first record, so the stream must stop with Rejected and leave objects 2
  // and 3 undelivered.
  sink.accept = false;
  CMessageReader reader = ReaderOf(ServerStream());
  EXPECT_EQ(ReadMovementStream(reader, RotationEncoding::Compressed, sink), MovementReadStatus::Rejected);
  EXPECT_EQ(sink.records.size(), 1u);

  // Trailing bits that cannot hold an entry, and a time record cut short.
  for (const std::string& tail : {std::string("101"), BitText().Put(0xFFFF, 16).Put(5, 20).Str()}) {
    // Three bits are too few for a 16-bit index. In the other tail 0xFFFF stands in the place of
    // an index and opens a time record, but only 20 bits follow.
    RecordingSink all;
    all.known = {1, 2, 3};
    CMessageReader cut = ReaderOf(ServerStream() + tail);
    EXPECT_EQ(ReadMovementStream(cut, RotationEncoding::Compressed, all), MovementReadStatus::Truncated);
    // The error comes after the whole records, which have already reached the sink. Delivery is
    // not undone when a later entry fails.
    EXPECT_EQ(all.records.size(), 3u);
  }
  EXPECT_STRNE(DescribeMovementReadStatus(MovementReadStatus::Truncated), "");
}

}  // namespace
}  // namespace qv
