// Golden bit layouts of the object update record: the server's writer against the exact bits, and
// the client's reader taking the same bits back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/object/EngineObject.h"
#include "tests/net/replication/movement/BitText.h"

namespace qv {
namespace {

using test::BitsOf;
using test::BitText;
using test::ReaderOf;

// All three values are exact in binary floating point, so the tests can compare them with
// EXPECT_EQ after a trip through the raw float fields.
const Vec3 kPosition{1.5f, -2.25f, 300.0f};

// A turn about y alone: the half angle goes into y and w, while x and z stay 0. The same rotation
// therefore serves the one-byte heading, the short compressed form and the full form.
Quaternion YawRotation(float radians) { return {0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2)}; }

Quaternion RolledRotation() {
  // 90° about z: the y axis cannot be derived from the forward axis, so the long form is sent.
  return {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
}

// Position and rotation are filled in whatever the flags say, so a field missing from the output
// was left out by the writer's choice and not for want of data. Engine flags, object state and
// user value keep their defaults until a test sets them.
ObjectUpdateSource Source(uint32_t replicationFlags) {
  ObjectUpdateSource s;
  s.index = 0x1234;
  s.replicationFlags = replicationFlags;
  s.position = kPosition;
  s.rotation = YawRotation(0.7f);
  return s;
}

// Writes one record and checks that the reader consumes exactly it and re-encodes the same bits.
ObjectUpdateRecord WriteAndRead(const ObjectUpdateSource& s, uint32_t& pending, bool force,
                                RotationEncoding enc, std::string& bits, int& result) {
  // The caller's pending word is updated in place by the write. The encoding has to be handed to
  // the reader as well, because the record holds only a 16-bit index and a 5-bit field mask before
  // its data, with nothing to tell full from compressed rotations.
  CMessageWriter writer;
  result = WriteObjectUpdate(s, pending, force, enc, writer);
  bits = BitsOf(writer);
  ObjectUpdateRecord record;
  // A write with nothing to send leaves no bits at all, not even the index, so there is nothing to
  // parse and the caller gets a default record.
  if (bits.empty()) return record;
  CMessageReader reader = ReaderOf(bits);
  // EXPECT is used here because gtest's ASSERT macros return without a value and cannot be used in
  // a function that returns a record.
  EXPECT_EQ(ReadObjectUpdateRecord(reader, enc, record), MovementReadStatus::Ok);
  EXPECT_EQ(reader.GetBitsLeft(), 0u);
  CMessageWriter again;
  // Encoding the decoded record again exposes anything the reader dropped or altered, including
  // fields that the calling test does not compare itself.
  EncodeObjectUpdateRecord(record, enc, again);
  EXPECT_EQ(BitsOf(again), bits);
  return record;
}

TEST(ObjectUpdateLayout, EachFieldAlone) {
  const Quaternion yaw = YawRotation(0.7f);
  CompressedRotation shortBytes{};
  GetNetCompress().CompressRotation(yaw, shortBytes);
  // The expected strings below hard-code three bytes for the short form and the whole array for
  // the long one. These two assertions stop the test if the chosen rotations no longer compress to
  // those forms.
  ASSERT_TRUE(IsShortRotation(shortBytes));
  CompressedRotation longBytes{};
  GetNetCompress().CompressRotation(RolledRotation(), longBytes);
  ASSERT_FALSE(IsShortRotation(longBytes));

  // Every record starts with these 21 bits. In the mask 1 is animation, 2 rotation, 4 position, 8
  // heading and 0x10 the extra user value.
  auto head = [](uint8_t fields) { return BitText().Put(0x1234, 16).Put(fields, 5); };
  struct Case {
    const char* name;
    uint32_t replicationFlags;
    uint32_t engineFlags;
    uint32_t userValue;
    Quaternion rotation;
    RotationEncoding encoding;
    std::string expected;
  };
  // The extra case shows the user value's variable length: bytes go lowest first, each after a 1
  // bit, and a 0 bit ends them once the rest is zero. 0x00120034 gives 0x34, 0x00, 0x12 and then
  // the end bit. The zero byte in the middle must still be sent, or 0x12 would land in the wrong
  // place.
  const std::vector<Case> cases = {
      {"position", kMovementReplPosition, 0, 0, yaw, RotationEncoding::Full,
       head(4).Float(1.5f).Float(-2.25f).Float(300.0f).Str()},
      {"heading", kMovementReplRotation, kEngineFlagHeadingOnly, 0, yaw, RotationEncoding::Compressed,
       head(8).Put(static_cast<uint8_t>(EncodeYaw(yaw)), 8).Str()},
      {"full rotation, local", kMovementReplRotation, 0, 0, yaw, RotationEncoding::Full,
       head(2).Float(yaw.x).Float(yaw.y).Float(yaw.z).Float(yaw.w).Str()},
      {"full rotation, remote short", kMovementReplRotation, 0, 0, yaw, RotationEncoding::Compressed,
       head(2)
           .Put(static_cast<uint8_t>(shortBytes[0]), 8)
           .Put(static_cast<uint8_t>(shortBytes[1]), 8)
           .Put(static_cast<uint8_t>(shortBytes[2]), 8)
           .Str()},
      {"full rotation, remote long", kMovementReplRotation, 0, 0, RolledRotation(),
       RotationEncoding::Compressed,
       [&] {
         BitText t = head(2);
         // The cast comes first because a negative int8_t widened directly is sign-extended: -1
         // has to go out as 0xFF, not as a wider run of ones.
         for (int8_t b : longBytes) t.Put(static_cast<uint8_t>(b), 8);
         return t.Str();
       }()},
      {"animation, no trackers", kMovementReplAnimation, 0, 0, yaw, RotationEncoding::Full,
       head(1).Put(0, 1).Str()},
      {"extra", 0, 0, 0x00120034, yaw, RotationEncoding::Full,
       head(0x10).Put(1, 1).Put(0x34, 8).Put(1, 1).Put(0x00, 8).Put(1, 1).Put(0x12, 8).Put(0, 1).Str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectUpdateSource s = Source(c.replicationFlags);
    s.engineFlags = c.engineFlags;
    s.userValue = c.userValue;
    s.rotation = c.rotation;
    uint32_t pending = 0;
    std::string bits;
    int result = 0;
    // Forcing with an empty pending word makes the replication flags, engine flags and user value
    // alone decide what is written, so each case yields its one field and counts as complete.
    const ObjectUpdateRecord record = WriteAndRead(s, pending, true, c.encoding, bits, result);
    EXPECT_EQ(bits, c.expected);
    EXPECT_EQ(result, kObjectUpdateComplete);
    EXPECT_EQ(record.index, 0x1234);
  }
}

TEST(ObjectUpdateLayout, ReaderDecodesEachField) {
  ObjectUpdateSource s = Source(kMovementReplPosition | kMovementReplRotation);
  s.userValue = 0xDEADBEEF;
  s.rotation = RolledRotation();
  // Forced writes neither need pending bits nor add any, so this word stays 0 and can be reused
  // for all three writes below.
  uint32_t pending = 0;
  std::string bits;
  int result = 0;
  ObjectUpdateRecord r = WriteAndRead(s, pending, true, RotationEncoding::Full, bits, result);
  EXPECT_EQ(r.fields, kUpdateFieldPosition | kUpdateFieldRotation | kUpdateFieldExtra);
  EXPECT_EQ(r.position, kPosition);
  EXPECT_EQ(r.rotation.z, s.rotation.z);
  EXPECT_EQ(r.rotation.w, s.rotation.w);
  EXPECT_EQ(r.userValue, 0xDEADBEEFu);
  EXPECT_EQ(r.userValuePieces, 4);

  // Remote: the decompressed rotation is close to the sent one (same forward axis).
  r = WriteAndRead(s, pending, true, RotationEncoding::Compressed, bits, result);
  // Compression is lossy, and a quaternion and its negation are the same rotation, so the
  // directions are compared within a tolerance instead of the four components.
  const Vec3 sent = s.rotation.GetForward();
  const Vec3 got = r.rotation.GetForward();
  EXPECT_NEAR(sent.x, got.x, 0.03f);
  EXPECT_NEAR(sent.y, got.y, 0.03f);
  EXPECT_NEAR(sent.z, got.z, 0.03f);

  // Heading: the record carries the byte and the rotation it stands for.
  s.engineFlags = kEngineFlagHeadingOnly;
  s.rotation = YawRotation(-1.0f);
  r = WriteAndRead(s, pending, true, RotationEncoding::Full, bits, result);
  // Heading takes the place of rotation in the mask, and does so even though the full encoding was
  // asked for.
  EXPECT_EQ(r.fields & (kUpdateFieldHeading | kUpdateFieldRotation), kUpdateFieldHeading);
  EXPECT_EQ(r.heading, EncodeYaw(s.rotation));
  // The expected value is decoded from the byte, not taken from the source, since 8 bits cannot
  // hold -1 radian exactly. Both sides use the same decoding, so exact equality holds.
  const Quaternion expected = DecodeYaw(r.heading);
  EXPECT_EQ(r.rotation.y, expected.y);
  EXPECT_EQ(r.rotation.w, expected.w);
}

// (replication flags, state, engine flags, user value, pending, force) → (fields, result, pending).
TEST(ObjectUpdateLayout, FieldChoiceTable) {
  constexpr uint32_t P = kPendingPosition, R = kPendingRotation, A = kPendingAnimation, E = kPendingExtra,
                     S = kPendingPositionSentOnce;
  constexpr uint32_t kAll = kMovementReplPosition | kMovementReplRotation | kMovementReplAnimation;
  struct Case {
    const char* name;
    uint32_t replicationFlags;
    uint16_t state;
    uint32_t engineFlags;
    uint32_t userValue;
    uint32_t pending;
    bool force;
    uint8_t fields;
    int result;
    uint32_t pendingAfter;
  };
  // Unforced, a field goes out only if it is both wanted and pending, and only then is its pending
  // bit cleared; a suppressed field keeps its bit for later. Position takes two steps: P sends it
  // and leaves S, then S sends it again and leaves 0. A forced write sends every wanted field,
  // clears their bits and leaves S as it was. The result is complete when no wanted field was left
  // out, which is why position alone is partial under kAll but 7 is complete when the user value
  // is 0.
  const std::vector<Case> cases = {
      {"nothing pending", kAll, 0, 0, 5, 0, false, 0, kObjectUpdateNothing, 0},
      {"position pending sets sent-once", kAll, 0, 0, 0, P, false, 4, kObjectUpdatePartial, S},
      {"sent-once repeats position once", kAll, 0, 0, 0, S, false, 4, kObjectUpdatePartial, 0},
      {"position and sent-once both: fresh send", kAll, 0, 0, 0, P | S, false, 4, kObjectUpdatePartial, S},
      {"attached: no position, sent-once kept", kAll, kObjectStateAttached, 0, 0, P | S, false, 0,
       kObjectUpdateNothing, P | S},
      {"attached keeps animation", kAll, kObjectStateAttached, 0, 0, P | A, false, 1, kObjectUpdatePartial,
       P},
      {"position suppressed by flag 8", kAll | kMovementReplNoPosition, 0, 0, 0, P, false, 0,
       kObjectUpdateNothing, P},
      {"rotation pending", kAll, 0, 0, 0, R, false, 2, kObjectUpdatePartial, 0},
      {"heading only", kAll, 0, kEngineFlagHeadingOnly, 0, R, false, 8, kObjectUpdatePartial, 0},
      {"rotation suppressed by flag 0x10", kAll | kMovementReplNoRotation, 0, 0, 0, R, false, 0,
       kObjectUpdateNothing, R},
      {"animation suppressed by flag 0x20", kAll | kMovementReplNoAnimation, 0, 0, 0, A, false, 0,
       kObjectUpdateNothing, A},
      {"extra needs a user value", kAll, 0, 0, 0, E, false, 0, kObjectUpdateNothing, E},
      {"extra pending", kAll, 0, 0, 9, E, false, 0x10, kObjectUpdatePartial, 0},
      {"all four pending is complete", kAll, 0, 0, 9, P | R | A | E, false, 0x17, kObjectUpdateComplete, S},
      {"forced writes all wanted, no sent-once", kAll, 0, 0, 9, 0, true, 0x17, kObjectUpdateComplete, 0},
      {"forced clears pending, keeps sent-once", kAll, 0, 0, 0, P | R | S, true, 7, kObjectUpdateComplete, S},
      {"forced without wanted fields", 0, 0, 0, 0, P, true, 0, kObjectUpdateNothing, P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectUpdateSource s = Source(c.replicationFlags);
    s.objectState = c.state;
    s.engineFlags = c.engineFlags;
    s.userValue = c.userValue;
    uint32_t pending = c.pending | 0x3;  // unrelated bits survive
    std::string bits;
    int result = -1;
    const ObjectUpdateRecord record = WriteAndRead(s, pending, c.force, RotationEncoding::Full, bits, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(pending, c.pendingAfter | 0x3);
    // When nothing was written the record is only a default one, so the missing bits are checked
    // instead of the field mask.
    if (c.result == kObjectUpdateNothing) {
      EXPECT_TRUE(bits.empty());
    } else {
      EXPECT_EQ(record.fields, c.fields);
    }
  }
}

TEST(ObjectUpdateLayout, UnforcedPositionChangeReachesClientTwice) {
  const ObjectUpdateSource s = Source(kMovementReplPosition);
  uint32_t pending = kPendingPosition;
  const std::string expected =
      BitText().Put(0x1234, 16).Put(4, 5).Float(1.5f).Float(-2.25f).Float(300.0f).Str();
  std::vector<std::string> sent;
  // The pending word carries over between passes while each pass has its own writer:
  // kPendingPosition becomes kPendingPositionSentOnce, then 0, and the third pass writes nothing.
  for (int pass = 0; pass < 3; ++pass) {
    CMessageWriter writer;
    WriteObjectUpdate(s, pending, false, RotationEncoding::Full, writer);
    sent.push_back(BitsOf(writer));
  }
  EXPECT_EQ(sent[0], expected);
  EXPECT_EQ(sent[1], expected);
  EXPECT_EQ(sent[2], "");
  EXPECT_EQ(pending, 0u);
}

TEST(ObjectUpdateLayout, SourceFromEngineObject) {
  CEngineObject object;
  object.SetState(kObjectStateLive | kObjectStateAttached);
  object.SetUserFlag(77);
  const ObjectUpdateSource s = MakeObjectUpdateSource(object, 9, kMovementReplPosition);
  EXPECT_EQ(s.index, 9);
  EXPECT_EQ(s.objectState, kObjectStateLive | kObjectStateAttached);
  // Compared with the getter and not with 77, so the test does not depend on how SetUserFlag
  // places its argument in the user value.
  EXPECT_EQ(s.userValue, object.GetUserValue());
  EXPECT_EQ(s.replicationFlags, kMovementReplPosition);
}

}  // namespace
}  // namespace qv
