// Write-then-read of every typed field, for every kind, with stub reference tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/net/netmessage/NetMessageFormats.h"
#include "tests/net/netmessage/NetMessageTestKinds.h"

namespace qv::test {
namespace {

// Writes one message holding each typed field, turns it into a read message and checks the values,
// once per message kind. The reads must repeat the order of the writes, because each field begins
// where the one before it ended. Exact fields are compared for equality, and lossy ones against a
// tolerance or against the compressor's own result. The fixture's world keeps the reference tables
// registered throughout, so written pointers can be resolved to the same objects, except in a
// plain message, where object and client references come back null.
constexpr float kPi = 3.14159265358979f;

// The second angle is the yaw in radians: Euler(0, -1, 0) is later read back as a heading of -1.
Quaternion Euler(float a, float b, float c) {
  Quaternion q;
  q.FromEuler(a, b, c);
  return q;
}

// What ICompress makes of a rotation: the messages must give exactly this back.
Quaternion ThroughCompression(const Quaternion& q) {
  CompressedRotation bytes{};
  GetNetCompress().CompressRotation(q, bytes);
  Quaternion out;
  GetNetCompress().DecompressRotation(bytes, out);
  return out;
}

// Exact comparison is right here because both rotations have been through the same compression.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.w, b.w);
}

// Absolute dot product of two unit quaternions: 1 means the same rotation. The absolute value is
// needed because q and -q describe one rotation.
float Closeness(const Quaternion& a, const Quaternion& b) {
  return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

class NetMessageRoundTrip : public ::testing::TestWithParam<Kind> {
 protected:
  ReferenceWorld world;
};

TEST_P(NetMessageRoundTrip, EveryTypedFieldComesBack) {
  const Kind kind = GetParam();
  const bool hasRefs = kind != Kind::kPlain;
  const Vec3 packedVector{1234.5f, -0.25f, 77.0f};
  // An infinity and a value near the float maximum would not survive scaling or clamping, so they
  // show that the raw form keeps the bits.
  const Vec3 rawVector{1.5f, -INFINITY, 3.0e38f};
  const Quaternion flatRotation = Euler(0.0f, 1.0f, 0.0f);
  const Quaternion rolledRotation = Euler(0.3f, -2.0f, 0.9f);
  const uint8_t data[3] = {0xA5, 0x5A, 0x0F};

  MessageRef<CNetMessageRead> nested;
  {
    MessageRef<CNetMessageWrite> inner = Hold(MakeWriteMessage(kind));
    inner->WriteBits(0xABC, 12);
    inner->WriteString("inner");
    inner->WriteObject(&world.replicated);
    // The read message keeps the content after the inner writer is released at the end of this
    // block.
    nested = MessageRef<CNetMessageRead>(inner->CreateReadMessage());
  }
  ASSERT_TRUE(nested);

  MessageRef<CNetMessageWrite> out = Hold(MakeWriteMessage(kind));
  out->WriteBits(0x5, 3);
  out->WriteBits64(0x89ABCDEF, 0x12345, 50);
  // 20 bits are two whole bytes and the low four bits of the third; 0x0F has nothing above those,
  // so it can come back unchanged.
  out->WriteData(data, 20);
  out->WriteString("hello");
  out->WriteWideString(u"wide \u00fc");
  out->WriteCompressedVector(packedVector);
  out->WriteVector(rawVector);
  out->WriteCompressedRotation(flatRotation);
  out->WriteCompressedRotation(rolledRotation);
  out->WriteObject(&world.replicated);
  out->WriteObject(&world.clientOnly);
  out->WriteObject(nullptr);
  out->WriteYaw(Euler(0.0f, -1.0f, 0.0f));
  out->WriteRecordRef(&world.records[2]);
  out->WriteRecordRef(nullptr);
  out->WriteClientRef(AsRecord(&world.client));
  out->WriteClientRef(nullptr);
  out->WriteCompressedDirection(0.5f, -0.25f);
  out->WriteMessage(nested.get());
  out->WriteMessageRaw(nested.get());
  // A closing bit after the raw copy, which carries no size: reading too few or too many of its
  // bits would show up here or at the end check.
  out->WriteBits(1, 1);
  // Taken before CreateReadMessage, which leaves the writer empty.
  const uint32_t written = out->GetSize();

  MessageRef<CNetMessageRead> in(out->CreateReadMessage());
  ASSERT_TRUE(in);
  EXPECT_TRUE(out->IsEmpty());
  EXPECT_EQ(in->GetSize(), written);
  EXPECT_EQ(in->GetOwner(), 2u);

  EXPECT_EQ(in->ReadBits(3), 0x5u);
  // The low word supplies 32 bits and the high word 18. 0x12345 needs 17, so the mask cuts nothing
  // off.
  EXPECT_EQ(in->ReadBits64(50), (uint64_t{0x12345} << 32 | 0x89ABCDEF) & ((uint64_t{1} << 50) - 1));
  uint8_t readData[3] = {};
  in->ReadData(readData, 20);
  EXPECT_EQ(readData[0], 0xA5);
  EXPECT_EQ(readData[1], 0x5A);
  EXPECT_EQ(readData[2], 0x0F);
  char text[16];
  // The returned length leaves out the terminator: 5 for "hello".
  EXPECT_EQ(in->ReadString(text, sizeof(text)), 5u);
  EXPECT_STREQ(text, "hello");
  char16_t wide[16];
  EXPECT_EQ(in->ReadWideString(wide, 16), 6u);
  EXPECT_EQ(std::u16string(wide), u"wide \u00fc");

  const Vec3 v = in->ReadCompressedVector();
  // x, the largest component here, must return to within float rounding, while y and z may be off
  // by up to 0.01.
  EXPECT_FLOAT_EQ(v.x, packedVector.x);
  EXPECT_NEAR(v.y, packedVector.y, 1e-2f);
  EXPECT_NEAR(v.z, packedVector.z, 1e-2f);
  const Vec3 raw = in->ReadVector();
  // Comparing bit patterns is stricter than comparing floats, which would accept -0 for +0.
  EXPECT_EQ(std::bit_cast<uint32_t>(raw.x), std::bit_cast<uint32_t>(rawVector.x));
  EXPECT_EQ(std::bit_cast<uint32_t>(raw.y), std::bit_cast<uint32_t>(rawVector.y));
  EXPECT_EQ(std::bit_cast<uint32_t>(raw.z), std::bit_cast<uint32_t>(rawVector.z));

  uint32_t before = in->Tell();
  const Quaternion flat = in->ReadCompressedRotation();
  EXPECT_EQ(in->Tell() - before, 24u);  // no roll: the short form
  ExpectSameRotation(flat, ThroughCompression(flatRotation));
  EXPECT_GT(Closeness(flat, flatRotation), 0.999f);
  before = in->Tell();
  const Quaternion rolled = in->ReadCompressedRotation();
  // A rotation with roll takes the long form, twice the 24 bits of the short one.
  EXPECT_EQ(in->Tell() - before, 48u);
  ExpectSameRotation(rolled, ThroughCompression(rolledRotation));
  EXPECT_GT(Closeness(rolled, rolledRotation), 0.999f);

  EXPECT_EQ(in->ReadObject(), hasRefs ? &world.replicated : nullptr);
  // Only a client message can name a client-made object (the owner value 2 picks the slot's
  // second entry, the client's object).
  EXPECT_EQ(in->ReadObject(), kind == Kind::kClient ? &world.clientOnly : nullptr);
  EXPECT_EQ(in->ReadObject(), nullptr);

  const Quaternion yaw = in->ReadYaw();
  const Vec3 forward = yaw.GetForward();
  // Compares the heading of the forward vector, so the sign of the quaternion does not matter.
  EXPECT_NEAR(std::atan2(forward.x, forward.z), -1.0f, 0.025f);

  // The message does not hold the pointer; the reader finds the record again in the table it is
  // given.
  EXPECT_EQ(in->ReadRecordRef(&world.recordTable), &world.records[2]);
  EXPECT_EQ(in->ReadRecordRef(&world.recordTable), nullptr);
  EXPECT_EQ(in->ReadClientRef(), hasRefs ? AsRecord(&world.client) : nullptr);
  EXPECT_EQ(in->ReadClientRef(), nullptr);

  float dirYaw = 0.0f;
  float dirPitch = 0.0f;
  in->ReadCompressedDirection(dirYaw, dirPitch);
  // The allowed errors come to about 0.00077 radians for yaw and 0.0015 for pitch.
  EXPECT_NEAR(dirYaw, 0.5f, 2 * kPi / 8192);
  EXPECT_NEAR(dirPitch, -0.25f, kPi / 2048);

  // ReadMessage returns a reference the caller owns, so it is not passed through Hold.
  MessageRef<CNetMessageRead> readNested(in->ReadMessage());
  ASSERT_TRUE(readNested);
  EXPECT_EQ(readNested->GetSize(), nested->GetSize());
  EXPECT_EQ(readNested->ReadBits(12), 0xABCu);
  EXPECT_EQ(readNested->ReadString(text, sizeof(text)), 5u);
  EXPECT_STREQ(text, "inner");
  // The nested message is of the same kind: it resolves the same references.
  EXPECT_EQ(readNested->ReadObject(), hasRefs ? &world.replicated : nullptr);
  EXPECT_TRUE(readNested->AtEnd());

  // The raw copy: the same bits without a size.
  EXPECT_EQ(in->ReadBits(12), 0xABCu);
  EXPECT_EQ(in->ReadString(text, sizeof(text)), 5u);
  EXPECT_EQ(in->ReadObject(), hasRefs ? &world.replicated : nullptr);
  EXPECT_EQ(in->ReadBits(1), 1u);
  EXPECT_TRUE(in->AtEnd());
  EXPECT_EQ(in->BitsLeft(), 0u);
}

// The kind's name becomes the test's suffix; GoogleTest requires these to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, NetMessageRoundTrip,
                         ::testing::Values(Kind::kPlain, Kind::kServer, Kind::kClient, Kind::kSave),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace qv::test
