/*
 * Checks the replication record formats bit by bit in both directions. The golden tests fill a
 * record, encode it into a message writer and compare the result with a '0'/'1' string put
 * together field by field. The decode tests start from such strings, many of them malformed, and
 * check which ones the decoders accept. Update records do not carry the object's kind, its earlier
 * engine flags or the link type, so encoder and decoder must be given the same context to agree on
 * the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "tests/net/replication/format/BitString.h"

namespace qv {
namespace {

using test::BitsWritten;
using test::Field;
using test::FloatField;
using test::PackedField;
using test::ReaderOf;
using test::StringField;

// Floats go out as their raw 32 bits, so the comparison is exact and a vector takes 96 bits.
std::string Vec3Field(const Vec3& v) { return FloatField(v.x) + FloatField(v.y) + FloatField(v.z); }
std::string QuatField(const Quaternion& q) {
  return FloatField(q.x) + FloatField(q.y) + FloatField(q.z) + FloatField(q.w);
}

// ---- simple records --------------------------------------------------------------------------

TEST(ReplFormatGolden, SimpleRecords) {
  {
    CMessageWriter w;
    EncodeObjectRemoval(w, 300);
    // 300 does not fit the first piece: 8 bits hold 44, a 1 continues, 4 bits hold 300 >> 8 = 1,
    // and a 0 ends it, 14 bits in all.
    EXPECT_EQ(BitsWritten(w), PackedField(300));
  }
  {
    CMessageWriter w;
    // Unlike a handle, this value is written as a plain 32-bit field with no continuation bits.
    EncodeBundleRemoval(w, 0xA1B2C3D4u);
    EXPECT_EQ(BitsWritten(w), Field(0xA1B2C3D4u, 32));
  }
  {
    CMessageWriter w;
    BundleAdditionRecord r;
    std::strcpy(r.name, "maps\\arena.bndl");
    EncodeBundleAddition(w, r);
    EXPECT_EQ(BitsWritten(w), StringField("maps\\arena.bndl"));
  }
  {
    CMessageWriter w;
    WorldAdditionRecord r;
    r.worldIndex = 3;
    r.worldId = 0x12345678;
    r.versionId = 77;
    r.placement.position = {1.0f, -2.0f, 3.5f};
    r.placement.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    EncodeWorldAddition(w, r);
    // Only the index is packed; both ids take a full 32 bits, and the placement follows as
    // position, then rotation.
    EXPECT_EQ(BitsWritten(w), PackedField(3) + Field(0x12345678, 32) + Field(77, 32) +
                                  Vec3Field(r.placement.position) + QuatField(r.placement.rotation));
  }
  {
    CMessageWriter w;
    // 4100 has an empty middle piece: 4, then 0, then 1. The writer must continue past the zero
    // piece because higher bits remain. The handle kind follows as a single bit, 1 for a rigid
    // body.
    EncodeCreationHead(w, {4100, kReplHandleKindRigidBody, 0xBEEF});
    EXPECT_EQ(BitsWritten(w), PackedField(4100) + "1" + Field(0xBEEF, 16));
  }
}

// ---- creation record -------------------------------------------------------------------------

CMessageReader ClassBits(uint32_t count) {
  // Must follow the same pattern as ClassBitString, which gives the expected text. A period of
  // three does not divide a byte, so data shifted by one bit or one byte would not match.
  CMessageWriter w;
  for (uint32_t i = 0; i < count; ++i) w.WriteBits(i % 3 == 0 ? 1 : 0, 1);
  return CMessageReader(w);
}

std::string ClassBitString(uint32_t count) {
  std::string s;
  for (uint32_t i = 0; i < count; ++i) s.push_back(i % 3 == 0 ? '1' : '0');
  return s;
}

TEST(ReplFormatGolden, CreationRecords) {
  // Plain object with an explicit name and 10 bits of class data.
  {
    ObjectCreationRecord r;
    // The first byte joins the kind in its low bits with 0x40 for class data, so a plain object
    // with class data starts with 0x40.
    r.objectKind = kReplKindPlain;
    r.objectId = 0x0102;
    r.worldIndex = 1;
    r.nameHash = 0xCAFEBABE;
    r.worldId = 0x55;
    // This bit brings more than the name: the two 16-bit values listEntry and secondValue follow
    // the string. The records below without an explicit name write a single 0 and go straight on.
    r.explicitName = true;
    std::strcpy(r.name, "crate");
    r.listEntry = 9;
    r.secondValue = 0x0FFF;
    r.hasClassData = true;
    r.classData = ClassBits(10);
    CMessageWriter w;
    EncodeObjectCreation(w, r);
    EXPECT_EQ(BitsWritten(w), Field(0x40, 8) + Field(0x0102, 16) + PackedField(1) + Field(0xCAFEBABE, 32) +
                                  Field(0x55, 32) + "1" + StringField("crate") + Field(9, 16) +
                                  Field(0x0FFF, 16) + Field(10, 8) + ClassBitString(10) + "0");
  }
  // Model instance from the world's list, 300 bits of class data (16-bit length), game data.
  {
    ObjectCreationRecord r;
    // The length 300 is above 255, so 0x80 is set to announce a 16-bit length. With 0x40 for class
    // data and 1 for the kind the first byte is 0xC1.
    r.objectKind = kReplKindModelInstance;
    r.objectId = 7;
    r.hasClassData = true;
    r.classData = ClassBits(300);
    std::strcpy(r.modelFile, "models\\hero.mdl");
    r.hasGameData = true;
    // Game data is written straight after its 1 bit without a length, so it has to be the last
    // part of the record.
    r.gameData = ReaderOf("10110");
    CMessageWriter w;
    EncodeObjectCreation(w, r);
    EXPECT_EQ(BitsWritten(w), Field(0xC1, 8) + Field(7, 16) + PackedField(0) + Field(0, 32) + Field(0, 32) +
                                  "0" + Field(300, 16) + ClassBitString(300) +
                                  StringField("models\\hero.mdl") + "1" + "10110");
  }
  // World model: its world-model index.
  {
    ObjectCreationRecord r;
    r.objectKind = kReplKindWorldModel;
    r.objectId = 1;
    // This kind writes its index as 16 bits where a model instance has its file name. With no
    // class data there is no length field before it.
    r.worldModelIndex = 0x0203;
    CMessageWriter w;
    EncodeObjectCreation(w, r);
    EXPECT_EQ(BitsWritten(w), Field(2, 8) + Field(1, 16) + PackedField(0) + Field(0, 32) + Field(0, 32) +
                                  "0" + Field(0x0203, 16) + "0");
  }
}

// ---- update record, each field alone ---------------------------------------------------------

struct UpdateCase {
  const char* what;
  uint8_t kind;
  uint32_t objectFlags;  // the object's engine flags before the record
  // The link type changes the layout: rotations and attachment offsets are written in full on a
  // local link and may be compressed on a remote one.
  bool remote;
  ReplObjectUpdate record;
  std::string expected;
};

// Made by the real list writer from an empty list, so the tracker cases check where the list sits
// in the record and not the layout of the list itself.
std::string TrackerListBits() {
  CMessageWriter w;
  WriteTrackerList({}, w);
  return BitsWritten(w);
}

std::vector<UpdateCase> UpdateCases() {
  std::vector<UpdateCase> cases;
  // Takes the record by value, so a block can add one case, alter the same record and add it again
  // without touching the first.
  auto add = [&](const char* what, uint8_t kind, uint32_t objectFlags, bool remote, ReplObjectUpdate r,
                 std::string expected) {
    cases.push_back({what, kind, objectFlags, remote, std::move(r), expected});
  };
  const Vec3 p{1.5f, -0.25f, 100.0f};
  const Quaternion q{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  {
    ReplObjectUpdate r;
    r.flags = kReplPosition;
    r.position = p;
    // The last 0 in this and the following expected strings is the game-data bit, which is written
    // even when there is no game data.
    add("position", kReplKindPlain, 0, true, r, Field(0x02, 8) + Vec3Field(p) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplRotation;
    // The form is not stored in the bits. Both sides derive it from the engine flags and the link,
    // so the form chosen here has to fit the context given to add. Full means four raw floats,
    // used on a local link or when the object forbids compression.
    r.rotation = MakeReplRotation(q, ReplRotationForm::kFull);
    add("full rotation on a local link", kReplKindPlain, 0, false, r, Field(0x04, 8) + QuatField(q) + "0");
    add("full rotation on a remote link for an uncompressed object", kReplKindPlain,
        kReplEngineFlagNoCompression, true, r, Field(0x04, 8) + QuatField(q) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplRotation;
    // The heading flag reduces the rotation to one signed byte, even on a remote link.
    r.rotation = MakeReplRotation(q, ReplRotationForm::kYaw);
    add("heading for engine flag 0x8", kReplKindPlain, kReplEngineFlagYaw, true, r,
        Field(0x04, 8) + Field(static_cast<uint8_t>(r.rotation.yaw), 8) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplRotation;
    r.rotation = MakeReplRotation(q, ReplRotationForm::kCompressed);
    std::string bytes;
    // The compressed form has no fixed length; its size is worked out from the bytes themselves,
    // so the expected text is built from as many bytes as that call reports.
    for (size_t i = 0; i < CompressedRotationSize(r.rotation.compressed); ++i) {
      bytes += Field(static_cast<uint8_t>(r.rotation.compressed[i]), 8);
    }
    add("compressed rotation on a remote link", kReplKindPlain, 0, true, r, Field(0x04, 8) + bytes + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplFlagWords | kReplRotation;
    // With earlier flags of 0 and a local link the rotation would take 128 bits. The flag words
    // come first in the record and already count for it, so it shrinks to 8 bits. A decoder that
    // used the old flags would lose its place here.
    r.engineFlags = kReplEngineFlagYaw;
    r.userFlags = 0x80000001u;
    r.rotation = MakeReplRotation(q, ReplRotationForm::kYaw);
    add("flag words switch the rotation that follows to a heading", kReplKindPlain, 0, false, r,
        Field(0x0C, 8) + Field(kReplEngineFlagYaw, 32) + Field(0x80000001u, 32) +
            Field(static_cast<uint8_t>(r.rotation.yaw), 8) + "0");
  }
  {
    ReplObjectUpdate r;
    // A 0 bit replaces the four colour bytes when no colour is set. The two bits of the render
    // variant follow in either case.
    r.flags = kReplAppearance;
    add("white appearance of a model instance", kReplKindModelInstance, 0, true, r,
        Field(0x40, 8) + "0" + "00" + "0");
    r.hasColour = true;
    r.red = 1;
    r.green = 2;
    r.blue = 3;
    r.alpha = 4;
    r.renderVariant = 2;
    add("coloured world model with its render setting", kReplKindWorldModel, 0, true, r,
        Field(0x40, 8) + "1" + Field(1, 8) + Field(2, 8) + Field(3, 8) + Field(4, 8) + Field(2, 2) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplScale;
    r.scale = 2.0f;
    add("scale of a plain object", kReplKindPlain, 0, true, r, Field(0x10, 8) + FloatField(2.0f) + "0");
    // A model instance adds its physics state after the scale: a 1 bit and 3 bits in the short
    // form, which holds up to 7. A plain object writes the scale alone.
    r.physicsState = 5;
    add("scale and short physics state", kReplKindModelInstance, 0, true, r,
        Field(0x10, 8) + FloatField(2.0f) + "1" + Field(5, 3) + "0");
    // 0xFFFF does not fit in 3 bits, so the short form is switched off and a 0 bit leads to a
    // 16-bit value.
    r.physicsState = 0xFFFF;
    r.physicsStateShort = false;
    add("scale and long physics state", kReplKindModelInstance, 0, true, r,
        Field(0x10, 8) + FloatField(2.0f) + "0" + Field(0xFFFF, 16) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplAttachments;
    // The attachment flag lies in the second flag byte. The 0x80 of the first byte only says that
    // a second one follows, which is why these cases start with 0x80.
    ReplAttachment a;
    a.childId = 0x0304;
    a.value = 0xFFFFFFFFu;
    r.attachments.push_back(a);
    add("attachment without offsets", kReplKindPlain, 0, true, r,
        Field(0x80, 8) + Field(0x01, 8) + "1" + Field(0x0304, 16) + Field(0xFFFFFFFFu, 32) + "0" + "0" + "0" +
            "0");
    // The offset is three raw floats here because the link is local. After the bit that ends the
    // list, a model instance also writes its two attach values; the plain object above writes
    // none.
    r.attachments[0].hasOffsetPosition = true;
    r.attachments[0].offsetPosition = MakeReplVector(p, false);
    r.attachValues[0] = 6;
    r.attachValues[1] = 7;
    add("attachment with an offset on a model instance (local link)", kReplKindModelInstance, 0, false, r,
        Field(0x80, 8) + Field(0x01, 8) + "1" + Field(0x0304, 16) + Field(0xFFFFFFFFu, 32) + "1" +
            Vec3Field(p) + "0" + "0" + Field(6, 32) + Field(7, 32) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplHalfExtents;
    r.halfExtents = {1.0f, 2.0f, 3.0f};
    add("half extents", kReplKindPlain, 0, true, r,
        Field(0x80, 8) + Field(0x20, 8) + Vec3Field(r.halfExtents) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplUserValue;
    r.userValue = 0xDEADBEEF;
    add("user value", kReplKindPlain, 0, true, r,
        Field(0x80, 8) + Field(0x40, 8) + Field(0xDEADBEEF, 32) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplModelFile;
    std::strcpy(r.modelFile, "m\\a.mdl");
    add("model file of a model instance", kReplKindModelInstance, 0, true, r,
        Field(0x80, 8) + Field(0x08, 8) + StringField("m\\a.mdl") + "0");
    // The flag bit stays set in the record, but no string follows for this kind. The decoder must
    // therefore check the kind as well as the flag, or it would read the game-data bit as text.
    add("model file flag on a plain object carries nothing", kReplKindPlain, 0, true, r,
        Field(0x80, 8) + Field(0x08, 8) + "0");
  }
  {
    ReplObjectUpdate r;
    r.flags = kReplTrackersUpdate;
    r.trackerBits = ReaderOf(TrackerListBits());
    add("tracker list", kReplKindModelInstance, 0, true, r, Field(0x20, 8) + TrackerListBits() + "0");
  }
  {
    ReplObjectUpdate r;
    // An empty flag word still takes one byte, so the smallest update is 8 flag bits and the
    // game-data bit.
    r.flags = 0;
    r.hasGameData = true;
    r.gameData = ReaderOf("0110");
    add("game data only", kReplKindPlain, 0, true, r, Field(0, 8) + "1" + "0110");
  }
  return cases;
}

TEST(ReplFormatGolden, UpdateRecordFieldsAlone) {
  for (UpdateCase& c : UpdateCases()) {
    // Names the failing case, since the cases share the same checks.
    SCOPED_TRACE(c.what);
    CMessageWriter w;
    EncodeObjectUpdate(w, {c.kind, c.objectFlags, c.remote}, c.record);
    const std::string bits = BitsWritten(w);
    EXPECT_EQ(bits, c.expected);

    // Decodes, stops right after the game-data bit, and encodes back to the same bits.
    CMessageReader reader = ReaderOf(bits);
    ReplObjectUpdate decoded;
    ASSERT_TRUE(DecodeObjectUpdate(reader, {c.kind, c.objectFlags, c.remote}, decoded));
    // The decoder leaves the game data in the reader, because the record has no length for them.
    // Their size must come from the original record.
    const uint32_t gameBits = c.record.hasGameData ? c.record.gameData.GetLength() : 0;
    EXPECT_EQ(reader.GetBitsLeft(), gameBits);
    // Points the decoded record at the bits left in the reader; without this the second encoding
    // would lack the game data.
    decoded.gameData.InitRange(reader, reader.GetPosition(), gameBits);
    CMessageWriter again;
    EncodeObjectUpdate(again, {c.kind, c.objectFlags, c.remote}, decoded);
    EXPECT_EQ(BitsWritten(again), bits);

    // Every shorter prefix fails (the game data have no length and are the caller's).
    for (size_t cut = 0; cut + gameBits < bits.size(); ++cut) {
      // The bound leaves out the point where the record is complete but its game data are missing,
      // since that decodes. The game-data case has 8 + 1 + 4 = 13 bits, so cuts 0 to 8 must fail
      // and 9 is not tried.
      CMessageReader prefix = ReaderOf(bits.substr(0, cut));
      ReplObjectUpdate partial;
      EXPECT_FALSE(DecodeObjectUpdate(prefix, {c.kind, c.objectFlags, c.remote}, partial)) << "cut " << cut;
    }
  }
}

TEST(ReplFormatGolden, UpdateFlagWordTakesTwoBytesOnlyForHighBits) {
  ReplObjectUpdate r;
  // These two flags fall into different bytes: the first holds 0x01 plus the 0x80 continuation
  // mark, the second holds 0x02.
  r.flags = kReplInitial | kReplInitialPosition;
  r.position = {0.0f, 0.0f, 0.0f};
  CMessageWriter w;
  EncodeObjectUpdate(w, {kReplKindPlain, 0, true}, r);
  EXPECT_EQ(BitsWritten(w).substr(0, 16), Field(0x81, 8) + Field(0x02, 8));
}

// ---- decoders refuse what no writer makes ----------------------------------------------------

TEST(ReplFormatDecode, CapsOnHandlesAndWorldIndices) {
  struct Case {
    uint32_t value;
    bool handleOk;
    bool worldOk;
  };
  // Values sit on both sides of each limit. World indices end at 4095 and handles at 2^20 - 1 =
  // 1048575, so 4096 is still a valid handle but no longer a world index.
  for (const Case& c :
       {Case{0, true, true}, Case{4095, true, true}, Case{4096, true, false},
        Case{(1u << 20) - 1, true, false}, Case{1u << 20, false, false}, Case{0xFFFFFFFFu, false, false}}) {
    SCOPED_TRACE(c.value);
    uint32_t out = 0;
    CMessageReader a = ReaderOf(PackedField(c.value));
    EXPECT_EQ(DecodeObjectRemoval(a, out), c.handleOk);
    CMessageReader b = ReaderOf(PackedField(c.value));
    EXPECT_EQ(DecodeWorldRemoval(b, out), c.worldOk);
    // The kind bit and 16 more bits complete the head, so only the size of the handle can make it
    // fail.
    CMessageReader d = ReaderOf(PackedField(c.value) + "0" + Field(0, 16));
    CreationHead head;
    EXPECT_EQ(DecodeCreationHead(d, head), c.handleOk);
  }
}

TEST(ReplFormatDecode, PackedNumbersOnlyInTheWritersForm) {
  uint32_t out = 0;
  // 5 followed by an empty continuation piece: the writer would have stopped.
  CMessageReader padded = ReaderOf(Field(5, 8) + "1" + Field(0, 4) + "0");
  // Accepting this would give 5 two encodings, 9 bits and 14 bits long.
  EXPECT_FALSE(ReadCheckedPackedUInt(padded, out));
  // Continuation bits forever.
  CMessageReader endless = ReaderOf(std::string(200, '1'));
  // A 32-bit value needs at most 12 pieces (8, 4, then ten of 2 bits), so the reader must give up
  // long before these 200 bits run out.
  EXPECT_FALSE(ReadCheckedPackedUInt(endless, out));
  CMessageReader cut = ReaderOf(Field(5, 8) + "1");
  // The continuation bit promises a piece, but the input ends there.
  EXPECT_FALSE(ReadCheckedPackedUInt(cut, out));
  CMessageReader fine = ReaderOf(PackedField(0xFFFFFFFFu));
  // The largest value uses all 12 pieces, 32 value bits and 12 continuation bits, and must still
  // pass.
  EXPECT_TRUE(ReadCheckedPackedUInt(fine, out));
  EXPECT_EQ(out, 0xFFFFFFFFu);
}

TEST(ReplFormatDecode, ResourceNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Two dots are refused only as a whole path part, with either slash as separator, so "..a\b.."
  // passes. A colon is refused as the second character after a letter, like a drive, but not later
  // in the name. Empty names, leading slashes and control characters fail.
  for (const Case& c : {Case{"maps\\arena.bndl", true}, Case{"a/b/c.mdl", true}, Case{"..a\\b..", true},
                        Case{"a_b:c", true}, Case{"", false}, Case{"\\abs", false}, Case{"/abs", false},
                        Case{"c:\\x", false}, Case{"Z:x", false}, Case{"..", false}, Case{"a\\..\\b", false},
                        Case{"a/..", false}, Case{"a\tb", false}, Case{"a\x7F", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSafeResourceName(c.name), c.safe);
    CMessageReader reader = ReaderOf(StringField(c.name));
    BundleAdditionRecord record;
    // The decoder must reach the same verdict as the name check, so a refused name never arrives
    // as a valid record.
    EXPECT_EQ(DecodeBundleAddition(reader, record), c.safe);
  }
}

TEST(ReplFormatDecode, StringsAreBoundedAndTerminated) {
  BundleAdditionRecord record;
  // 260 characters and the terminator are the most the name can hold; one more character must fail
  // and not be cut short silently.
  const std::string longest(260, 'a');
  CMessageReader fits = ReaderOf(StringField(longest.c_str()));
  ASSERT_TRUE(DecodeBundleAddition(fits, record));
  EXPECT_EQ(std::strlen(record.name), 260u);
  const std::string tooLong(261, 'a');
  CMessageReader over = ReaderOf(StringField(tooLong.c_str()));
  EXPECT_FALSE(DecodeBundleAddition(over, record));
  // Even after a failed read the buffer has to end in a zero, so that it can still be handled as a
  // string.
  EXPECT_EQ(record.name[kReplBundleNameSize - 1], '\0');
  // No terminator before the end.
  CMessageReader open = ReaderOf(Field('a', 8) + Field('b', 8));
  EXPECT_FALSE(DecodeBundleAddition(open, record));
}

TEST(ReplFormatDecode, BadCreationRecordsFail) {
  // The valid fixed part after the first byte: object id, world index, name hash and world id.
  // Sharing it leaves one fault in each case that uses it.
  const std::string head = Field(0x0102, 16) + PackedField(0) + Field(0, 32) + Field(0, 32);
  struct Case {
    const char* what;
    std::string bits;
  };
  const std::string name33(33, 'n');
  // The class-data case announces 200 bits with a single bit left. The world-index case uses 4096,
  // the first value over the cap, and needs no more fields because the decoder must stop there.
  for (const Case& c :
       {Case{"kind 3", Field(3, 8) + head + "0" + "0"},
        Case{"name of 33 characters",
             Field(0, 8) + head + "1" + StringField(name33.c_str()) + Field(0, 32) + "0"},
        Case{"empty model file", Field(1, 8) + head + "0" + StringField("") + "0"},
        Case{"absolute model file", Field(1, 8) + head + "0" + StringField("/etc/x") + "0"},
        Case{"class data longer than the record", Field(0x40, 8) + head + "0" + Field(200, 8) + "0"},
        Case{"world index over the cap", Field(0, 8) + Field(1, 16) + PackedField(4096) + "0"}}) {
    SCOPED_TRACE(c.what);
    CMessageReader reader = ReaderOf(c.bits);
    ObjectCreationRecord record;
    EXPECT_FALSE(DecodeObjectCreation(reader, record));
  }
}

TEST(ReplFormatDecode, NonFiniteFloatsFailTheRecord) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    uint8_t kind;
    bool remote;
    std::string bits;
  };
  // The rotation case uses a local link so that four raw floats are read. The last case has only
  // finite floats: the top two bits of its final byte 0xC0 give axis 3, while a vector has axes 0
  // to 2.
  for (const Case& c : {
           Case{"position", kReplKindPlain, true,
                Field(0x02, 8) + FloatField(0) + FloatField(nan) + FloatField(0) + "0"},
           Case{"scale", kReplKindPlain, true, Field(0x10, 8) + FloatField(inf) + "0"},
           Case{"rotation", kReplKindPlain, false,
                Field(0x04, 8) + FloatField(0) + FloatField(0) + FloatField(-inf) + FloatField(1) + "0"},
           Case{"half extents", kReplKindPlain, true,
                Field(0x80, 8) + Field(0x20, 8) + FloatField(nan) + FloatField(0) + FloatField(0) + "0"},
           Case{"compressed offset major", kReplKindPlain, true,
                Field(0x80, 8) + Field(0x01, 8) + "1" + Field(1, 16) + Field(0, 32) + "1" + FloatField(nan) +
                    Field(0, 16) + Field(0, 16) + Field(0, 8) + "0" + "0" + "0"},
           Case{"compressed offset axis 3", kReplKindPlain, true,
                Field(0x80, 8) + Field(0x01, 8) + "1" + Field(1, 16) + Field(0, 32) + "1" + FloatField(1) +
                    Field(0, 16) + Field(0, 16) + Field(0xC0, 8) + "0" + "0" + "0"},
       }) {
    SCOPED_TRACE(c.what);
    CMessageReader reader = ReaderOf(c.bits);
    ReplObjectUpdate record;
    EXPECT_FALSE(DecodeObjectUpdate(reader, {c.kind, 0, c.remote}, record));
  }
  WorldAdditionRecord world;
  // Seven floats make up the placement; the first is NaN and the other six are zero, so only the
  // first position component is at fault.
  CMessageReader reader =
      ReaderOf(PackedField(0) + Field(0, 32) + Field(0, 32) + FloatField(nan) + std::string(6 * 32, '0'));
  EXPECT_FALSE(DecodeWorldAddition(reader, world));
}

TEST(ReplFormatDecode, TrackersNeedATrackerReader) {
  const std::string bits = Field(0x20, 8) + TrackerListBits() + "0";
  // The null last member takes away the tracker reader. The same bits decode in
  // UpdateRecordFieldsAlone, where that member keeps its default.
  ObjectUpdateDecodeContext context{kReplKindModelInstance, 0, true, nullptr};
  CMessageReader reader = ReaderOf(bits);
  ReplObjectUpdate record;
  EXPECT_FALSE(DecodeObjectUpdate(reader, context, record));
  // A plain object ignores the tracker bits of the flag word.
  CMessageReader plain = ReaderOf(Field(0x20, 8) + "0");
  // For this kind the record is complete after 9 bits, the flag byte and the game-data bit.
  EXPECT_TRUE(DecodeObjectUpdate(plain, {kReplKindPlain, 0, true}, record));
}

// ---- rigid bodies ----------------------------------------------------------------------------

// The body's own update follows the creation record; it is the body's to write and read.
TEST(ReplFormatGolden, RigidBodyCreationRecord) {
  // The owner reference starts with its kind in 2 bits, then the packed handle and a 16-bit id.
  // The body index is optional, so a 1 bit goes before its 16 bits.
  RigidBodyCreationRecord r;
  r.owner = {kReplObjectRefHandle, 513, 0x1234};
  r.hasBodyIndex = true;
  r.bodyIndex = 3;
  CMessageWriter w;
  EncodeRigidBodyCreation(w, r);
  EXPECT_EQ(BitsWritten(w), Field(1, 2) + PackedField(513) + Field(0x1234, 16) + "1" + Field(3, 16));
}

}  // namespace
}  // namespace qv
