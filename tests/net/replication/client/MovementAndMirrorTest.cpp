#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/string/NameHash.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace qv {
namespace {

using test::StubBundles;
using test::StubReplWorld;

class ReplClientMovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // World 0 and two objects: a plain one (id 10) and a model instance (id 11).
    CMessageWriter writer;
    test::WriteWorldAndTwoObjects(writer, 0x99, 10);
    CMessageReader reader(writer);
    ASSERT_TRUE(client.ReadServerBatch(reader)) << client.GetLastError();
    ASSERT_EQ(world.objects.size(), 2u);
  }

  bool ReadStream(CMessageWriter& writer) {
    CMessageReader reader(writer);
    return client.ReadObjectUpdates(reader);
  }

  static ObjectUpdateRecord Moving(uint16_t id, Vec3 position) {
    ObjectUpdateRecord record;
    record.index = id;
    record.fields = kUpdateFieldPosition;
    record.position = position;
    return record;
  }

  StubReplWorld world;
  StubBundles bundles;
  CObjectReplClient client{world, &bundles};
};

TEST_F(ReplClientMovementTest, UnknownIdsAreConsumedTrackersIncluded) {
  ObjectUpdateRecord unknown = Moving(500, {1.0f, 1.0f, 1.0f});
  unknown.fields |= kUpdateFieldAnimation | kUpdateFieldExtra;
  TrackerRecord main;
  main.animation = 3;
  main.timeMs = 70000;
  main.timeWidthCode = TrackerTimeWidthCode(70000);
  TrackerRecord second = main;
  second.id = 4;
  second.blendSlot = 9;
  second.blendSlotWide = true;
  unknown.trackers = {main, second};
  unknown.userValue = 0x1234;
  unknown.userValuePieces = 2;

  CMessageWriter writer;
  WriteServerTimeRecord(4321, writer);
  EncodeObjectUpdateRecord(unknown, RotationEncoding::Full, writer);
  EncodeObjectUpdateRecord(Moving(10, {7.0f, 8.0f, 9.0f}), RotationEncoding::Full, writer);
  ASSERT_TRUE(ReadStream(writer)) << client.GetLastError();
  EXPECT_EQ(world.serverTime, 4321u);
  EXPECT_EQ(world.FindByName("o0")->GetPosition(), (Vec3{7.0f, 8.0f, 9.0f}));
  EXPECT_FALSE(world.lastPositionPlacement);  // a move, not a placement
  // What a log reports of the stream.
  EXPECT_EQ(client.GetMovementCounts().messages, 1u);
  EXPECT_EQ(client.GetMovementCounts().updates, 1u);
  EXPECT_EQ(client.GetMovementCounts().unknownObjects, 1u);
}

TEST_F(ReplClientMovementTest, TrackersReachOnlyModelInstances) {
  ObjectUpdateRecord record;
  record.index = 11;
  record.fields = kUpdateFieldAnimation | kUpdateFieldExtra;
  TrackerRecord main;
  main.animation = 8;
  main.playing = true;
  record.trackers = {main};
  record.userValue = 0xAB;
  record.userValuePieces = 1;
  CMessageWriter model;
  EncodeObjectUpdateRecord(record, RotationEncoding::Full, model);
  const uint32_t before = world.trackerUpdates;
  ASSERT_TRUE(ReadStream(model)) << client.GetLastError();
  EXPECT_EQ(world.trackerUpdates, before + 1);
  ASSERT_EQ(world.lastTrackers.size(), 1u);
  EXPECT_EQ(world.lastTrackers[0].animation, 8u);
  EXPECT_EQ(world.FindByName("o1")->GetUserValue(), 0xABu);

  // A plain object takes none of a tracker record (the next test tells why it is not a fault).
  record.index = 10;
  CMessageWriter plain;
  EncodeObjectUpdateRecord(record, RotationEncoding::Full, plain);
  EXPECT_TRUE(ReadStream(plain)) << client.GetLastError();
  EXPECT_EQ(world.trackerUpdates, before + 1);
  EXPECT_EQ(world.FindByName("o0")->GetUserValue(), 0u);
}

