// Every typed write operation against the exact bits it must produce.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "engine/net/netmessage/NetMessageFormats.h"
#include "tests/net/netmessage/NetMessageTestKinds.h"

namespace qv::test {
namespace {

constexpr float kPi = 3.14159265358979f;

using Field = std::pair<uint32_t, uint32_t>;  // value, bit count

// Pairs one write call with the fields it must produce, in stream order. An empty list means that
// the call must write nothing.
struct GoldenCase {
  const char* name;
  Kind kind;
  std::function<void(CNetMessageWrite&, ReferenceWorld&)> write;
  std::vector<Field> bits;
};

// Floats are compared by their exact bits, with no tolerance.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// The angle is the middle argument of FromEuler, the turn about the up axis, in radians.
Quaternion Heading(float radians) {
  Quaternion q;
  q.FromEuler(0.0f, radians, 0.0f);
  return q;
}

// The callers pass the result's get() straight into a write call. The temporary reference lives
// until that full expression ends, which keeps the message alive for the whole write.
MessageRef<CNetMessageRead> EmptyRead() {
  CMessageReader empty;
  return Hold(CreatePlainReadMessage(empty));
}

// A length of 5 is no multiple of 8, so nested writes have to work in bits and not in bytes.
MessageRef<CNetMessageRead> FiveBits() {
  CMessageWriter writer;
  writer.WriteBits(0b10110, 5);
  CMessageReader reader(writer);
  return Hold(CreatePlainReadMessage(reader));
}

// The message kind decides how a reference is written. A null object takes no bits in a plain
// message, a 2-bit 0 in a server or client message and 0xFFFF in 16 bits in a save message.
// Directions use 13 bits for yaw and 11 for pitch: angle 0 is the middle code, 4096 and 1024,
// while +pi would give 8192, which does not fit in 13 bits, and is held at 8191. An angle that is
// not a number becomes code 0.
std::vector<GoldenCase> Cases() {
  return {
      {"string", Kind::kPlain, [](auto& m, auto&) { m.WriteString("ab"); }, {{'a', 8}, {'b', 8}, {0, 8}}},
      {"null string", Kind::kPlain, [](auto& m, auto&) { m.WriteString(nullptr); }, {{0, 8}}},
      {"wide string",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteWideString(u"\u00e9\u4e2d"); },
       {{0xE9, 16}, {0x4E2D, 16}, {0, 16}}},
      {"vector",
       Kind::kPlain,
       [](auto& m, auto&) {
         // Each component goes out as a full 32-bit float, so even 1e30 keeps its exact bits.
         m.WriteVector({1.0f, -2.5f, 1e30f});
       },
       {{FloatBits(1.0f), 32}, {FloatBits(-2.5f), 32}, {FloatBits(1e30f), 32}}},
      // Major −4 on y; A = trunc(0.75 × 262143) = 196607 = 0x2FFFF, sign differs; B = 0, sign
      // differs too; flags = axis 0x40 | A sign 0x20 | A high bits (2 << 3) | B sign 0x04.
      {"compressed vector",
       Kind::kPlain,
       [](auto& m, auto&) {
         // The ratio 3/4 becomes the 18-bit number 0x2FFFF, whose low 16 bits are 0xFFFF and whose
         // top two bits are 2. Those two go into the flags: 0x40 + 0x20 + 0x10 + 0x04 = 0x74.
         m.WriteCompressedVector({3.0f, -4.0f, 0.0f});
       },
       {{FloatBits(-4.0f), 32}, {0xFFFF, 16}, {0, 16}, {0x74, 8}}},
      {"compressed zero vector",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteCompressedVector({}); },
       {{0, 32}, {0, 16}, {0, 16}, {0, 8}}},
      // Short form: byte 0 stored negated (−63), byte 1 63, byte 2 127.
      {"identity rotation",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteCompressedRotation({}); },
       {{0xC1, 8}, {63, 8}, {127, 8}}},
      {"yaw +90", Kind::kPlain, [](auto& m, auto&) { m.WriteYaw(Heading(kPi / 2)); }, {{63, 8}}},
      {"yaw -90", Kind::kPlain, [](auto& m, auto&) { m.WriteYaw(Heading(-kPi / 2)); }, {{0xC1, 8}}},
      {"yaw 0", Kind::kPlain, [](auto& m, auto&) { m.WriteYaw({}); }, {{0, 8}}},
      {"direction (pi, pi/2)",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteCompressedDirection(kPi, kPi / 2); },
       {{8191, 13}, {2047, 11}}},
      {"direction (0, 0)",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteCompressedDirection(0.0f, 0.0f); },
       {{4096, 13}, {1024, 11}}},
      {"direction (-pi, -pi/2)",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteCompressedDirection(-kPi, -kPi / 2); },
       {{0, 13}, {0, 11}}},
      {"direction NaN",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteCompressedDirection(NAN, NAN); },
       {{0, 13}, {0, 11}}},
      {"nested empty message",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteMessage(EmptyRead().get()); },
       {{0, 32}}},
      {"nested null message", Kind::kPlain, [](auto& m, auto&) { m.WriteMessage(nullptr); }, {{0, 32}}},
      {"nested 5-bit message",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteMessage(FiveBits().get()); },
       {{5, 32}, {0b10110, 5}}},
      {"raw 5-bit message",
       Kind::kPlain,
       [](auto& m, auto&) { m.WriteMessageRaw(FiveBits().get()); },
       {{0b10110, 5}}},
      {"record none", Kind::kPlain, [](auto& m, auto&) { m.WriteRecordRef(nullptr); }, {{0, 1}}},
      {"record", Kind::kPlain, [](auto& m, auto& w) { m.WriteRecordRef(&w.records[1]); }, {{1, 1}, {20, 32}}},
      {"plain object", Kind::kPlain, [](auto& m, auto& w) { m.WriteObject(&w.replicated); }, {}},
      {"plain client", Kind::kPlain, [](auto& m, auto& w) { m.WriteClientRef(AsRecord(&w.client)); }, {}},
      {"server null object", Kind::kServer, [](auto& m, auto&) { m.WriteObject(nullptr); }, {{0, 2}}},
      // Handle 300 packed: 44 in 8 bits, 1 (more), 1 in 4 bits, 0 (last).
      {"server object",
       Kind::kServer,
       [](auto& m, auto& w) { m.WriteObject(&w.replicated); },
       {{1, 2}, {44, 8}, {1, 1}, {1, 4}, {0, 1}, {0x1234, 16}}},
      {"server object without handle",
       Kind::kServer,
       [](auto& m, auto& w) { m.WriteObject(&w.clientOnly); },
       {{0, 2}}},
      {"client null object", Kind::kClient, [](auto& m, auto&) { m.WriteObject(nullptr); }, {{0, 2}}},
      // The same handle through the client's table (its own serial).
      {"client object",
       Kind::kClient,
       [](auto& m, auto& w) { m.WriteObject(&w.replicated); },
       {{1, 2}, {44, 8}, {1, 1}, {1, 4}, {0, 1}, {7, 16}}},
      {"client-made object",
       Kind::kClient,
       [](auto& m, auto& w) { m.WriteObject(&w.clientOnly); },
       {{2, 2}, {1, 16}}},
      {"save null object", Kind::kSave, [](auto& m, auto&) { m.WriteObject(nullptr); }, {{0xFFFF, 16}}},
      {"save object", Kind::kSave, [](auto& m, auto& w) { m.WriteObject(&w.replicated); }, {{42, 16}}},
      {"server client",
       Kind::kServer,
       [](auto& m, auto& w) { m.WriteClientRef(AsRecord(&w.client)); },
       {{77, 32}}},
      {"client client",
       Kind::kClient,
       [](auto& m, auto& w) { m.WriteClientRef(AsRecord(&w.client)); },
       {{77, 32}}},
      {"save null client",
       Kind::kSave,
       [](auto& m, auto&) { m.WriteClientRef(nullptr); },
       {{0xFFFFFFFF, 32}}},
  };
}

