#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/core/string/NameHash.h"
#include "engine/net/netmessage/NetMessageFormats.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/world/object/ObjectAttachment.h"
#include "tests/net/replication/server/ServerFixture.h"

namespace qv::test {
namespace {

using Batches = ReplServerFixture;

TEST_F(Batches, CreationRecordCarriesTheObject) {
  const uint32_t row = AddClient(false);
  CEngineObject* object = MakeObject();
  object->name = "crate_7";
  object->SetPosition({1.0f, 2.0f, 3.0f});
  object->SetScale(2.0f);
  object->SetFlags(0x4);
  object->SetColorRGBA(10, 20, 30, 40);
  ReplicationNode* node = GetReplicationNode(object);
  node->classData[0] = 0xA5;
  node->classDataBits = 7;

  const DecodedBatch b = Batch(row);
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.worldAdditions.size(), 1u);
  EXPECT_EQ(b.worldAdditions[0].worldId, kWorldId);
  EXPECT_EQ(b.worldAdditions[0].worldIndex, world_->GetWorldHandle());
  ASSERT_EQ(b.creations.size(), 1u);
  const ObjectCreationRecord& c = b.creationRecords[0];
  EXPECT_EQ(c.objectKind, kReplKindPlain);
  EXPECT_EQ(c.objectId, object->objectId);
  EXPECT_EQ(c.worldId, kWorldId);
  EXPECT_EQ(c.nameHash, ComputeNameHash("crate_7"));
  EXPECT_TRUE(c.explicitName);  // not spawned from the world's list
  EXPECT_STREQ(c.name, "crate_7");
  ASSERT_TRUE(c.hasClassData);
  CMessageReader classData = c.classData;
  EXPECT_EQ(classData.GetLength(), 7u);
  EXPECT_EQ(classData.ReadBits(7), 0x25u);

  // Initial record: placement, scale, appearance dropped for a plain object, flag words.
  const ReplObjectUpdate& u = b.initialRecords[0];
  EXPECT_EQ(u.flags, kReplInitial | kReplPosition | kReplRotation | kReplFlagWords | kReplScale |
                         kReplInitialPosition);
  EXPECT_EQ(u.position.x, 1.0f);
  EXPECT_EQ(u.position.z, 3.0f);
  EXPECT_EQ(u.scale, 2.0f);
  EXPECT_EQ(u.engineFlags, 0x4u);
  EXPECT_EQ(u.rotation.form, ReplRotationForm::kCompressed);
  EXPECT_TRUE(server_.IsHandleOnClient(row, HandleOf(object)));
  EXPECT_FALSE(server_.ClientNeedsUpdate(row));
}

TEST_F(Batches, ModelInstanceAndLocalClientForms) {
  const uint32_t row = AddClient(true);
  CEngineObject* object = MakeObject(kObjectKindModelInstance);
  object->SetRotation({0.0f, 0.6f, 0.0f, 0.8f});
  const DecodedBatch b = Batch(row);
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.creations.size(), 1u);
  EXPECT_STREQ(b.creationRecords[0].modelFile, "models\\box.mdl");
  const ReplObjectUpdate& u = b.initialRecords[0];
  EXPECT_EQ(u.flags & (kReplInitialRotation | kReplTrackersComplete | kReplTrackersUpdate),
            kReplInitialRotation | kReplTrackersComplete | kReplTrackersUpdate);
  EXPECT_EQ(u.rotation.form, ReplRotationForm::kFull);  // local: never compressed
  EXPECT_EQ(u.rotation.full.y, 0.6f);
}

TEST_F(Batches, UpdatesAreFilteredAndEmptyOnesKeepTheirFlags) {
  const uint32_t row = AddClient(false);
  CEngineObject* object = MakeObject();
  ASSERT_EQ(Batch(row).creations.size(), 1u);
  const uint32_t h = HandleOf(object);

  object->SetPosition({5.0f, 0.0f, 0.0f});
  server_.MarkDirty(h, kReplPosition);
  DecodedBatch b = Batch(row);
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.updates, std::vector<uint32_t>{h});
  EXPECT_EQ(b.updateRecords[0].flags, kReplPosition);
  EXPECT_EQ(b.updateRecords[0].position.x, 5.0f);
  EXPECT_EQ(server_.GetClientHandleFlags(row, h), kReplPositionSent);

  // The class keeps positions for the movement stream: nothing is written, the flags stay.
  GetReplicationNode(object)->classFlags = kReplClassNoPosition;
  server_.SetClientHandleFlags(row, h, 0);
  server_.MarkDirty(h, kReplPosition);
  b = Batch(row);
  ASSERT_TRUE(b.ok);
  EXPECT_TRUE(b.updates.empty());
  EXPECT_EQ(server_.GetClientHandleFlags(row, h), kReplPosition);
}

