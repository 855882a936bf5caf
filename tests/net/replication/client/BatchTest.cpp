/*
 * Feeds hand-encoded server batches to a replication client and checks what reaches a stub world,
 * a stub bundle manager and the client's handle and world tables. The helpers append records to a
 * BatchWriter, the fixture's `Read` finishes it and passes it to `ReadServerBatch`, and the test
 * then looks at the result. Client and stubs keep their state between the batches of one test, so
 * a world has to be added before an object that names it, and an object before its updates.
 * Table-driven tests that need a fresh start call `Clear` and `Populate` for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/net/replication/client/ReplClientBounds.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/net/replication/client/StubReplWorld.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BatchWriter;
using test::StubBundles;
using test::StubReplWorld;

// Object creations name their world by index and by id. Both have to fit: index 0 with id 999 is
// refused further down although a world is held at index 0.
constexpr uint32_t kWorldId = 0x1234;

// Begins the section itself, so a call can be mixed with the other helpers in one batch. The
// default version 7 is the one the resource version test declares as loaded.
void AddWorld(BatchWriter& batch, uint32_t index, uint32_t worldId, uint32_t version = 7,
              Vec3 position = {1.0f, 2.0f, 3.0f}) {
  batch.Begin(ReplSection::kWorldAdditions);
  WorldAdditionRecord record;
  record.worldIndex = index;
  record.worldId = worldId;
  record.versionId = version;
  record.placement.position = position;
  EncodeWorldAddition(batch.Raw(), record);
}

// The defaults describe a creation that succeeds once its world exists, so a test overrides just
// the fields it is about. `handle` and `objectId` are separate keys: batch records address an
// object by handle, while attachments and the movement stream use the object id.
struct WantedObject {
  uint32_t handle = 0;
  uint16_t serial = 1;
  uint16_t objectId = 10;
  uint8_t kind = kObjectKindPlain;
  const char* name = "crate";
  const char* model = "models\\crate.mdl";
  Vec3 position{4.0f, 5.0f, 6.0f};
  uint32_t worldIndex = 0;
  uint32_t worldId = kWorldId;
};

// One creation is three pieces back to back: the head with handle and serial, the object record,
// and a first update. They have to be encoded in this order, because the client reads them from a
// plain run of bits.
void AddObject(BatchWriter& batch, const WantedObject& wanted) {
  batch.Begin(ReplSection::kCreations);
  EncodeCreationHead(batch.Raw(), CreationHead{wanted.handle, kReplHandleKindObject, wanted.serial});
  ObjectCreationRecord record;
  record.objectKind = wanted.kind;
  record.objectId = wanted.objectId;
  record.worldIndex = wanted.worldIndex;
  record.worldId = wanted.worldId;
  // The hash is computed from the same text that is sent, so the record agrees with itself
  // whichever name a test picks.
  record.nameHash = ComputeNameHash(wanted.name);
  record.explicitName = true;
  std::snprintf(record.name, sizeof(record.name), "%s", wanted.name);
  // Text longer than the field is cut and still terminated by snprintf.
  if (wanted.kind == kObjectKindModelInstance)
    std::snprintf(record.modelFile, sizeof(record.modelFile), "%s", wanted.model);
  EncodeObjectCreation(batch.Raw(), record);
  ReplObjectUpdate update;
  // A creation uses the initial-position flag where a later update uses kReplPosition. The stub
  // world sees the difference: it records a placement for the first and not for the second.
  update.flags = kReplInitial | kReplInitialPosition;
  update.position = wanted.position;
  if (wanted.kind == kObjectKindModelInstance) {
    update.flags |= kReplTrackersComplete;
    // An empty tracker list: one 0 bit.
    CMessageWriter trackers;
    trackers.WriteBits(0, 1);
    update.trackerBits = CMessageReader(trackers);
  }
  EncodeObjectUpdate(batch.Raw(), ObjectUpdateEncodeContext{wanted.kind, 0, false}, update);
}

// The encoding context is fixed to kObjectKindPlain, so use this for handles created with that
// kind or for records that are meant to fail.
void AddPositionUpdate(BatchWriter& batch, uint32_t handle, Vec3 position) {
  batch.Begin(ReplSection::kUpdates);
  EncodeUpdateHead(batch.Raw(), handle);
  ReplObjectUpdate update;
  update.flags = kReplPosition;
  update.position = position;
  EncodeObjectUpdate(batch.Raw(), ObjectUpdateEncodeContext{kObjectKindPlain, 0, false}, update);
}

// Takes an update the caller has filled in. Set the flag together with the value, as the cases
// below do with kReplScale and `scale`.
void AddUpdate(BatchWriter& batch, uint32_t handle, const ReplObjectUpdate& update) {
  batch.Begin(ReplSection::kUpdates);
  EncodeUpdateHead(batch.Raw(), handle);
  EncodeObjectUpdate(batch.Raw(), ObjectUpdateEncodeContext{kObjectKindPlain, 0, false}, update);
}

// The full form carries the four components as given, which lets a test send a zero or far too
// long quaternion and see how the client treats it.
ReplRotation FullRotation(const Quaternion& q) {
  ReplRotation r;
  r.form = ReplRotationForm::kFull;
  r.full = q;
  return r;
}

// The offset is sent in full form too. Leaving out the rotation gives one the client accepts; the
// case that needs a zero rotation passes it explicitly.
ReplAttachment Attachment(uint16_t childId, const Vec3& offset, const Quaternion& rotation = {}) {
  ReplAttachment a;
  a.childId = childId;
  a.value = 0xFFFFFFFF;
  a.hasOffsetPosition = true;
  a.offsetPosition.full = offset;
  a.hasOffsetRotation = true;
  a.offsetRotation = FullRotation(rotation);
  return a;
}

// Copies the child ids in list order, so two lists can be compared with one EXPECT_EQ. An object
// without attachments gives an empty vector.
std::vector<uint16_t> ChildrenOf(const CEngineObject& object) {
  std::vector<uint16_t> ids;
  for (const ObjectAttachment* a = object.attachments; a != nullptr; a = a->next) ids.push_back(a->childId);
  return ids;
}

class ReplClientBatchTest : public ::testing::Test {
 protected:
  // Finishes the batch, so append the records before this call. The client is not reset: a later
  // batch in the same test builds on what this one left.
  bool Read(BatchWriter& batch) {
    CMessageReader reader = batch.Finish();
    return client.ReadServerBatch(reader);
  }
  // A world at index 0 and the object of `wanted`.
  void Populate(const WantedObject& wanted = {}) {
    BatchWriter batch;
    AddWorld(batch, wanted.worldIndex, wanted.worldId);
    AddObject(batch, wanted);
    // A failed ASSERT returns from `Populate` and not from the test that called it, so the test
    // carries on with whatever was created up to then.
    ASSERT_TRUE(Read(batch)) << client.GetLastError();
  }

  StubReplWorld world;
  StubBundles bundles;
  // The client is built from the two stubs and so has to be declared after them. Members are
  // destroyed in reverse order, which means the client goes while both stubs are still alive.
  CObjectReplClient client{world, &bundles};
};

TEST_F(ReplClientBatchTest, EmptyBatchIsReadAndTruncatedBatchFails) {
  BatchWriter empty;
  EXPECT_TRUE(Read(empty));
  CMessageWriter cut;
  // A batch without records still has its end marks. Running out of bits before the eighth is an
  // error and not an early end.
  cut.WriteBits(0, 3);  // three of eight section ends
  CMessageReader reader(cut);
  EXPECT_FALSE(client.ReadServerBatch(reader));
}

TEST_F(ReplClientBatchTest, CreationUpdateAndRemovalMirrorTheObject) {
  Populate();
  ASSERT_EQ(world.objects.size(), 1u);
  CEngineObject* object = world.objects[0];
  EXPECT_STREQ(object->name, "crate");
  EXPECT_EQ(object->GetPosition(), (Vec3{4.0f, 5.0f, 6.0f}));
  EXPECT_TRUE(world.lastPositionPlacement);
  // Handle 0 is an ordinary handle, and the object carries the handle it was created under.
  EXPECT_EQ(object->stateHandle, 0);
  EXPECT_EQ(client.FindObject(0, 1), object);
  EXPECT_EQ(client.FindObject(0, 2), nullptr);  // stale serial

  BatchWriter update;
  AddPositionUpdate(update, 0, {7.0f, 8.0f, 9.0f});
  ASSERT_TRUE(Read(update)) << client.GetLastError();
  EXPECT_EQ(object->GetPosition(), (Vec3{7.0f, 8.0f, 9.0f}));
  EXPECT_FALSE(world.lastPositionPlacement);

  BatchWriter removal;
  removal.Begin(ReplSection::kObjectRemovals);
  EncodeObjectRemoval(removal.Raw(), 0);
  ASSERT_TRUE(Read(removal));
  EXPECT_TRUE(world.objects.empty());
  EXPECT_EQ(client.GetHandleEntry(0)->kind, kReplEntryFree);
  // Freeing also resets the serial, so the slot no longer carries the serial 1 of the removed
  // object.
  EXPECT_EQ(client.GetHandleEntry(0)->serial, kReplFreeSerial);
}

TEST_F(ReplClientBatchTest, RemovalOrUpdateOfAnUnheldHandleFailsTheBatch) {
  BatchWriter unseen;
  unseen.Begin(ReplSection::kObjectRemovals);
  // Nothing has been created yet, so handle 3 lies outside anything the client has seen.
  EncodeObjectRemoval(unseen.Raw(), 3);
  EXPECT_FALSE(Read(unseen));

  Populate();
  // The first removal is valid and takes effect, the second finds the entry free. The batch fails,
  // but the object is not brought back, which is why handle 0 is free for the update below.
  BatchWriter removeTwice;
  removeTwice.Begin(ReplSection::kObjectRemovals);
  EncodeObjectRemoval(removeTwice.Raw(), 0);
  removeTwice.Begin(ReplSection::kObjectRemovals);
  EncodeObjectRemoval(removeTwice.Raw(), 0);
  EXPECT_FALSE(Read(removeTwice));

  BatchWriter updateFree;
  AddPositionUpdate(updateFree, 0, {1.0f, 1.0f, 1.0f});
  EXPECT_FALSE(Read(updateFree));
}

TEST_F(ReplClientBatchTest, FirstFailingRecordStopsTheBatchAndEarlierRecordsStay) {
  BatchWriter batch;
  AddWorld(batch, 0, kWorldId);
  AddObject(batch, WantedObject{.handle = 1, .objectId = 11, .name = "first"});
  AddObject(batch,
            WantedObject{.handle = 2, .objectId = 12, .name = "second", .worldId = 999});  // no such world
  // This record would succeed by itself. It is here to show that reading stops at handle 2 instead
  // of skipping it.
  AddObject(batch, WantedObject{.handle = 3, .objectId = 13, .name = "third"});
  EXPECT_FALSE(Read(batch));
  EXPECT_NE(world.FindByName("first"), nullptr);
  EXPECT_EQ(world.FindByName("second"), nullptr);
  EXPECT_EQ(world.FindByName("third"), nullptr);
  // The refused creation leaves no claim on its handle.
  EXPECT_EQ(client.GetHandleEntry(2)->kind, kReplEntryFree);
}

// A table grows to the next multiple of its step above the index. Handle 200 needs 201 entries and
// gives 4 x 64 = 256; world index 9 gives 2 x 8 = 16. Handle 256 and world index 16 are the first
// ones past those sizes, and each adds one more step, to 320 and 24.
TEST_F(ReplClientBatchTest, HandleTableGrowsInStepsOf64AndWorldTableInStepsOf8) {
  Populate(WantedObject{.handle = 200, .worldIndex = 9});
  EXPECT_EQ(client.GetHandleTableSize(), 256u);
  EXPECT_EQ(client.GetWorldTableSize(), 16u);
  Populate(WantedObject{.handle = 256, .objectId = 11, .name = "b", .worldIndex = 16, .worldId = 77});
  EXPECT_EQ(client.GetHandleTableSize(), 320u);
  EXPECT_EQ(client.GetWorldTableSize(), 24u);
}

// The cap itself is the first index refused. The size limits checked here are loose on purpose:
// they show that a refused index did not size the table, without fixing the exact size left
// behind.
TEST_F(ReplClientBatchTest, IndicesBeyondTheCapsFailWithoutGrowing) {
  BatchWriter handle;
  AddWorld(handle, 0, kWorldId);
  AddObject(handle, WantedObject{.handle = kReplClientMaxHandles});
  EXPECT_FALSE(Read(handle));
  EXPECT_LT(client.GetHandleTableSize(), 1000u);

  BatchWriter worldIndex;
  AddWorld(worldIndex, kReplClientMaxWorlds, 5);
  EXPECT_FALSE(Read(worldIndex));
  EXPECT_LT(client.GetWorldTableSize(), 100u);
}

TEST_F(ReplClientBatchTest, WorldAdditionWithAnotherResourceVersionFailsAndFreesTheWorld) {
  world.resourceLoaded = true;
  // Makes the stub report version 7 of the resource as loaded, so an addition that names 7 agrees
  // with it and one that names 8 does not.
  world.loadedVersion = 7;
  BatchWriter same;
  AddWorld(same, 0, kWorldId, 7);
  EXPECT_TRUE(Read(same));

  BatchWriter other;
  AddWorld(other, 1, kWorldId + 1, 8);
  EXPECT_FALSE(Read(other));
  EXPECT_EQ(client.GetWorld(1), nullptr);
  // The mismatch shows up after a world has been made, so the failure path has to give it back as
  // well as leave slot 1 empty.
  EXPECT_EQ(world.freedWorlds, 1u);
}

TEST_F(ReplClientBatchTest, WorldUpdateReplacesTheWorldKeepingItsPlacementAndRemovalFreesIt) {
  BatchWriter add;
  AddWorld(add, 2, kWorldId, 7, {5.0f, 6.0f, 7.0f});
  ASSERT_TRUE(Read(add));
  CWorld* first = client.GetWorld(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPlacement().position, (Vec3{5.0f, 6.0f, 7.0f}));

  BatchWriter update;
  update.Begin(ReplSection::kWorldUpdates);
  // The update record names just the index. The id and placement of the new world therefore have
  // to be taken over from the old one before it goes.
  EncodeWorldUpdate(update.Raw(), 2);
  ASSERT_TRUE(Read(update));
  CWorld* second = client.GetWorld(2);
  ASSERT_NE(second, nullptr);
  // `first` is used as an address here and not followed, because the update has replaced the world
  // it pointed to.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetWorldId(), kWorldId);
  EXPECT_EQ(second->GetPlacement().position, (Vec3{5.0f, 6.0f, 7.0f}));

  BatchWriter removal;
  removal.Begin(ReplSection::kWorldRemovals);
  EncodeWorldRemoval(removal.Raw(), 2);
  ASSERT_TRUE(Read(removal));
  EXPECT_EQ(client.GetWorld(2), nullptr);

  // An empty slot refuses a second removal and an update alike, as a free handle does for objects.
  BatchWriter again;
  again.Begin(ReplSection::kWorldRemovals);
  EncodeWorldRemoval(again.Raw(), 2);
  EXPECT_FALSE(Read(again));
  BatchWriter updateGone;
  updateGone.Begin(ReplSection::kWorldUpdates);
  EncodeWorldUpdate(updateGone.Raw(), 2);
  EXPECT_FALSE(Read(updateGone));
}

TEST_F(ReplClientBatchTest, BundleRecordsGoThroughTheManagerAndNamesMustBeRelative) {
  BatchWriter add;
  add.Begin(ReplSection::kBundleAdditions);
  BundleAdditionRecord record;
  std::snprintf(record.name, sizeof(record.name), "worlds\\arena.bndl");
  EncodeBundleAddition(add.Raw(), record);
  ASSERT_TRUE(Read(add)) << client.GetLastError();
  ASSERT_EQ(client.GetAcquiredBundles().size(), 1u);
  // The bundle is sent as a .bndl name but held under the hash of the same path with the .objres
  // ending. The removal record carries this key and no text, so both sides have to derive it in
  // the same way.
  const uint32_t key = ComputeNameHash("worlds\\arena.objres");
  EXPECT_EQ(client.GetAcquiredBundles()[0], key);

  BatchWriter remove;
  remove.Begin(ReplSection::kBundleRemovals);
  EncodeBundleRemoval(remove.Raw(), key);
  ASSERT_TRUE(Read(remove));
  EXPECT_TRUE(client.GetAcquiredBundles().empty());
  EXPECT_EQ(bundles.released, std::vector<uint32_t>{key});

  // The names cover a parent step at the start and in the middle, a leading slash, a leading
  // double backslash, a drive letter, a control character and an empty name. Each goes in its own
  // batch, because the first failure would hide the rest.
  for (const char* bad :
       {"..\\secret.bndl", "a/../../b.bndl", "/etc/x.bndl", "\\\\host\\x", "c:\\x.bndl", "bad\x01name", ""}) {
    BatchWriter batch;
    batch.Begin(ReplSection::kBundleAdditions);
    BundleAdditionRecord unsafe;
    std::snprintf(unsafe.name, sizeof(unsafe.name), "%s", bad);
    EncodeBundleAddition(batch.Raw(), unsafe);
    EXPECT_FALSE(Read(batch)) << bad;
  }
  EXPECT_EQ(bundles.acquired.size(), 1u);  // no unsafe name reached the manager

  // The name is the valid one from above, so this failure comes from the manager's refusal alone.
  // The client has to pass it on as a failed batch.
  bundles.refuse = true;
  BatchWriter refused;
  refused.Begin(ReplSection::kBundleAdditions);
  EncodeBundleAddition(refused.Raw(), record);
  EXPECT_FALSE(Read(refused));
}

TEST_F(ReplClientBatchTest, ModelInstanceNeedsASafeModelFile) {
  Populate(WantedObject{.kind = kObjectKindModelInstance});
  EXPECT_EQ(world.objects.size(), 1u);
  // The tracker list was empty but marked complete, and it still reaches the world as one update.
  EXPECT_EQ(world.trackerUpdates, 1u);
  for (const char* bad : {"", "..\\x.mdl", "/abs.mdl"}) {
    BatchWriter batch;
    // Handle 5 and id 20 are unused, so the model file is the one thing wrong with the record.
    AddObject(batch, WantedObject{.handle = 5, .objectId = 20, .kind = kObjectKindModelInstance, .model = bad});
    EXPECT_FALSE(Read(batch)) << bad;
  }
  EXPECT_EQ(world.objects.size(), 1u);
}

TEST_F(ReplClientBatchTest, NonFiniteFloatsFailTheRecord) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  BatchWriter placement;
  AddWorld(placement, 0, kWorldId, 7, {inf, 0.0f, 0.0f});
  EXPECT_FALSE(Read(placement));
  // The placement is checked before the world is stored, so slot 0 stays empty and `Populate` can
  // use it next.
  EXPECT_EQ(client.GetWorld(0), nullptr);

  Populate();
  BatchWriter position;
  AddPositionUpdate(position, 0, {0.0f, nan, 0.0f});
  EXPECT_FALSE(Read(position));
  // The refused update leaves the position from the creation in place, including the two
  // components that were finite.
  EXPECT_EQ(world.objects[0]->GetPosition(), (Vec3{4.0f, 5.0f, 6.0f}));

  BatchWriter created;
  // The bad value sits in the first update, after a valid object record. The whole creation has to
  // fail: neither the object nor its handle entry may stay.
  AddObject(created, WantedObject{.handle = 1, .objectId = 11, .name = "nan", .position = {nan, 0.0f, 0.0f}});
  EXPECT_FALSE(Read(created));
  EXPECT_EQ(world.FindByName("nan"), nullptr);
  EXPECT_EQ(client.GetHandleEntry(1)->kind, kReplEntryFree);
}

// A body update with only a transform, written as a server's body writes it.
void WriteBodyTransformUpdate(CMessageWriter& writer, const Vec3& position) {
  writer.WriteBits(0, 1);  // no properties
  writer.WriteBits(1, 1);  // transform
  // Seven floats: the position, then the rotation 0, 0, 0, 1, which is no turn. They go out as raw
  // 32-bit patterns, so a NaN passed in by a test arrives unchanged.
  for (float value : {position.x, position.y, position.z, 0.0f, 0.0f, 0.0f, 1.0f}) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writer.WriteBits(bits, 32);
  }
}

// The stub world gives no object a body: creation and updates are read in full and dropped, the
// entry stays valid for its removal, and the records after them are read in step.
TEST_F(ReplClientBatchTest, RigidBodyRecordsAreConsumedWithoutABody) {
  Populate();
  BatchWriter batch;
  batch.Begin(ReplSection::kCreations);
  EncodeCreationHead(batch.Raw(), CreationHead{4, kReplHandleKindRigidBody, 9});
  RigidBodyCreationRecord body;
  // The owner is named by handle and serial, and these match the crate that `Populate` created
  // with handle 0 and serial 1.
  body.owner.kind = kReplObjectRefHandle;
  body.owner.handle = 0;
  body.owner.serial = 1;
  EncodeRigidBodyCreation(batch.Raw(), body);
  WriteBodyTransformUpdate(batch.Raw(), {1.0f, 2.0f, 3.0f});
  batch.Begin(ReplSection::kUpdates);
  EncodeUpdateHead(batch.Raw(), 4);
  WriteBodyTransformUpdate(batch.Raw(), {1.0f, 2.0f, 3.0f});
  AddPositionUpdate(batch, 0, {1.0f, 1.0f, 1.0f});  // read after the body records
  ASSERT_TRUE(Read(batch)) << client.GetLastError();
  EXPECT_EQ(client.GetHandleEntry(4)->kind, kReplEntryBody);
  // The entry counts as a body although its pointer is null, so code that goes through body
  // entries has to check the pointer as well as the kind.
  EXPECT_EQ(client.GetHandleEntry(4)->body, nullptr);
  EXPECT_EQ(world.objects[0]->GetPosition(), (Vec3{1.0f, 1.0f, 1.0f}));

  BatchWriter removal;
  removal.Begin(ReplSection::kObjectRemovals);
  EncodeObjectRemoval(removal.Raw(), 4);
  EXPECT_TRUE(Read(removal));
  EXPECT_EQ(client.GetHandleEntry(4)->kind, kReplEntryFree);
}

// The owner's body takes the creation's whole state (absent values become the defaults) and the
// entry holds a reference until the removal. State the body refuses, or a record cut short, fails
// the batch and holds nothing.
TEST_F(ReplClientBatchTest, OwnersBodyTakesTheStateAndIsHeldUntilTheRemoval) {
  CPhysicsSimulation simulation;
  ShapeRef box = test::BoxShape({50.0f, 50.0f, 50.0f});
  test::BodyPtr body = test::MakeBody(test::DescOf(simulation, box.get()));
  // The stub gets a bare pointer to a body owned by this test. It is set back to null at the end,
  // before the body is destroyed.
  world.body = body.get();
  struct Case {
    const char* what;
    float x;
    bool cut;
    bool read;
  };
  const Case cases[] = {
      {"a placement", 120.0f, false, true},
      {"a non-finite placement", std::numeric_limits<float>::quiet_NaN(), false, false},
      {"a record cut short", 0.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.Clear();
    Populate();
    // Moves friction away from its default of 0.5, so the check at the end of the loop can tell a
    // reset from a value that was never touched.
    body->SetFriction(0.9f);
    BatchWriter batch;
    batch.Begin(ReplSection::kCreations);
    EncodeCreationHead(batch.Raw(), CreationHead{4, kReplHandleKindRigidBody, 9});
    RigidBodyCreationRecord record;
    record.owner = {kReplObjectRefHandle, 0, 1};
    EncodeRigidBodyCreation(batch.Raw(), record);
    bool read = false;
    // This case hands over the raw message without `Finish`, so no end marks follow and the bits
    // really run out inside the body's state.
    if (c.cut) {
      batch.Raw().WriteBits(1, 1);  // properties follow, and the message ends
      CMessageReader reader(batch.Raw());
      read = client.ReadServerBatch(reader);
    } else {
      WriteBodyTransformUpdate(batch.Raw(), {c.x, 0.0f, 0.0f});
      read = Read(batch);
    }
    ASSERT_EQ(read, c.read) << client.GetLastError();
    if (!c.read) {
      EXPECT_EQ(client.GetHandleEntry(4)->kind, kReplEntryFree);
      // One reference is the test's own. A second one here would mean that the failed creation had
      // kept the body.
      EXPECT_EQ(body->RefCount(), 1u);
      continue;
    }
    EXPECT_EQ(client.GetHandleEntry(4)->body, body.get());
    // The test's reference plus the one held by the handle entry; the removal below brings it back
    // to 1.
    EXPECT_EQ(body->RefCount(), 2u);
    RigidTransform placed;
    body->GetTransform(placed);
    EXPECT_NEAR(placed.position.x, c.x, 1e-3f);
    EXPECT_EQ(body->GetFriction(), 0.5f) << "an absent friction is the default";
    BatchWriter removal;
    removal.Begin(ReplSection::kObjectRemovals);
    EncodeObjectRemoval(removal.Raw(), 4);
    EXPECT_TRUE(Read(removal));
    EXPECT_EQ(body->RefCount(), 1u);
  }
  // Makes the client let go of anything it holds before the local body and simulation are
  // destroyed, since the fixture's client outlives both.
  client.Clear();
  world.body = nullptr;
}

// A server queues every live object again for a client that left its world and came back: the
// creations name handles the client still holds. Each replaces the object it finds, as a removal
// followed by a creation: the old object is gone, its id no longer moves anything, and the new
// object answers to its handle and id.
TEST_F(ReplClientBatchTest, CreationOverALiveHandleReplacesTheObject) {
  struct Case {
    const char* what;
    WantedObject again;
  };
  const Case cases[] = {
      {"the same object sent again", WantedObject{}},
      {"another object on the handle",
       WantedObject{.serial = 2, .objectId = 11, .name = "again", .position = {1.0f, 1.0f, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.Clear();
    Populate();
    // The stub's counter runs on from case to case, so the test compares a difference instead of a
    // total.
    const uint32_t removedBefore = world.removedObjects;
    BatchWriter batch;
    AddObject(batch, c.again);
    ASSERT_TRUE(Read(batch)) << client.GetLastError();
    ASSERT_EQ(world.objects.size(), 1u);
    CEngineObject* fresh = world.objects[0];
    EXPECT_EQ(world.removedObjects, removedBefore + 1) << "the old object was removed";
    EXPECT_STREQ(fresh->name, c.again.name);
    EXPECT_EQ(fresh->GetPosition(), c.again.position);
    EXPECT_EQ(client.FindObject(0, c.again.serial), fresh);

    // The movement stream finds the new object by its id; the old id, when it differs, is unknown.
    CMessageWriter moves;
    ObjectUpdateRecord move;
    // In the first case 10 is also the new object's id, so both records move it and the last one
    // wins at x = 30. In the second case the new id is 11: the record for 10 finds nothing and is
    // passed over, the stream still succeeds, and the next record moves the object to 30.
    move.index = 10;
    move.fields = kUpdateFieldPosition;
    move.position = {20.0f, 0.0f, 0.0f};
    EncodeObjectUpdateRecord(move, RotationEncoding::Full, moves);
    move.index = c.again.objectId;
    move.position = {30.0f, 0.0f, 0.0f};
    EncodeObjectUpdateRecord(move, RotationEncoding::Full, moves);
    CMessageReader reader(moves);
    ASSERT_TRUE(client.ReadObjectUpdates(reader)) << client.GetLastError();
    EXPECT_EQ(fresh->GetPosition(), (Vec3{30.0f, 0.0f, 0.0f}));
  }
}

// Finite values can still be extreme: placements are bounded before they reach an object, and a
// rotation without a direction fails its record.
TEST_F(ReplClientBatchTest, ExtremeFiniteValuesAreBoundedAndZeroRotationsFail) {
  // Close to the largest float, about 3.4e38. It passes a check for finite values, yet squaring it
  // overflows to infinity.
  constexpr float kHuge = 3e38f;
  struct Case {
    const char* what;
    std::function<void(ReplObjectUpdate&)> make;
    bool accepted;
    // Runs for refused updates too, where it checks that the old state is still there.
    std::function<void(const CEngineObject&)> check;
  };
  const Case cases[] = {
      {"a huge scale is clamped",
       [](ReplObjectUpdate& u) {
         u.flags = kReplScale;
         u.scale = kHuge;
       },
       true, [](const CEngineObject& o) { EXPECT_EQ(o.GetScale(), kReplMaxScale); }},
      {"a position far outside the world box is clamped to its faces",
       [](ReplObjectUpdate& u) {
         u.flags = kReplPosition;
         u.position = {1e30f, -1e30f, 5.0f};
       },
       true,
       [](const CEngineObject& o) {
         // Each axis is clamped by itself: x and y end on the faces of the box, while z = 5 lies
         // inside and is kept.
         EXPECT_EQ(o.GetPosition(), (Vec3{500000.0f, -300000.0f, 5.0f}));
       }},
      {"a rotation far from unit length is renormalised",
       [](ReplObjectUpdate& u) {
         u.flags = kReplRotation;
         // The square of 1e20 is 1e40, too large for a float, so a length computed plainly in
         // floats would be infinite. The direction still has to come out as 1 / sqrt(2) on both
         // axes.
         u.rotation = FullRotation({1e20f, 1e20f, 0.0f, 0.0f});
       },
       true,
       [](const CEngineObject& o) {
         EXPECT_NEAR(o.GetRotation().x, 0.70710678f, 1e-6f);
         EXPECT_NEAR(o.GetRotation().y, 0.70710678f, 1e-6f);
         EXPECT_EQ(o.GetRotation().z, 0.0f);
         EXPECT_EQ(o.GetRotation().w, 0.0f);
       }},
      {"a zero rotation fails",
       [](ReplObjectUpdate& u) {
         u.flags = kReplRotation;
         // A zero quaternion has no direction to scale up to unit length, so it is refused instead
         // of repaired, and the object keeps its identity rotation with w = 1.
         u.rotation = FullRotation({0.0f, 0.0f, 0.0f, 0.0f});
       },
       false, [](const CEngineObject& o) { EXPECT_EQ(o.GetRotation().w, 1.0f); }},
      {"an attachment offset far outside the world box is clamped",
       [](ReplObjectUpdate& u) {
         u.flags = kReplAttachments;
         // The rotation has length 2 and is brought to unit length in the same pass that clamps
         // the offset, so its z becomes 1.
         u.attachments = {Attachment(11, {kHuge, 0.0f, -kHuge}, {0.0f, 0.0f, 2.0f, 0.0f})};
       },
       true,
       [](const CEngineObject& o) {
         ASSERT_NE(o.attachments, nullptr);
         EXPECT_EQ(o.attachments->offset.position, (Vec3{500000.0f, 0.0f, -500000.0f}));
         EXPECT_EQ(o.attachments->offset.rotation.z, 1.0f);
       }},
      {"an attachment with a zero rotation fails and keeps no half list",
       [](ReplObjectUpdate& u) {
         u.flags = kReplAttachments;
         // The first attachment is valid and the second is not. The list has to be checked as a
         // whole before any of it is put on the object, otherwise child 11 would stay behind.
         u.attachments = {Attachment(11, {1.0f, 0.0f, 0.0f}), Attachment(12, {}, {0.0f, 0.0f, 0.0f, 0.0f})};
       },
       false, [](const CEngineObject& o) { EXPECT_EQ(o.attachments, nullptr); }},
      {"huge half extents are clamped",
       [](ReplObjectUpdate& u) {
         u.flags = kReplHalfExtents;
         // Extents are limited in size but keep their sign, so the negative one ends at
         // -kReplMaxHalfExtent.
         u.halfExtents = {kHuge, 1.0f, -kHuge};
       },
       true,
       [](const CEngineObject& o) {
         EXPECT_EQ(o.GetHalfExtents(), (Vec3{kReplMaxHalfExtent, 1.0f, -kReplMaxHalfExtent}));
         // The radius depends on the extents, so the clamp has to be tight enough for it to stay
         // finite too.
         EXPECT_TRUE(std::isfinite(o.GetBoundingRadius()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.Clear();
    Populate();
    ReplObjectUpdate update;
    c.make(update);
    BatchWriter batch;
    AddUpdate(batch, 0, update);
    EXPECT_EQ(Read(batch), c.accepted) << client.GetLastError();
    c.check(*world.objects[0]);
  }

  // A world's placement is bounded the same way.
  client.Clear();
  BatchWriter far;
  AddWorld(far, 0, kWorldId, 7, {-1e30f, 0.0f, 1e30f});
  ASSERT_TRUE(Read(far)) << client.GetLastError();
  EXPECT_EQ(client.GetWorld(0)->GetPlacement().position, (Vec3{-500000.0f, 0.0f, 500000.0f}));
  BatchWriter turned;
  turned.Begin(ReplSection::kWorldAdditions);
  WorldAdditionRecord record;
  record.worldIndex = 1;
  record.worldId = kWorldId;
  record.versionId = 7;
  // World placements follow the rule for objects: far positions are clamped, but a rotation
  // without a direction fails the record. Index 1 is used because index 0 still holds the world
  // added just above.
  record.placement.rotation = {0.0f, 0.0f, 0.0f, 0.0f};
  EncodeWorldAddition(turned.Raw(), record);
  EXPECT_FALSE(Read(turned));
  EXPECT_EQ(client.GetWorld(1), nullptr);
}

// One child named twice in an attachment list would be placed twice for each placement of its
// parent, and so on down a chain or around a cycle: such a list fails and the old one stays.
TEST_F(ReplClientBatchTest, AttachmentListNamingAChildTwiceFailsAndKeepsTheOldList) {
  Populate();
  BatchWriter lid;
  // No world record is needed in this batch, since the lid names the world that `Populate` has
  // already added.
  AddObject(lid, WantedObject{.handle = 1, .objectId = 11, .name = "lid"});
  ASSERT_TRUE(Read(lid)) << client.GetLastError();
  ReplObjectUpdate first;
  first.flags = kReplAttachments;
  first.attachments = {Attachment(11, {1.0f, 0.0f, 0.0f})};
  BatchWriter accepted;
  AddUpdate(accepted, 0, first);
  ASSERT_TRUE(Read(accepted)) << client.GetLastError();
  ASSERT_EQ(ChildrenOf(*world.FindByName("crate")), std::vector<uint16_t>{11});

  // The lid attaches the crate, then the crate names the lid twice: a cycle walked twice over at
  // every step.
  ReplObjectUpdate lidHoldsCrate;
  lidHoldsCrate.flags = kReplAttachments;
  // Attachments name object ids and not handles: 10 is the crate on handle 0, and 11 is the lid on
  // handle 1.
  lidHoldsCrate.attachments = {Attachment(10, {0.0f, 1.0f, 0.0f})};
  ReplObjectUpdate twiceLid;
  twiceLid.flags = kReplAttachments;
  twiceLid.attachments = {Attachment(11, {1.0f, 0.0f, 0.0f}), Attachment(11, {2.0f, 0.0f, 0.0f})};
  BatchWriter cycle;
  AddUpdate(cycle, 1, lidHoldsCrate);
  AddUpdate(cycle, 0, twiceLid);
  EXPECT_FALSE(Read(cycle));
  // The lid's list came first in the batch and was valid, so it stays although the batch failed.
  // The crate keeps its single child 11 from the earlier batch.
  EXPECT_EQ(ChildrenOf(*world.FindByName("lid")), std::vector<uint16_t>{10});
  EXPECT_EQ(ChildrenOf(*world.FindByName("crate")), std::vector<uint16_t>{11});
}

TEST_F(ReplClientBatchTest, ClearRemovesObjectsWorldsAndBundles) {
  Populate();
  BatchWriter add;
  add.Begin(ReplSection::kBundleAdditions);
  BundleAdditionRecord record;
  std::snprintf(record.name, sizeof(record.name), "b.bndl");
  EncodeBundleAddition(add.Raw(), record);
  ASSERT_TRUE(Read(add));
  client.Clear();
  EXPECT_TRUE(world.objects.empty());
  EXPECT_TRUE(world.worlds.empty());
  EXPECT_EQ(bundles.released.size(), 1u);
  // `Clear` drops the table itself and does not just free its entries, so the next creation grows
  // it again from zero.
  EXPECT_EQ(client.GetHandleTableSize(), 0u);
}

TEST_F(ReplClientBatchTest, ObjectReferencesRoundTripThroughTheTable) {
  // Handle 70 lies past the first 64 entries and serial 300 does not fit in 8 bits, so a reference
  // that lost the upper bits of either would not find the object again.
  Populate(WantedObject{.handle = 70, .serial = 300});
  CEngineObject* object = world.objects[0];
  EXPECT_EQ(GetClientHandleTable(), &client);
  CMessageWriter writer;
  client.WriteObjectRef(writer, object);
  // A null object has an encoding of its own. Both references share one message, so they have to
  // be read back in the order they were written.
  client.WriteObjectRef(writer, nullptr);
  CMessageReader reader(writer);
  EXPECT_EQ(client.ReadObjectRef(reader), object);
  EXPECT_EQ(client.ReadObjectRef(reader), nullptr);
}

}  // namespace
}  // namespace qv