// Writes each case into a new message, turns it into a read message and reads the same fields back
// with ReadBits. Equal sizes and an exact end show that nothing extra was written.
TEST(NetMessageGolden, EveryTypedWriteGivesItsBits) {
  ReferenceWorld world;
  for (const GoldenCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Factory functions give a message with a count of 0, which Hold raises to 1.
    MessageRef<CNetMessageWrite> out = Hold(MakeWriteMessage(c.kind));
    c.write(*out.get(), world);
    uint32_t expectedSize = 0;
    for (const Field& f : c.bits) expectedSize += f.second;
    EXPECT_EQ(out->GetSize(), expectedSize);
    // A case without fields has a size of 0 and must report itself as empty.
    EXPECT_EQ(out->IsEmpty(), expectedSize == 0);

    // CreateReadMessage already returns a counted reference, so it goes straight into MessageRef.
    // Using Hold here would add a second count and leak the message.
    MessageRef<CNetMessageRead> in(out->CreateReadMessage());
    ASSERT_TRUE(in);
    ASSERT_EQ(in->GetSize(), expectedSize);
    for (const Field& f : c.bits) EXPECT_EQ(in->ReadBits(f.second), f.first);
    EXPECT_TRUE(in->AtEnd());
  }
}

TEST(NetMessageGolden, HeadingAndDirectionEdgeCases) {
  // −π × 40.425354 = −126.99999, truncated toward zero.
  EXPECT_EQ(EncodeYawAngle(-kPi), -126);
  // Truncation works toward zero on both sides, so +pi and -pi give codes of equal size.
  EXPECT_EQ(EncodeYawAngle(kPi), 126);
  // The code times the step: -126 * 0.02473695 is about -3.1169, a little short of -pi because of
  // the truncation.
  EXPECT_NEAR(DecodeYawAngle(-126), -3.1169f, 1e-4f);

  // The 8 bits of −126 read back as a rotation about the up axis by −3.1169.
  MessageRef<CNetMessageRead> in = ReadOver(Kind::kPlain, [](CMessageWriter& w) { w.WriteBits(0x82, 8); });
  // The byte 0x82 is 130 unsigned and has to be read as signed, 130 - 256 = -126. Without the sign
  // the heading would be wrong.
  const Quaternion yaw = in->ReadYaw();
  const Quaternion expected = Heading(-126 * 0.02473695f);
  EXPECT_FLOAT_EQ(yaw.x, expected.x);
  EXPECT_FLOAT_EQ(yaw.y, expected.y);
  EXPECT_FLOAT_EQ(yaw.z, expected.z);
  EXPECT_FLOAT_EQ(yaw.w, expected.w);
  EXPECT_EQ(in->Tell(), 8u);

  // Codes 8191 / 2047 read back as π − 2π/8192 and π/2 − π/2048.
  in = ReadOver(Kind::kPlain, [](CMessageWriter& w) {
    w.WriteBits(8191, 13);
    w.WriteBits(2047, 11);
  });
  float readYaw = 0.0f;
  float readPitch = 0.0f;
  in->ReadCompressedDirection(readYaw, readPitch);
  // Code 8192 would be +pi, so 8191 lies one step of 2 * pi / 8192 below it. Decoding gives the
  // lower edge of a step and not its middle.
  EXPECT_NEAR(readYaw, kPi - 2 * kPi / 8192, 1e-6f);
  EXPECT_NEAR(readPitch, kPi / 2 - kPi / 2048, 1e-6f);
  // 13 bits of yaw and 11 bits of pitch.
  EXPECT_EQ(in->Tell(), 24u);
}