TEST_F(Batches, RemoteBudgetIsRespectedAndLateJoinerCatchesUp) {
  for (int i = 0; i < 200; ++i) MakeObject()->SetPosition({float(i), 0.0f, 0.0f});
  const uint32_t local = AddClient(true);
  const DecodedBatch all = Batch(local, 100);  // a local client ignores the budget
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.creations.size(), 200u);
  EXPECT_FALSE(server_.ClientNeedsUpdate(local));

  const uint32_t late = AddClient(false);
  constexpr uint32_t kBudget = 2000;
  std::vector<uint32_t> seen;
  int frames = 0;
  uint32_t largestRecord = 0;
  while (server_.ClientNeedsUpdate(late) && frames < 100) {
    const uint32_t before = static_cast<uint32_t>(seen.size());
    const DecodedBatch b = Batch(late, kBudget);
    ASSERT_TRUE(b.ok);
    seen.insert(seen.end(), b.creations.begin(), b.creations.end());
    if (!b.creations.empty())
      largestRecord = std::max(largestRecord, b.bits / static_cast<uint32_t>(b.creations.size()));
    // The budget is checked before each record: at most one record past it.
    EXPECT_LT(b.bits, kBudget + 2 * largestRecord);
    if (seen.size() < 200) {
      EXPECT_NE(server_.GetRowVersion(late, 1), server_.GetCurrentVersion(1)) << "caught up before the end";
    }
    EXPECT_GT(seen.size(), before);
    ++frames;
  }
  EXPECT_GT(frames, 3);
  ASSERT_EQ(seen.size(), 200u);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(server_.GetRowVersion(late, 1), server_.GetCurrentVersion(1));
}

TEST_F(Batches, UpdatesGoOldestFirstWithinTheBudget) {
  const uint32_t row = AddClient(false);
  std::vector<CEngineObject*> objects;
  for (int i = 0; i < 6; ++i) objects.push_back(MakeObject());
  ASSERT_EQ(Batch(row).creations.size(), 6u);
  // Objects 3, 4, 5 were last sent later than 0, 1, 2.
  gFakeNow += 100;
  for (int i = 3; i < 6; ++i) server_.MarkDirty(HandleOf(objects[i]), kReplPosition);
  ASSERT_EQ(Batch(row).updates.size(), 3u);
  gFakeNow += 100;
  for (CEngineObject* o : objects) server_.MarkDirty(HandleOf(o), kReplPosition);
  // Room for about two records after the empty sections.
  const DecodedBatch b = Batch(row, 8 + 2 * 110);
  ASSERT_TRUE(b.ok);
  ASSERT_GE(b.updates.size(), 1u);
  ASSERT_LT(b.updates.size(), 6u);
  for (uint32_t h : b.updates) EXPECT_LT(h, HandleOf(objects[3])) << "a younger update went first";
  EXPECT_NE(server_.GetRowVersion(row, 0), server_.GetCurrentVersion(0));
  // The rest follows next frame.
  const DecodedBatch rest = Batch(row);
  EXPECT_EQ(b.updates.size() + rest.updates.size(), 6u);
  EXPECT_EQ(server_.GetRowVersion(row, 0), server_.GetCurrentVersion(0));
}

TEST_F(Batches, LongMixedAgeQueuesGoOldestFirst) {
  const uint32_t row = AddClient(false);
  std::vector<CEngineObject*> objects;
  for (int i = 0; i < 150; ++i) objects.push_back(MakeObject());
  ASSERT_EQ(Batch(row).creations.size(), 150u);
  // Three ages, interleaved by handle: every third object was last sent 200 ms ago, the next
  // third 100 ms ago, the rest now.
  for (int age = 0; age < 2; ++age) {
    gFakeNow += 100;
    for (size_t i = static_cast<size_t>(age) + 1; i < objects.size(); i += 3)
      server_.MarkDirty(HandleOf(objects[i]), kReplPosition);
    ASSERT_EQ(Batch(row).updates.size(), 50u);
  }
  for (CEngineObject* o : objects) server_.MarkDirty(HandleOf(o), kReplPosition);
  std::vector<uint32_t> expected;
  for (int third = 0; third < 3; ++third) {
    for (size_t i = static_cast<size_t>(third); i < objects.size(); i += 3) expected.push_back(HandleOf(objects[i]));
  }
  // Room for most of the queue, but not for all of it.
  const DecodedBatch b = Batch(row, 120 * 122);
  ASSERT_TRUE(b.ok);
  ASSERT_GT(b.updates.size(), 64u);
  ASSERT_LT(b.updates.size(), 150u);
  EXPECT_TRUE(std::equal(b.updates.begin(), b.updates.end(), expected.begin()));
}

