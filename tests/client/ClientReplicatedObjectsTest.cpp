// The client's world service with the objects a server makes on it: attachment placement over
// cycles and extreme placements, and where replicated objects are named.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/net/message/Message.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace qv::test {
namespace {

// A client world on its own: the object manager, the tree and the main world, no engine client.
class ClientWorldObjectsTest : public ::testing::Test {
 protected:
  ClientWorldObjectsTest() {
    world_.ResetWorldLists();
    world_.BuildQuadTree(50000.0f, 6);
    world_.CreateMainWorld(2);
  }
  ~ClientWorldObjectsTest() override {
    while (CEngineObject* object = world_.GetMainWorld()->FirstObject()) world_.RemoveObjectNow(object);
    world_.ReleaseMainWorld();
    world_.UpdateObjectManager();
  }

  CEngineObject* Make(uint16_t id, const Vec3& position) {
    ObjectCreateParams params;
    params.world = world_.GetMainWorld();
    params.objectIndex = id;
    params.position = position;
    CEngineObject* object = nullptr;
    EXPECT_EQ(world_.CreateObject(nullptr, nullptr, params, &object), 0);
    return object;
  }

  size_t WorldCount() const {
    size_t count = 0;
    const CObjectMgr& objects = *world_.GetObjectMgr();
    for (CWorld* held = objects.FirstWorld(); held != nullptr; held = objects.NextWorld(*held)) ++count;
    return count;
  }

  static void Attach(CEngineObject* parent, uint16_t child, const Vec3& offset) {
    ASSERT_NE(AddObjectAttachment(parent, child, 0xFFFFFFFF, RigidTransform(offset, Quaternion{})), nullptr);
  }