TEST(NetMessageGolden, EmptyNestedMessageReadsAsEmptyAndMovesThirtyTwoBits) {
  MessageRef<CNetMessageRead> in = ReadOver(Kind::kPlain, [](CMessageWriter& w) {
    w.WriteBits(0, 32);
    // Marks what follows the nested message, to show that the outer position stops right after the
    // size field.
    w.WriteBits(0x2A, 8);
  });
  MessageRef<CNetMessageRead> nested(in->ReadMessage());
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->GetSize(), 0u);
  EXPECT_TRUE(nested->AtEnd());
  // Reading past the nested end gives 0 and must not run on into the 0x2A of the outer message.
  EXPECT_EQ(nested->ReadBits(8), 0u);
  EXPECT_EQ(in->Tell(), 32u);
  EXPECT_EQ(in->ReadBits(8), 0x2Au);
}

TEST(NetMessageGolden, NestedSizeFromTheWireIsClampedToWhatIsLeft) {
  MessageRef<CNetMessageRead> in = ReadOver(Kind::kServer, [](CMessageWriter& w) {
    // Claims far more bits than the 9 that follow. Added to position 32 in 32-bit arithmetic, this
    // size would wrap around to 16, so it has to be limited before the position moves.
    w.WriteBits(0xFFFFFFF0u, 32);
    w.WriteBits(0x1FF, 9);
  });
  MessageRef<CNetMessageRead> nested(in->ReadMessage());
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->GetSize(), 9u);
  EXPECT_EQ(nested->ReadBits(9), 0x1FFu);
  EXPECT_TRUE(in->AtEnd());
  // 32 bits of size and the 9 bits that were really there.
  EXPECT_EQ(in->Tell(), 41u);
}

TEST(NetRecordTable, BinarySearchUsesUnsignedIds) {
  std::vector<TestRecord> records(5);
  // Sorted as unsigned numbers, as the search requires. Compared as signed, the last two would be
  // negative and come before 0, and the search would turn the wrong way.
  const uint32_t ids[] = {0, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE};
  for (size_t i = 0; i < records.size(); ++i) records[i].id = ids[i];
  NetRecordTable table;
  // A value other than zero shows that the search takes no notice of this field.
  table.reserved0 = 0xDEADBEEF;
  table.count = static_cast<uint32_t>(records.size());
  // The table only points into the vector, so the vector must not grow or go away while the table
  // is in use.
  table.records = records.data();
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(FindNetRecord(&table, ids[i]), &records[i]) << i;
  // Covers the gaps between ids as well as a value above the largest one.
  for (uint32_t absent : {1u, 8u, 0x80000001u, 0xFFFFFFFFu})
    EXPECT_EQ(FindNetRecord(&table, absent), nullptr);
  // A null table and a table without records both give null, even for id 0.
  EXPECT_EQ(FindNetRecord(nullptr, 7), nullptr);
  NetRecordTable empty;
  EXPECT_EQ(FindNetRecord(&empty, 0), nullptr);
}

}  // namespace
}  // namespace qv::test