TEST_F(Batches, RemoteClientsShareEncodingsOnlyForTheSamePendingFlags) {
  const uint32_t a = AddClient(false);
  const uint32_t b = AddClient(false);
  const uint32_t c = AddClient(false);
  CEngineObject* object = MakeObject();
  for (uint32_t row : {a, b, c}) ASSERT_EQ(Batch(row).creations.size(), 1u);
  const uint32_t h = HandleOf(object);

  object->SetPosition({4.0f, 0.0f, 0.0f});
  object->SetFlags(0x4);
  server_.MarkDirty(h, kReplPosition);
  server_.SetClientHandleFlags(c, h, kReplPosition | kReplFlagWords);
  for (uint32_t row : {a, b, c}) {
    SCOPED_TRACE(row);
    const DecodedBatch d = Batch(row);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.updates, std::vector<uint32_t>{h});
    EXPECT_EQ(d.updateRecords[0].position.x, 4.0f);
    EXPECT_EQ(d.updateRecords[0].flags, row == c ? kReplPosition | kReplFlagWords : kReplPosition);
    if (row == c) {
      EXPECT_EQ(d.updateRecords[0].engineFlags, 0x4u);
    }
    EXPECT_EQ(server_.GetClientHandleFlags(row, h), kReplPositionSent);
  }

  // A later change is encoded afresh, and so is one made after the end of a pass even when the
  // replication was not told (a row still owed the position).
  object->SetPosition({5.0f, 0.0f, 0.0f});
  server_.MarkDirty(h, kReplPosition);
  EXPECT_EQ(Batch(a).updateRecords.at(0).position.x, 5.0f);
  server_.EndPass();
  object->SetPosition({6.0f, 0.0f, 0.0f});
  EXPECT_EQ(Batch(b).updateRecords.at(0).position.x, 6.0f);

  // A record too long to keep is written whole for each row.
  CEngineObject* model = MakeObject(kObjectKindModelInstance);
  for (uint32_t row : {a, b}) ASSERT_EQ(Batch(row).creations.size(), 1u);
  model->SetScale(3.0f);
  model->SetFlags(0x4);
  server_.MarkDirty(HandleOf(model), kReplModelFile | kReplPosition | kReplFlagWords | kReplScale);
  for (uint32_t row : {a, b}) {
    SCOPED_TRACE(row);
    const DecodedBatch d = Batch(row);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.updates, std::vector<uint32_t>{HandleOf(model)});
    EXPECT_GT(d.bits, 256u);
    EXPECT_STREQ(d.updateRecords[0].modelFile, "models\\box.mdl");
    EXPECT_EQ(d.updateRecords[0].scale, 3.0f);
    EXPECT_EQ(d.updateRecords[0].engineFlags, 0x4u);
  }
}

TEST_F(Batches, LocalUpdatePassRunsAgainWhileFlagsWerePending) {
  const uint32_t row = AddClient(true);
  CEngineObject* object = MakeObject();
  Batch(row);
  server_.MarkDirty(HandleOf(object), kReplPosition);
  EXPECT_EQ(Batch(row).updates.size(), 1u);
  EXPECT_TRUE(server_.ClientNeedsUpdate(row));  // one eligible handle: current - 1
  // The local client resends the position once (0x80000), then nothing is left.
  EXPECT_EQ(Batch(row).updates.size(), 1u);
  EXPECT_TRUE(Batch(row).updates.empty());
  EXPECT_FALSE(server_.ClientNeedsUpdate(row));
}

