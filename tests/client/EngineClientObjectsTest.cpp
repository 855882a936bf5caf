// The client's object, world, placement and attachment operations, called through the registered
// IEngineClient table on a real client with real objects.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/client/ClientWorld.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/storage/StorageRequestMgr.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/world/bubble/BubbleMgr.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "engine/world/volume/VolumeBrushMgr.h"
#include "tests/client/ClientFakes.h"
#include "tests/world/manager/WorldFakes.h"
#include "tests/common/ObjResTestContent.h"

namespace qv::test {
namespace {

ClientClock TestClock() { return ManualClock::Clock(); }

// The class is registered as "Thing" while the fixture looks it up as "thing", so every object
// these tests make also relies on FindClass ignoring case.
GameObjectClassDescriptor Descriptor() { return DescriptorFor<FakeInstance>("Thing"); }

// The holder is a temporary, so callers keep a raw pointer after it is gone and rely on the
// registered implementation living on. The lookup works with no client in existence, which the
// first test needs.
IEngineClient* Engine() { return TInterfaceHolder<IEngineClient>(kEngineClientInterfaceName).GetInterface(); }

// No CZTClient is built here, yet the table is registered and its slots can be called. The answers
// fall into two groups: 73 when the arguments are usable but there is no client to act, and 60
// when an argument is refused first. AddObjectListener stands apart with 1.
TEST(EngineClientObjectsWithoutClient, AnswerAsForAMissingClient) {
  IEngineClient* engine = Engine();
  ASSERT_NE(engine, nullptr);
  CEngineObject object;
  ObjectAttachment attachment;
  ScaledTransform transform;
  // A non-null start value that is never dereferenced. The later null check can then prove that
  // CreateWorld clears its output even when it fails.
  CWorld* world = reinterpret_cast<CWorld*>(1);
  uint32_t stored = 0, total = 0;
  // The engine calls run while this table is being initialised, in the order listed, because
  // braced initialisers are evaluated left to right. The loop afterwards only compares stored
  // answers, so a new row must not depend on anything the loop does.
  const struct {
    const char* slot;
    int32_t answer;
    int32_t expected;
  } cases[] = {
      {"CreateWorld", engine->CreateWorld(1, 0, RigidTransform(), &world), 73},
      {"ReleaseWorld", engine->ReleaseWorld(reinterpret_cast<CWorld*>(8)), 73},
      {"SetObjectActive", engine->SetObjectActive(&object, false), 73},
      {"SetObjectRotation", engine->SetObjectRotation(&object, Quaternion{0, 1, 0, 0}), 73},
      {"SetObjectPosition", engine->SetObjectPosition(&object, Vec3{1, 2, 3}), 73},
      {"RefreshObjectPosition", engine->RefreshObjectPosition(&object), 73},
      {"SetObjectTransform", engine->SetObjectTransform(&object, ScaledTransform()), 73},
      {"SetObjectRigidTransform", engine->SetObjectRigidTransform(&object, RigidTransform()), 73},
      {"MoveObjectTo", engine->MoveObjectTo(&object, Vec3{5, 0, 0}, 1), 73},
      {"RemoveObject", engine->RemoveObject(&object), 73},
      {"InitObjectFromCreateRecord", engine->InitObjectFromCreateRecord(&object, nullptr), 60},
      {"GetAttachmentObjects", engine->GetAttachmentObjects(&attachment, nullptr, nullptr), 73},
      {"GetAttachedObjects", engine->GetAttachedObjects(&object, nullptr, 0, &stored, &total), 73},
      {"GetAttachmentTransform", engine->GetAttachmentTransform(&attachment, &transform, true), 73},
      {"UpdateAttachments", engine->UpdateAttachments(&object), 73},
      // Null objects answer 60 before anything else.
      {"SetObjectPosition null", engine->SetObjectPosition(nullptr, Vec3{}), 60},
      {"MoveObjectTo null", engine->MoveObjectTo(nullptr, Vec3{}, 0), 60},
      {"RemoveObject null", engine->RemoveObject(nullptr), 60},
      {"GetAttachmentTransform null", engine->GetAttachmentTransform(nullptr, &transform, true), 60},
      {"GetAttachmentObjects null", engine->GetAttachmentObjects(nullptr, nullptr, nullptr), 60},
      {"UpdateAttachments null", engine->UpdateAttachments(nullptr), 60},
      {"SetObjectColorRGB null", engine->SetObjectColorRGB(nullptr, 1, 1, 1), 60},
      {"SetObjectExtents null", engine->SetObjectExtents(nullptr, Vec3{}), 60},
      {"AddObjectListener null", engine->AddObjectListener(nullptr, nullptr), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.slot;
  EXPECT_EQ(world, nullptr);
  // The refused SetObjectPosition and MoveObjectTo were given (1, 2, 3) and (5, 0, 0). Still being
  // at the origin shows that a 73 answer comes with no partial write.
  EXPECT_EQ(object.GetPosition(), (Vec3{}));
  EXPECT_EQ(engine->GetMainWorld(), nullptr);
  EXPECT_EQ(engine->FindObject("thing", 0), nullptr);
  EXPECT_EQ(engine->CreateGameObject(nullptr), nullptr);
  // The client's volume brush and bubble managers are always registered.
  EXPECT_EQ(engine->GetVolumeBrushMgr(), &GetClientVolumeBrushMgr());
  EXPECT_EQ(engine->GetBubbleMgr(), &GetClientBubbleMgr());
  // So are the storage requests, whose worker starts only with the first request.
  EXPECT_EQ(engine->GetFileStorageRequestMgr(), &GetStorageRequestMgr());
  EXPECT_FALSE(GetStorageRequestMgr().IsWorkerRunning());
  // The engine animation interface is the process's registered one.
  EXPECT_EQ(engine->GetAnimation(), GetEngineAnimation());
  // The comparison above would also hold if both sides were null, so this rules that out before
  // the pointer is used.
  ASSERT_NE(engine->GetAnimation(), nullptr);
  EXPECT_STREQ(engine->GetAnimation()->GetClassName(), "CEngineAnimationImpl");
  // So is the client's model interface, slot 148 handing out the same one.
  ASSERT_NE(engine->GetModelInterface(), nullptr);
  EXPECT_STREQ(engine->GetModelInterface()->GetClassName(), "CZTModelClient");
  EXPECT_EQ(engine->GetModelInterfaceAgain(), engine->GetModelInterface());
  // Services nobody registered answer null.
  EXPECT_EQ(engine->GetRequestObject(), nullptr);
}

// Runs a real client over fake services, with one game class and a real client world. Tests act
// through engine_ and look at the objects directly. Objects made with Create are remembered in
// made_, so a test that removes one has to take it out of that list itself.
class EngineClientObjectsTest : public ::testing::Test {
 protected:
  // The client gets pointers to descriptor_, world_, args_ and fakes_, which are members and so
  // already built when this body runs. A failed Init is checked with EXPECT because the ASSERT
  // macros return from the function, which gtest does not support in a constructor. The test body
  // therefore still runs after such a failure.
  EngineClientObjectsTest() : messages_(QV_CLIENT_TEST_MESSAGE_FILE) {
    fakes_.module.shell.classes = &descriptor_;
    fakes_.module.shell.classCount = 1;
    services_ = fakes_.Services();
    services_.world = &world_;
    client_ = std::make_unique<CZTClient>(services_, TestClock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init({}), 0);
    engine_ = Engine();
  }
  // Attachments are cleared while the client still holds the objects, and only then is the client
  // terminated. Each pointer in made_ must still be valid at this point.
  ~EngineClientObjectsTest() override {
    for (CEngineObject* object : made_) ClearObjectAttachments(object);
    client_->Terminate();
  }

  // An object of the test class with a client object id, placed at `position`.
  CEngineObject* Create(uint16_t id, const Vec3& position, const char* name = nullptr,
                        CWorld* world = nullptr) {
    ObjectCreateParams params;
    params.objectClass = engine_->FindClass("thing");
    params.position = position;
    // Attachment records refer to a child by this id, so each object alive in a test needs its
    // own.
    params.objectIndex = id;
    params.objectName = name;
    params.world = world;
    CEngineObject* object = engine_->CreateGameObject(&params);
    // A failure is reported here but null is still returned, so callers check the result with
    // ASSERT before using it.
    EXPECT_NE(object, nullptr);
    if (object != nullptr) made_.push_back(object);
    return object;
  }
  // Records the child by id and moves nothing: the child stays where it was created until a
  // placement pass runs over the parent. The ASSERT needs a void function and ends only this
  // helper, so the calling test carries on after a failure.
  static void Attach(CEngineObject* parent, CEngineObject* child, const Vec3& offset) {
    ASSERT_NE(AddObjectAttachment(parent, child->objectId, kAttachmentToPlacement,
                                  RigidTransform(offset, Quaternion{})),
              nullptr);
  }

  ScopedEngineMessageFile messages_;
  GameObjectClassDescriptor descriptor_ = Descriptor();
  FakeServices fakes_;
  CClientWorld world_;
  ClientServices services_;
  ICommandLineArgsCommonImp args_;
  // Declared after the world, services and arguments it was given, so it is destroyed before them.
  // Moving it further up would leave the client holding pointers to members already gone.
  std::unique_ptr<CZTClient> client_;
  IEngineClient* engine_ = nullptr;
  std::vector<CEngineObject*> made_;
};

// Flag 1 changes how small a move counts. Without it the squared distance decides: 0.03 gives
// 0.0009 and is ignored, 0.04 gives 0.0016 and moves, so the limit lies between the two. With the
// flag 0.03 moves as well, but an equal position still does nothing.
TEST_F(EngineClientObjectsTest, SmallMovesWithoutSnappingLeaveTheObjectAndItsAttachmentsUntouched) {
  const struct {
    const char* name;
    Vec3 to;
    uint32_t flags;
    bool moves;
  } cases[] = {
      {"equal", Vec3{0, 0, 0}, 0, false},
      {"equal, snapping", Vec3{0, 0, 0}, 1, false},
      {"0.0009 squared", Vec3{0.03f, 0, 0}, 0, false},
      {"0.0009 squared, snapping", Vec3{0.03f, 0, 0}, 1, true},
      {"0.0016 squared", Vec3{0.04f, 0, 0}, 0, true},
      {"far", Vec3{100, 0, 0}, 0, true},
  };
  // Objects from earlier cases stay alive until the fixture ends, so ids keep counting up: six
  // cases with two objects each use 1 to 12.
  uint16_t id = 1;
  for (const auto& c : cases) {
    CEngineObject* parent = Create(id++, Vec3{0, 0, 0});
    // Created at x = 50, away from its attached place at x = 10. A pass over the attachments would
    // therefore show even in the cases where the parent stays put.
    CEngineObject* child = Create(id++, Vec3{50, 0, 0});
    ASSERT_TRUE(parent != nullptr && child != nullptr);
    Attach(parent, child, Vec3{10, 0, 0});
    // The answer is 0 whether or not the move was ignored, so only the positions below tell the
    // two apart.
    EXPECT_EQ(engine_->MoveObjectTo(parent, c.to, c.flags), 0) << c.name;
    if (c.moves) {
      EXPECT_EQ(parent->GetPosition(), c.to) << c.name;
      EXPECT_EQ(child->GetPosition(), (Vec3{c.to.x + 10, c.to.y, c.to.z})) << c.name;
    } else {
      EXPECT_EQ(parent->GetPosition(), (Vec3{0, 0, 0})) << c.name;
      EXPECT_EQ(child->GetPosition(), (Vec3{50, 0, 0})) << c.name;
    }
  }
}

TEST_F(EngineClientObjectsTest, UpdateAttachmentsPlacesAThreeLevelChainDepthFirst) {
  CEngineObject* root = Create(1, Vec3{0, 0, 0});
  CEngineObject* middle = Create(2, Vec3{-50, 0, 0});
  CEngineObject* leaf = Create(3, Vec3{-60, 0, 0});
  CEngineObject* sibling = Create(4, Vec3{-70, 0, 0});
  ASSERT_TRUE(root && middle && leaf && sibling);
  Attach(root, middle, Vec3{1, 0, 0});
  Attach(middle, leaf, Vec3{0, 2, 0});
  Attach(root, sibling, Vec3{0, 0, 3});
  ASSERT_NE(AddObjectAttachment(root, 40, kAttachmentToPlacement, RigidTransform()),
            nullptr);  // gone: skipped

  // Moving the root runs the whole chain: the middle lands at 100 + 1 = 101, and the leaf takes
  // that new place plus its own offset of 2 in y. Had the leaf been placed before its parent, it
  // would have used the old x of -50.
  EXPECT_EQ(engine_->SetObjectPosition(root, Vec3{100, 0, 0}), 0);
  EXPECT_EQ(middle->GetPosition(), (Vec3{101, 0, 0}));
  EXPECT_EQ(leaf->GetPosition(), (Vec3{101, 2, 0}));  // placed from its parent's new placement
  EXPECT_EQ(sibling->GetPosition(), (Vec3{100, 0, 3}));

  // A parent's scale reaches its children when it differs by more than 0.01.
  root->SetScale(2.0f);
  // The offset is multiplied by the parent's scale, so the middle lands at 100 + 1 * 2 = 102. It
  // takes over the scale of 2 and passes it on, which puts the leaf at y = 2 * 2 = 4.
  EXPECT_EQ(engine_->UpdateAttachments(root), 0);
  EXPECT_EQ(middle->GetPosition(), (Vec3{102, 0, 0}));
  EXPECT_EQ(middle->GetScale(), 2.0f);
  EXPECT_EQ(leaf->GetPosition(), (Vec3{102, 4, 0}));
  // The difference of 0.005 is below the limit, so the middle keeps a scale of 2. The root itself
  // does hold 2.005, and that value still stretches the offsets of its direct children.
  root->SetScale(2.005f);
  EXPECT_EQ(engine_->UpdateAttachments(root), 0);
  EXPECT_EQ(middle->GetScale(), 2.0f);

  // Rotations carry the chain too; an equal rotation changes nothing.
  const Quaternion half{0, 1, 0, 0};  // half a turn about y
  EXPECT_EQ(engine_->SetObjectRotation(root, half), 0);
  // Half a turn about y sends the offset (1, 0, 0) to (-1, 0, 0), and the root's 2.005 stretches
  // it, giving x = 97.995. The tolerance of 0.001 is tight enough to tell this from 98, which a
  // scale of 2 would give.
  EXPECT_NEAR(middle->GetPosition().x, 100.0f - 2.005f, 1e-3f);  // the offset, turned and scaled
  // The turn leaves y alone, and the middle's scale is still 2, so the leaf stays at 2 * 2 = 4.
  EXPECT_NEAR(leaf->GetPosition().y, 4.0f, 1e-3f);
  EXPECT_EQ(engine_->SetObjectRotation(root, half), 0);
}

// An object the client did not make (the local server's, or none at all) is refused by the slots
// that place, remove or resolve it by client ids: its attachment records name the server's
// objects, whose ids name unrelated objects of the client.
TEST_F(EngineClientObjectsTest, ObjectsOfAnotherSideAreRefused) {
  CEngineObject* bystander = Create(1, Vec3{40, 0, 0});
  ASSERT_NE(bystander, nullptr);
  // Built directly on the stack and never passed through CreateGameObject, so the client does not
  // know it.
  CEngineObject stranger;
  stranger.objectId = 7;
  // This record holds id 1, which the client would resolve to the bystander. If a slot walked the
  // record, the bystander would be pulled from (40, 0, 0) to the stranger's place plus 5 in y.
  Attach(&stranger, bystander, Vec3{0, 5, 0});
  uint32_t stored = 0, total = 0;
  const struct {
    const char* slot;
    int32_t answer;
  } cases[] = {
      {"UpdateAttachments", engine_->UpdateAttachments(&stranger)},
      {"GetAttachedObjects", engine_->GetAttachedObjects(&stranger, nullptr, 0, &stored, &total)},
      {"SetObjectPosition", engine_->SetObjectPosition(&stranger, Vec3{1, 0, 0})},
      {"MoveObjectTo", engine_->MoveObjectTo(&stranger, Vec3{2, 0, 0}, 1)},
      {"SetObjectRotation", engine_->SetObjectRotation(&stranger, Quaternion{0, 1, 0, 0})},
      {"SetObjectRigidTransform", engine_->SetObjectRigidTransform(&stranger, RigidTransform(Vec3{3, 0, 0}, {}))},
      {"SetObjectTransform", engine_->SetObjectTransform(&stranger, ScaledTransform())},
      {"RefreshObjectPosition", engine_->RefreshObjectPosition(&stranger)},
      {"SetObjectActive", engine_->SetObjectActive(&stranger, false)},
      {"RemoveObject", engine_->RemoveObject(&stranger)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, 60) << c.slot;
  EXPECT_EQ(bystander->GetPosition(), (Vec3{40, 0, 0}));
  EXPECT_EQ(stranger.GetPosition(), (Vec3{}));
  // The refused SetObjectActive and RemoveObject must leave no pending work on an object that ends
  // with this function.
  EXPECT_FALSE(stranger.HasState(kObjectStateQueued | kObjectStateBeingRemoved));
}

TEST_F(EngineClientObjectsTest, AttachedObjectsAndTheirEnds) {
  CEngineObject* parent = Create(1, Vec3{});
  CEngineObject* a = Create(2, Vec3{});
  CEngineObject* b = Create(3, Vec3{});
  ASSERT_TRUE(parent && a && b);
  Attach(parent, a, Vec3{});
  Attach(parent, b, Vec3{});
  // Id 30 belongs to no object, so the record exists but its child end cannot be found. It is
  // expected to be left out of both counts below.
  ObjectAttachment* gone = AddObjectAttachment(parent, 30, kAttachmentToPlacement, RigidTransform());
  ASSERT_NE(gone, nullptr);

  // The parent has three records, but only two resolve, so the total is 2 at any capacity. A
  // capacity of 1 stores one object and still reports 2, and a null buffer with capacity 0 can be
  // used to ask for the size first.
  const struct {
    uint32_t capacity;
    uint32_t stored;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}};
  for (const auto& c : cases) {
    CEngineObject* buffer[4] = {};
    // Starting at 99 proves that both counts are written, including the 0 stored for an empty
    // buffer.
    uint32_t stored = 99, total = 99;
    EXPECT_EQ(engine_->GetAttachedObjects(parent, c.capacity ? buffer : nullptr, c.capacity, &stored, &total),
              0);
    EXPECT_EQ(stored, c.stored) << c.capacity;
    EXPECT_EQ(total, 2u) << c.capacity;
    for (uint32_t i = c.stored; i < 4; ++i) EXPECT_EQ(buffer[i], nullptr) << c.capacity;
  }

  CEngineObject* p = nullptr;
  CEngineObject* ch = nullptr;
  // Records keep the order in which they were attached, so the one after the head is b.
  EXPECT_EQ(engine_->GetAttachmentObjects(parent->attachments->next, &p, &ch), 0);
  EXPECT_EQ(p, parent);
  EXPECT_EQ(ch, b);
  // A record that exists but leads to no child answers 73, unlike a null record, which answers 60.
  EXPECT_EQ(engine_->GetAttachmentObjects(gone, &p, &ch), 73);
  ScaledTransform transform;
  EXPECT_EQ(engine_->GetAttachmentTransform(gone, &transform, true), 73);
  EXPECT_EQ(engine_->GetAttachmentTransform(nullptr, &transform, true), 60);
}

TEST_F(EngineClientObjectsTest, RemovalNamesAndWorlds) {
  CEngineObject* twin = Create(1, Vec3{}, "Twin");
  ASSERT_NE(twin, nullptr);
  // Stored as "Twin" and found as "TWIN": object names are matched without regard to case. The
  // last argument picks the state looked for, and with 1 the object is found only after it has
  // been made inactive.
  EXPECT_EQ(engine_->FindObject("TWIN", 0), twin);
  EXPECT_EQ(engine_->FindObject("twin", 1), nullptr);  // it is active
  EXPECT_EQ(engine_->SetObjectActive(twin, false), 0);
  EXPECT_EQ(engine_->FindObject("twin", 1), twin);
  EXPECT_EQ(engine_->SetObjectActive(twin, true), 0);

  CWorld* other = nullptr;
  {
    CClientSideScope scope;
    // Made directly through the object manager, because the engine's CreateWorld needs a loaded
    // object resource for the id, as the end of this test shows.
    other = world_.GetObjectMgr()->CreateWorld(0x77, 2);
  }
  ASSERT_NE(other, nullptr);
  CEngineObject* second = Create(2, Vec3{}, "twin", other);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(engine_->FindObject("twin", 0), nullptr);  // one in each world: no unique answer
  EXPECT_EQ(engine_->FindObjectInWorld("twin", other, 0), second);

  // Replicated objects are the server's: refused and kept.
  second->AddState(kObjectStateReplicated);
  EXPECT_EQ(engine_->RemoveObject(second), 1);
  // Removals are carried out by this update. Running it after the refusal would expose an object
  // that had been queued for removal anyway.
  world_.UpdateObjectManager();
  EXPECT_EQ(engine_->FindObjectInWorld("twin", other, 0), second);
  second->ClearState(kObjectStateReplicated);

  // A world id without a loaded object resource makes nothing.
  CWorld* made = reinterpret_cast<CWorld*>(1);
  // The output starts as a non-null dummy, so the null check below proves that it is cleared on
  // failure.
  EXPECT_EQ(engine_->CreateWorld(ComputeNameHash("Worlds\\Nowhere.objres", 0), 0, RigidTransform(), &made),
            1);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(engine_->ReleaseWorld(engine_->GetMainWorld()), 60);  // the client's own
  EXPECT_EQ(engine_->GetMainWorld(), world_.GetMainWorld());
  EXPECT_EQ(engine_->RemoveObject(second), 0);
  world_.UpdateObjectManager();
  // The fixture's destructor walks made_, so the removed object has to leave the list before the
  // test ends.
  std::erase(made_, second);
  EXPECT_EQ(engine_->ReleaseWorld(other), 0);
  world_.UpdateObjectManager();
  // Only the pointer value is handed over here. The world behind it must not be read after its
  // release.
  EXPECT_FALSE(world_.GetObjectMgr()->HoldsWorld(other));
}

TEST_F(EngineClientObjectsTest, KindsFlagsAndTransforms) {
  CEngineObject* object = Create(1, Vec3{1, 2, 3});
  ASSERT_NE(object, nullptr);
  uint16_t id = 0;
  // The object belongs to a plain fake class, so the slots for kinds and render variants refuse it
  // with 60 although it is valid and the client's own.
  EXPECT_EQ(engine_->GetObjectKindId(object, &id), 60);
  EXPECT_EQ(engine_->SetObjectRenderVariant(object, 1), 60);
  EXPECT_EQ(engine_->GetObjectClassDescriptor(object), engine_->FindClass("thing")->GetDescriptor());
  EXPECT_EQ(engine_->InitObjectFromCreateRecord(object, nullptr), 60);
  ObjectCreateParams record;
  EXPECT_EQ(engine_->InitObjectFromCreateRecord(object, &record), 60);  // not a model instance

  // Set 1 (user flags): new = old and not mask, or bits and mask.
  const struct {
    // First row: 0xF0 without the mask 0x3C leaves 0xC0, the bits within the mask give 0x0C, and
    // together they make 0xCC. A mask of 0 changes nothing. Set 2 answers 0 but leaves the user
    // flags alone, so its row is compared with the old value and not with the expected column.
    uint32_t set, old, bits, mask, expected;
  } flagCases[] = {
      {1, 0xF0, 0x0F, 0x3C, 0xCC},
      {1, 0xF0, 0xFF, 0x00, 0xF0},
      {1, 0x00, 0xFF, 0xFFFFFFFF, 0xFF},
      {2, 0x00, 0xFF, 0xFF, 0x00},
  };
  for (const auto& c : flagCases) {
    object->SetUserFlags(c.old);
    EXPECT_EQ(engine_->SetObjectFlags(object, c.set, c.bits, c.mask), 0);
    EXPECT_EQ(object->GetUserFlags(), c.set == 1 ? c.expected : c.old) << std::hex << c.bits << " " << c.mask;
  }

  EXPECT_EQ(engine_->SetObjectTransform(object, ScaledTransform(Vec3{4, 5, 6}, Quaternion{0, 1, 0, 0}, 3.0f)),
            0);
  ScaledTransform t;
  EXPECT_EQ(engine_->GetObjectTransform(object, &t), 0);
  EXPECT_EQ(t.position, (Vec3{4, 5, 6}));
  EXPECT_EQ(t.rotation.y, 1.0f);
  EXPECT_EQ(t.scale, 3.0f);
  // 3.009 is within 0.01 of the current 3, so the call succeeds without changing the scale. This
  // is why exactly 3 is read back.
  EXPECT_EQ(engine_->SetObjectScale(object, Vec3{3.009f, 3.009f, 3.009f}), 0);
  Vec3 scale;
  EXPECT_EQ(engine_->GetObjectScale(object, &scale), 0);
  EXPECT_EQ(scale.x, 3.0f);
  RigidTransform rigid;
  EXPECT_EQ(engine_->SetObjectRigidTransform(object, RigidTransform(Vec3{7, 8, 9}, Quaternion{})), 0);
  EXPECT_EQ(engine_->GetObjectRigidTransform(object, &rigid), 0);
  EXPECT_EQ(rigid.position, (Vec3{7, 8, 9}));
  // Refreshing keeps the position set just before, so nothing moves.
  EXPECT_EQ(engine_->RefreshObjectPosition(object), 0);
  EXPECT_EQ(object->GetPosition(), (Vec3{7, 8, 9}));
}

// The two cases share everything but the object list. The second resource does exist, so its
// failure comes from the missing list and not from an unknown id.
TEST_F(EngineClientObjectsTest, CreateWorldSpawnsTheGroupListAtThePlacementOrKeepsNothing) {
  ObjResTypesRegistered types;
  const struct {
    const char* resource;
    bool withList;
    int32_t expected;
  } cases[] = {
      {"Worlds\\Group.objres", true, 0},
      {"Worlds\\NoList.objres", false, 1},  // published, but without an object list to spawn
  };
  for (const auto& c : cases) {
    tools::ObjListWriter list;
    list.AddGroup(kWorldObjectListGroup);
    // The entry's position is relative to the world's placement: x = 1 placed at (100, 5, 0) puts
    // the crate at (101, 5, 0).
    list.AddEntry({"Thing", "crate_a", 0, 0xFFFFFFFFu, Vec3{1.0f, 0.0f, 0.0f}, Quaternion{}, 0});
    TestObjRes resource(c.resource,
                        MakeObjRes(MakeObjectDb(1), c.withList ? list.Build() : std::vector<uint8_t>{}));
    CWorld* made = nullptr;
    const RigidTransform placement(Vec3{100.0f, 5.0f, 0.0f}, Quaternion{});
    EXPECT_EQ(engine_->CreateWorld(resource.Hash(), 0, placement, &made), c.expected) << c.resource;
    if (c.expected != 0) {
      EXPECT_EQ(made, nullptr) << c.resource;
      // A world given up halfway is counted only after this update, so one that was made and then
      // dropped has had its chance to go.
      world_.UpdateObjectManager();
      size_t worlds = 0;
      // The first case released its world, so a count above 1 here means that the failed call left
      // one behind.
      for (CWorld* w = world_.GetObjectMgr()->FirstWorld(); w != nullptr;
           w = world_.GetObjectMgr()->NextWorld(*w))
        ++worlds;
      EXPECT_EQ(worlds, 1u) << "only the main world is left";
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), 2);
    CEngineObject* crate = engine_->FindObjectInWorld("crate_a", made, 0);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetPosition(), (Vec3{101.0f, 5.0f, 0.0f}));
    EXPECT_EQ(engine_->ReleaseWorld(made), 0);
    world_.UpdateObjectManager();
    EXPECT_FALSE(world_.GetObjectMgr()->HoldsWorld(made));
  }
}

}  // namespace
}  // namespace qv::test