// The stream is unreliable and names objects by server object id, which the server gives to a new
// object as soon as the old one is gone. A record for the new owner of an id can arrive before the
// batch that removes the old one (that reliable message was lost, or is still arriving in pieces).
// A record whose trackers show that it is for another object than the one holding the id is
// consumed and dropped whole: the rest of the message applies and the stream stays usable.
TEST_F(ReplClientMovementTest, RecordForTheNextOwnerOfAnIdIsDroppedAndTheStreamGoesOn) {
  // What the server writes for a model instance that took the plain object's id 10: forced (a
  // lossy link, or the id's last complete update is old), so every field it has.
  ObjectUpdateSource next;
  next.index = 10;
  next.replicationFlags = kMovementReplAnimation | kMovementReplPosition;
  next.position = Vec3{50.0f, 0.0f, 0.0f};
  next.userValue = 7;
  uint32_t pending = 0;
  CMessageWriter writer;
  ASSERT_EQ(WriteObjectUpdate(next, pending, true, RotationEncoding::Full, writer), kObjectUpdateComplete);
  EncodeObjectUpdateRecord(Moving(11, {1.0f, 2.0f, 3.0f}), RotationEncoding::Full, writer);

  ASSERT_TRUE(ReadStream(writer)) << client.GetLastError();
  const CEngineObject* plain = world.FindByName("o0");
  EXPECT_EQ(plain->GetPosition(), (Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(plain->GetUserValue(), 0u);
  EXPECT_EQ(world.FindByName("o1")->GetPosition(), (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(client.GetMovementCounts().updates, 1u);
  EXPECT_EQ(client.GetMovementCounts().unknownObjects, 1u);
}

TEST_F(ReplClientMovementTest, NonFiniteOrTruncatedRecordsFail) {
  CMessageWriter nan;
  EncodeObjectUpdateRecord(Moving(10, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}),
                           RotationEncoding::Full, nan);
  EXPECT_FALSE(ReadStream(nan));
  EXPECT_EQ(world.FindByName("o0")->GetPosition(), (Vec3{0.0f, 0.0f, 0.0f}));

  CMessageWriter cut;
  cut.WriteBits(10, 16);
  cut.WriteBits(kUpdateFieldPosition, 5);
  cut.WriteBits(0, 20);
  EXPECT_FALSE(ReadStream(cut));
}

// Clear removes every object; a movement record for one of their ids is then an unknown id,
// consumed and dropped.
TEST_F(ReplClientMovementTest, ClearedObjectsAreUnknownToTheStream) {
  client.Clear();
  ASSERT_TRUE(world.objects.empty());
  CMessageWriter writer;
  EncodeObjectUpdateRecord(Moving(10, {1.0f, 2.0f, 3.0f}), RotationEncoding::Full, writer);
  ObjectUpdateRecord turn;
  turn.index = 11;
  turn.fields = kUpdateFieldRotation | kUpdateFieldExtra;
  turn.userValue = 5;
  turn.userValuePieces = 1;
  EncodeObjectUpdateRecord(turn, RotationEncoding::Full, writer);
  EXPECT_TRUE(ReadStream(writer)) << client.GetLastError();
}

// The stream's positions and four-float rotations (a server can make the link count as local)
// are bounded like a batch's: positions clamped into the world box, rotations renormalised, and a
// zero rotation fails the record.
TEST_F(ReplClientMovementTest, ExtremeFiniteValuesAreBoundedAndZeroRotationsFail) {
  struct Case {
    const char* what;
    uint8_t fields;
    Vec3 position;
    Quaternion rotation;
    bool accepted;
    Vec3 wantPosition;
    Quaternion wantRotation;
  };
  const Quaternion identity{};
  const Case cases[] = {
      {"a far position is clamped",
       kUpdateFieldPosition,
       {-3e38f, 3e38f, 1.0f},
       identity,
       true,
       {-500000.0f, 300000.0f, 1.0f},
       identity},
      {"a long rotation is renormalised",
       kUpdateFieldRotation,
       {},
       {1e20f, 1e20f, 0.0f, 0.0f},
       true,
       {},
       {0.70710677f, 0.70710677f, 0.0f, 0.0f}},
      {"a zero rotation fails, the position of the record included",
       kUpdateFieldPosition | kUpdateFieldRotation,
       {9.0f, 9.0f, 9.0f},
       {0.0f, 0.0f, 0.0f, 0.0f},
       false,
       {},
       identity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEngineObject* object = world.FindByName("o0");
    object->SetPosition({});
    object->SetRotation(identity);
    ObjectUpdateRecord record;
    record.index = 10;
    record.fields = c.fields;
    record.position = c.position;
    record.rotation = c.rotation;
    CMessageWriter writer;
    EncodeObjectUpdateRecord(record, RotationEncoding::Full, writer);
    EXPECT_EQ(ReadStream(writer), c.accepted) << client.GetLastError();
    EXPECT_EQ(object->GetPosition(), c.wantPosition);
    EXPECT_NEAR(object->GetRotation().x, c.wantRotation.x, 1e-6f);
    EXPECT_NEAR(object->GetRotation().y, c.wantRotation.y, 1e-6f);
    EXPECT_EQ(object->GetRotation().z, c.wantRotation.z);
    EXPECT_EQ(object->GetRotation().w, c.wantRotation.w);
  }
}

TEST_F(ReplClientMovementTest, HeadingAndRemoteRotationsAreApplied) {
  client.SetRemoteLink(true);
  ObjectUpdateRecord record;
  record.index = 10;
  record.fields = kUpdateFieldRotation;
  record.compressedRotation = {0x12, 0x34, 0x56, 0x01, 0x02, 0x03};
  CMessageWriter writer;
  EncodeObjectUpdateRecord(record, RotationEncoding::Compressed, writer);
  // What the movement reader makes of the same bits is what the object gets.
  CMessageReader expected(writer);
  ObjectUpdateRecord decoded;
  ASSERT_EQ(ReadObjectUpdateRecord(expected, RotationEncoding::Compressed, decoded), MovementReadStatus::Ok);
  CMessageReader reader(expected);
  reader.Seek(0);
  ASSERT_TRUE(client.ReadObjectUpdates(reader)) << client.GetLastError();
  const Quaternion& got = world.FindByName("o0")->GetRotation();
  EXPECT_EQ(got.x, decoded.rotation.x);
  EXPECT_EQ(got.y, decoded.rotation.y);
  EXPECT_EQ(got.z, decoded.rotation.z);
  EXPECT_EQ(got.w, decoded.rotation.w);
  EXPECT_NE(got.w, 1.0f);

  ObjectUpdateRecord heading;
  heading.index = 10;
  heading.fields = kUpdateFieldHeading;
  heading.heading = 40;
  CMessageWriter headingWriter;
  EncodeObjectUpdateRecord(heading, RotationEncoding::Compressed, headingWriter);
  ASSERT_TRUE(ReadStream(headingWriter)) << client.GetLastError();
  const Quaternion& turned = world.FindByName("o0")->GetRotation();
  EXPECT_NEAR(turned.x, 0.0f, 1e-4f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-4f);
  EXPECT_GT(std::fabs(turned.y), 0.4f);  // 40 x 0.0247 rad about the up axis
}

// The local-server mirror through the client object slots.
class ReplClientMirrorTest : public ::testing::Test {
 protected:
  StubReplWorld world;
  CObjectReplClient client{world, nullptr};
};

TEST_F(ReplClientMirrorTest, SlotsCreateUpdateAndRemoveMirrors) {
  CWorld* clientWorld = world.CreateWorld(0x55);
  CWorld serverWorld(0x55, nullptr, 3);
  CEngineObject server(kObjectKindPlain);
  server.SetWorld(&serverWorld);
  server.name = "barrel";
  server.SetPosition({1.0f, 2.0f, 3.0f});
  server.SetFlags(0x8001);
  ClientObjectSlots& slots = client.GetObjectSlots();
  EXPECT_EQ(GetClientObjectSlots(), &slots);
  const uint16_t slot = slots.Add(&server);
  ASSERT_EQ(slot, 0);

  client.ApplyPendingObjects();
  CEngineObject* mirror = slots.Get(slot, false);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->GetWorld(), clientWorld);
  EXPECT_STREQ(mirror->name, "barrel");
  EXPECT_EQ(mirror->GetPosition(), (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(mirror->GetEngineFlags() & 0x3EFF, 0x0001u);
  EXPECT_TRUE(mirror->HasState(kObjectStateTold));
  EXPECT_EQ(slots.GetObjectSlot(mirror), slot);

  server.SetPosition({4.0f, 5.0f, 6.0f});
  server.SetUserFlag(77);
  slots.AddFlags(slot, 0x2 | 0x4000);
  client.ApplyPendingObjects();
  EXPECT_EQ(mirror->GetPosition(), (Vec3{4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(mirror->GetUserValue(), 77u);
  EXPECT_EQ(slots.GetEntry(slot)->flags, 0u);

  slots.ClearPrimary(slot);
  client.ApplyPendingObjects();
  EXPECT_TRUE(world.objects.empty());
  EXPECT_EQ(slots.Get(slot, false), nullptr);
  EXPECT_EQ(slots.Add(&server), slot);  // the emptied slot is reused
  slots.ClearPrimary(slot);
}

TEST_F(ReplClientMirrorTest, AddFlagsKeepsOnlyTheSlotMask) {
  ClientObjectSlots& slots = client.GetObjectSlots();
  CEngineObject server;
  const uint16_t slot = slots.Add(&server);
  slots.AddFlags(slot, 0xFFFFFFFF);
  EXPECT_EQ(slots.GetEntry(slot)->flags, kClientSlotFlagMask);
  slots.AddFlags(900, 1);  // beyond the table: ignored
  slots.ClearPrimary(slot);
  EXPECT_EQ(slots.GetEntry(slot)->flags, 0u);
}

}  // namespace
}  // namespace qv