TEST_F(Batches, ObjectInAnUnloadedBundleIsHeldBack) {
  server_.AddBundle(kWorldId);  // the world comes from a bundle with its id as key
  hooks_.bundleNames[kWorldId] = "maps\\arena.bndl";
  const uint32_t row = AddClient(false);
  CEngineObject* object = MakeObject();

  for (int frame = 0; frame < 2; ++frame) {
    const DecodedBatch b = Batch(row);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.bundleAdditions.size(), frame == 0 ? 1u : 0u);  // announced once
    EXPECT_TRUE(b.worldAdditions.empty());
    EXPECT_TRUE(b.creations.empty());
    EXPECT_NE(server_.GetRowVersion(row, 1), server_.GetCurrentVersion(1));
  }
  EXPECT_TRUE(server_.AnyClientHasBundle(row));

  server_.SetClientBundleFlag(row, kWorldId, true);  // the client reports it loaded
  const DecodedBatch b = Batch(row);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.worldAdditions.size(), 1u);
  EXPECT_EQ(b.creations, std::vector<uint32_t>{HandleOf(object)});
  EXPECT_FALSE(server_.ClientNeedsUpdate(row));

  // Bundle removal: written once the client holds it and it was not just announced.
  server_.RemoveBundle(kWorldId);
  server_.BumpRemovalVersion();
  const DecodedBatch removal = Batch(row);
  EXPECT_EQ(removal.bundleRemovals, std::vector<uint32_t>{kWorldId});
  EXPECT_EQ(server_.GetBundleState(kWorldId), kReplRecordGone);
  server_.PurgeBundles();
  EXPECT_EQ(server_.GetBundleState(kWorldId), -1);
}

TEST_F(Batches, WaitingCreationsFollowWhatTheyWaitFor) {
  const uint32_t row = AddClient(false);
  CEngineObject* waiter = MakeObject();  // handle 0, waits for handle 1
  CEngineObject* needed = MakeObject();
  hooks_.waiters.insert(waiter);
  hooks_.waitFor = needed;
  const DecodedBatch b = Batch(row);
  ASSERT_TRUE(b.ok);
  // A second pass in the same batch created the waiter.
  EXPECT_EQ(b.creations, (std::vector<uint32_t>{HandleOf(needed), HandleOf(waiter)}));
  EXPECT_FALSE(server_.ClientNeedsUpdate(row));
}

TEST_F(Batches, WorldsPerClient) {
  const uint32_t a = AddClient(false);
  EXPECT_EQ(Batch(a).worldAdditions.size(), 1u);
  auto second = std::make_unique<CWorld>(0x777, nullptr, 0);
  second->AttachReplication(&server_);
  const uint32_t index = second->GetWorldHandle();
  second->GetPlacement().position = {4.0f, 5.0f, 6.0f};
  DecodedBatch b = Batch(a);
  ASSERT_EQ(b.worldAdditions.size(), 1u);
  EXPECT_EQ(b.worldAdditions[0].worldIndex, index);
  EXPECT_EQ(b.worldAdditions[0].placement.position.y, 5.0f);

  const uint32_t c = AddClient(false);  // a later client gets both worlds
  EXPECT_EQ(Batch(c).worldAdditions.size(), 2u);

  // A reload (unbind) is announced once per client.
  second->UnbindResource();
  EXPECT_EQ(Batch(a).worldUpdates, std::vector<uint32_t>{index});
  EXPECT_TRUE(Batch(a).worldUpdates.empty());
  EXPECT_EQ(Batch(c).worldUpdates, std::vector<uint32_t>{index});

  // Removal reaches each holder once; the record is free after the last.
  second.reset();
  EXPECT_EQ(server_.GetWorldRecordState(index), kReplRecordRemoved);
  EXPECT_EQ(Batch(a).worldRemovals, std::vector<uint32_t>{index});
  EXPECT_TRUE(Batch(a).worldRemovals.empty());
  EXPECT_EQ(server_.GetWorldRecordState(index), kReplRecordRemoved);
  server_.RemoveClient(c);  // the last holder leaves
  EXPECT_EQ(server_.GetWorldRecordState(index), kReplRecordGone);
  // The free record is reused.
  CWorld third(0x888, nullptr, 0);
  third.AttachReplication(&server_);
  EXPECT_EQ(third.GetWorldHandle(), index);
}

TEST_F(Batches, ResendAllRecreatesEverything) {
  const uint32_t row = AddClient(false);
  MakeObject();
  MakeObject();
  EXPECT_EQ(Batch(row).creations.size(), 2u);
  server_.ResendAllToClient(row);
  EXPECT_TRUE(server_.ClientNeedsUpdate(row));
  EXPECT_EQ(Batch(row).creations.size(), 2u);
}