  // Model instances show the engine's fallback model.
  DefaultModelMount defaultModel_;
  CClientWorld world_;
};

// Two objects attached to each other: moving one places the other once and leaves the moved one
// where it was put. Named twice each way, the walk would otherwise double at every step of the
// cycle. (ASSERT: a walk that goes round a cycle fails the first case before the second could run.)
TEST_F(ClientWorldObjectsTest, AttachmentCyclesPlaceEachObjectOnce) {
  struct Case {
    const char* what;
    int times;  // how often each object names the other
  };
  for (const Case& c : {Case{"attached to each other", 1}, Case{"attached to each other twice", 2}}) {
    SCOPED_TRACE(c.what);
    CEngineObject* first = Make(1, {});
    CEngineObject* second = Make(2, {});
    for (int i = 0; i < c.times; ++i) {
      Attach(first, 2, {10.0f, 0.0f, 0.0f});
      Attach(second, 1, {0.0f, 0.0f, 5.0f});
    }
    world_.SetObjectPosition(first, {100.0f, 0.0f, 0.0f}, true);
    ASSERT_EQ(first->GetPosition(), (Vec3{100.0f, 0.0f, 0.0f}));
    ASSERT_EQ(second->GetPosition(), (Vec3{110.0f, 0.0f, 0.0f}));
    world_.RemoveObjectNow(first);
    world_.RemoveObjectNow(second);
  }
}

// Finite parts can compose into a placement that is infinite, NaN or outside the world box; the
// child then stays where it was.
TEST_F(ClientWorldObjectsTest, ChildWhoseComposedPlacementIsNotSaneStaysWhereItWas) {
  struct Case {
    const char* what;
    std::function<void(CEngineObject* parent)> shape;
    Vec3 offset;
  };
  const Case cases[] = {
      {"a huge parent scale", [](CEngineObject* p) { p->SetScale(3e38f); }, {10.0f, 0.0f, 0.0f}},
      {"a parent rotation far from unit length",
       [](CEngineObject* p) {
         p->SetRotation(Quaternion{1e20f, 1e20f, 0.0f, 0.0f});
       },
       {10.0f, 0.0f, 0.0f}},
      {"an offset past the world box", [](CEngineObject*) {}, {999000.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEngineObject* parent = Make(1, {});
    CEngineObject* child = Make(2, {1.0f, 5.0f, 5.0f});
    c.shape(parent);
    Attach(parent, 2, c.offset);
    world_.SetObjectPosition(parent, {0.0f, 5.0f, 5.0f}, true);
    EXPECT_EQ(child->GetPosition(), (Vec3{1.0f, 5.0f, 5.0f}));
    EXPECT_EQ(child->GetRotation().w, 1.0f);
    EXPECT_EQ(child->GetScale(), 1.0f);
    world_.RemoveObjectNow(parent);
    world_.RemoveObjectNow(child);
  }
}

// Objects made from the server's stream go into name table 1 of their world, table 0 keeps the
// client's own objects.
TEST_F(ClientWorldObjectsTest, ReplicatedObjectsAreNamedInTheReplicatedTable) {
  CClientReplication replication(world_);
  CMessageWriter batch;
  WriteWorldAndTwoObjects(batch, 0x77, 20);
  CMessageReader reader(batch);
  ASSERT_TRUE(replication.GetMirror().ReadServerBatch(reader)) << replication.GetMirror().GetLastError();
  CWorld* mirrored = replication.GetMirror().GetWorld(0);
  ASSERT_NE(mirrored, nullptr);
  CEngineObject* object = mirrored->FindObjectByName("o0", kNameTableReplicated);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->HasState(kObjectStateReplicated));
  EXPECT_EQ(mirrored->FindObjectByName("o0", kNameTableOwn), nullptr);
  replication.Delete();
}

// A server decides how often the mirror lets go of a world: every world reload makes a new world
// and drops the old one, and a batch can carry any number of reloads. A dropped world nothing is
// in any more goes at once; queued until the next object-manager update, a single batch of
// 10-bit records would keep thousands of worlds (kilobytes each) alive.
TEST_F(ClientWorldObjectsTest, WorldsTheMirrorDropsDoNotPileUpWithinABatch) {
  constexpr uint32_t kReloads = 2000;
  CClientReplication replication(world_);
  CMessageWriter batch;
  for (uint32_t section = 0; section < kReplSectionCount; ++section) {
    if (section == static_cast<uint32_t>(ReplSection::kWorldAdditions)) {
      WriteRecordMarker(batch);
      EncodeWorldAddition(batch, WorldAdditionRecord{0, 0x55, 1, {}});
    }
    if (section == static_cast<uint32_t>(ReplSection::kWorldUpdates)) {
      for (uint32_t i = 0; i < kReloads; ++i) {
        WriteRecordMarker(batch);
        EncodeWorldUpdate(batch, 0);
      }
    }
    WriteSectionEnd(batch);
  }
  CMessageReader reader(batch);
  ASSERT_TRUE(replication.GetMirror().ReadServerBatch(reader)) << replication.GetMirror().GetLastError();
  ASSERT_NE(replication.GetMirror().GetWorld(0), nullptr);

  EXPECT_EQ(WorldCount(), 2u) << "the main world and the mirrored one";
  replication.Delete();
}

// A server may drop a world (a reload or a removal) while mirrored objects are still in it: the
// world stays while they do and goes with the last of them, however that one leaves. Left for the
// next object-manager update, every batch could leave one more empty world behind.
TEST_F(ClientWorldObjectsTest, AWorldTheMirrorDropsGoesWithItsLastObject) {
  constexpr uint32_t kWorldId = 0x55;
  struct Case {
    const char* what;
    ReplSection drop;    // kWorldUpdates or kWorldRemovals of world record 0
    bool madeAgain;      // the object leaves through a new creation on its handle, not a removal
    size_t worldsAfter;  // the main world and the worlds the mirror holds
  };
  const Case cases[] = {
      {"reloaded, then its object removed", ReplSection::kWorldUpdates, false, 2},
      {"reloaded, then its object's handle made again", ReplSection::kWorldUpdates, true, 2},
      {"removed, then its object removed", ReplSection::kWorldRemovals, false, 1},
  };
  const auto addObject = [](BatchWriter& batch) {
    batch.Begin(ReplSection::kCreations);
    EncodeCreationHead(batch.Raw(), CreationHead{0, kReplHandleKindObject, 1});
    ObjectCreationRecord record;
    record.objectId = 7;
    record.worldId = kWorldId;
    EncodeObjectCreation(batch.Raw(), record);
    ReplObjectUpdate update;
    update.flags = kReplInitial | kReplInitialPosition;
    EncodeObjectUpdate(batch.Raw(), ObjectUpdateEncodeContext{kObjectKindPlain, 0, false}, update);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CClientReplication replication(world_);
    CObjectReplClient& mirror = replication.GetMirror();
    const auto read = [&](BatchWriter& batch) {
      CMessageReader reader = batch.Finish();
      return mirror.ReadServerBatch(reader);
    };
    BatchWriter made;
    made.Begin(ReplSection::kWorldAdditions);
    EncodeWorldAddition(made.Raw(), WorldAdditionRecord{0, kWorldId, 1, {}});
    addObject(made);
    ASSERT_TRUE(read(made)) << mirror.GetLastError();

    BatchWriter dropped;
    dropped.Begin(c.drop);
    if (c.drop == ReplSection::kWorldUpdates) {
      EncodeWorldUpdate(dropped.Raw(), 0);
    } else {
      EncodeWorldRemoval(dropped.Raw(), 0);
    }
    ASSERT_TRUE(read(dropped)) << mirror.GetLastError();
    EXPECT_EQ(WorldCount(), c.worldsAfter + 1) << "the dropped world stays while its object is in it";

    BatchWriter left;
    if (c.madeAgain) {
      addObject(left);
    } else {
      left.Begin(ReplSection::kObjectRemovals);
      EncodeObjectRemoval(left.Raw(), 0);
    }
    ASSERT_TRUE(read(left)) << mirror.GetLastError();
    EXPECT_EQ(WorldCount(), c.worldsAfter);
    replication.Delete();
  }
}

// Attachment lists come from the server, and may hang most of a world under one object through a
// few levels (each list holds up to 256 children). Every move record for that object would then
// place all of them, so a few kilobytes of records cost millions of placements. One move places at
// most kMaxAttachmentPlacements attached objects, depth first; the rest stay where they are.
TEST_F(ClientWorldObjectsTest, AMoveFromTheServerPlacesABoundedNumberOfAttachedObjects) {
  constexpr uint16_t kRootId = 1;
  constexpr uint16_t kChildren = 20;  // each with kChildren children of its own
  CClientReplication replication(world_);
  CObjectReplClient& mirror = replication.GetMirror();
  std::vector<uint16_t> ids;
  CMessageWriter batch;
  uint32_t handle = 0;
  auto create = [&](uint16_t id, const std::vector<uint16_t>& children) {
    WriteRecordMarker(batch);
    EncodeCreationHead(batch, CreationHead{handle++, kReplHandleKindObject, 1});
    ObjectCreationRecord record;
    record.objectId = id;
    record.worldId = 0x66;
    EncodeObjectCreation(batch, record);
    ReplObjectUpdate update;
    update.flags = kReplInitial | kReplInitialPosition | kReplAttachments;
    for (uint16_t child : children) {
      ReplAttachment attachment;
      attachment.childId = child;
      attachment.hasOffsetPosition = true;
      attachment.offsetPosition = MakeReplVector(Vec3{1.0f, 0.0f, 0.0f}, false);
      update.attachments.push_back(attachment);
    }
    EncodeObjectUpdate(batch, ObjectUpdateEncodeContext{kObjectKindPlain, 0, false}, update);
    ids.push_back(id);
  };
  for (uint32_t section = 0; section < kReplSectionCount; ++section) {
    if (section == static_cast<uint32_t>(ReplSection::kWorldAdditions)) {
      WriteRecordMarker(batch);
      EncodeWorldAddition(batch, WorldAdditionRecord{0, 0x66, 1, {}});
    }
    if (section == static_cast<uint32_t>(ReplSection::kCreations)) {
      std::vector<uint16_t> children;
      for (uint16_t i = 0; i < kChildren; ++i) children.push_back(static_cast<uint16_t>(kRootId + 1 + i));
      create(kRootId, children);
      uint16_t next = static_cast<uint16_t>(kRootId + 1 + kChildren);
      for (uint16_t child : children) {
        std::vector<uint16_t> grandchildren;
        for (uint16_t i = 0; i < kChildren; ++i) grandchildren.push_back(next++);
        create(child, grandchildren);
      }
      for (uint16_t id = static_cast<uint16_t>(kRootId + 1 + kChildren); id < next; ++id) create(id, {});
    }
    WriteSectionEnd(batch);
  }
  CMessageReader reader(batch);
  ASSERT_TRUE(mirror.ReadServerBatch(reader)) << mirror.GetLastError();

  // The movement stream moves the root.
  ObjectUpdateRecord move;
  move.index = kRootId;
  move.fields = kUpdateFieldPosition;
  move.position = Vec3{100.0f, 0.0f, 0.0f};
  CMessageWriter stream;
  EncodeObjectUpdateRecord(move, RotationEncoding::Full, stream);
  CMessageReader streamReader(stream);
  ASSERT_TRUE(mirror.ReadObjectUpdates(streamReader)) << mirror.GetLastError();

  size_t placed = 0;
  for (uint16_t id : ids) {
    const CEngineObject* object = world_.FindObjectById(id);
    ASSERT_NE(object, nullptr);
    if (id != kRootId && object->GetPosition().x > 50.0f) ++placed;
  }
  ASSERT_GT(ids.size() - 1, kMaxAttachmentPlacements);
  EXPECT_EQ(placed, kMaxAttachmentPlacements);
  replication.Delete();
}

}  // namespace
}  // namespace qv::test