// A client that left its world emptied its mirror: it is sent its bundles, worlds and objects as a
// new client would be, and nothing that names what it no longer holds (removals of objects, worlds
// or bundles that were still owed to it when it left).
TEST_F(Batches, ResendAllGivesAClearedClientItsWorldsAndBundlesAgainAndNoStaleRemovals) {
  constexpr uint32_t kExtraBundle = 0x999;
  server_.AddBundle(kWorldId);  // the main world comes from a bundle with its id as key
  server_.AddBundle(kExtraBundle);
  hooks_.bundleNames[kWorldId] = "maps\\arena.bndl";
  hooks_.bundleNames[kExtraBundle] = "maps\\extra.bndl";
  const uint32_t row = AddClient(false);
  CEngineObject* a = MakeObject();
  CEngineObject* b = MakeObject();
  CEngineObject* c = MakeObject();
  auto other = std::make_unique<CWorld>(0x777, nullptr, 0);
  other->AttachReplication(&server_);
  const uint32_t otherIndex = other->GetWorldHandle();

  const DecodedBatch announced = Batch(row);
  EXPECT_EQ(announced.bundleAdditions.size(), 2u);
  server_.SetClientBundleFlag(row, kWorldId, true);
  server_.SetClientBundleFlag(row, kExtraBundle, true);
  const DecodedBatch first = Batch(row);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(announced.worldAdditions.size() + first.worldAdditions.size(), 2u);
  EXPECT_EQ(first.creations.size(), 3u);

  // Removals the client has not been told of yet when it leaves.
  server_.ReleaseHandle(HandleOf(c));
  other.reset();
  server_.RemoveBundle(kExtraBundle);
  server_.BumpRemovalVersion();

  server_.ResendAllToClient(row);
  mirrors_[row] = MirrorState{};  // the client emptied its mirror
  EXPECT_TRUE(server_.ClientNeedsUpdate(row));

  DecodedBatch again = Batch(row);
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(again.removals.empty());
  EXPECT_TRUE(again.worldRemovals.empty());
  EXPECT_TRUE(again.bundleRemovals.empty());
  EXPECT_EQ(again.bundleAdditions, std::vector<std::string>{"maps\\arena.bndl"});
  EXPECT_TRUE(again.creations.empty()) << "the world's bundle is not loaded on the client yet";
  EXPECT_TRUE(server_.IsHandleReleased(HandleOf(c)));
  EXPECT_EQ(server_.GetWorldRecordState(otherIndex), kReplRecordGone);
  EXPECT_EQ(server_.GetBundleState(kExtraBundle), kReplRecordGone);

  server_.SetClientBundleFlag(row, kWorldId, true);
  again = Batch(row);
  ASSERT_TRUE(again.ok);
  ASSERT_EQ(again.worldAdditions.size(), 1u);
  EXPECT_EQ(again.worldAdditions[0].worldIndex, world_->GetWorldHandle());
  EXPECT_EQ(again.creations, (std::vector<uint32_t>{HandleOf(a), HandleOf(b)}));
  EXPECT_FALSE(server_.ClientNeedsUpdate(row));
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

class ObjectsById final : public IServerWorldObjects {
 public:
  explicit ObjectsById(std::vector<std::unique_ptr<CEngineObject>>& objects) : objects_(objects) {}
  CEngineObject* FindObjectById(uint16_t id) const override {
    for (auto& o : objects_) {
      if (o->objectId == id) return o.get();
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<CEngineObject>>& objects_;
};

TEST_F(Batches, AttachedChildrenFollowTheirParent) {
  ObjectsById lookup(objects_);
  IServerWorldObjects* previous = SetServerWorldObjects(&lookup);
  const uint32_t row = AddClient(false);
  CEngineObject* parent = MakeObject();
  CEngineObject* other = MakeObject();
  CEngineObject* child = MakeObject();
  ASSERT_NE(AddObjectAttachment(parent, child->objectId, 0xFFFFFFFFu, RigidTransform()), nullptr);
  child->AddState(kObjectStateAttached);

  DecodedBatch b = Batch(row);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.creations, (std::vector<uint32_t>{HandleOf(parent), HandleOf(child), HandleOf(other)}));
  ASSERT_EQ(b.initialRecords[0].attachments.size(), 1u);
  EXPECT_EQ(b.initialRecords[0].attachments[0].childId, child->objectId);

  for (CEngineObject* o : {other, child, parent}) server_.MarkDirty(HandleOf(o), kReplFlagWords);
  b = Batch(row);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.updates, (std::vector<uint32_t>{HandleOf(parent), HandleOf(child), HandleOf(other)}));
  ClearObjectAttachments(parent);
  SetServerWorldObjects(previous);
}

}  // namespace
}  // namespace qv::test
