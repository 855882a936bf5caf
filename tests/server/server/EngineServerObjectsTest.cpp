// The server's object, placement, attachment and replication-flag operations, called through the
// registered IEngineServer table on a real server with real objects. The server's change
// notification is heard through its test tap, after the server has handled it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/EngineModel.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerObjects.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/server/server/ServerFakes.h"
#include "tests/world/manager/WorldFakes.h"

namespace qv::test {
namespace {

// A game object whose hooks do nothing of note, except that it counts OnAttachedObjectRemoved so a
// test can see that a child was told of its parent's removal.
class Instance final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override { ++parentsRemoved; }
  void OnAddedToWorld(uint32_t) override {}
  int parentsRemoved = 0;
};

const GameObjectClassDescriptor kThing = [] {
  GameObjectClassDescriptor d;
  d.name = "Thing";
  // The storage comes from the caller: construct builds an Instance in place and destruct ends it
  // without freeing. instanceSize has to match the type built here, or the object would outgrow
  // its block.
  d.construct = [](IGameInstance* i) { new (static_cast<void*>(i)) Instance(); };
  d.destruct = [](IGameInstance* i) { static_cast<Instance*>(i)->~Instance(); };
  d.instanceSize = sizeof(Instance);
  return d;
}();

IEngineServer* Engine() { return TInterfaceHolder<IEngineServer>(kEngineServerInterfaceName).GetInterface(); }

TEST(EngineServerObjectsWithoutServer, AnswerAsForAMissingServer) {
  IEngineServer* engine = Engine();
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(GetCurrentEngineServer(), nullptr);
  CEngineObject object;
  CEngineObject other;
  ObjectAttachment attachment;
  ScaledTransform transform;
  uint32_t flags = 0;
  // The calls run while the table is being built, in the order written; the loop afterwards just
  // compares the answers. With no server running, null arguments still get 1, 60 or 61 and not 73,
  // so they are checked before the server is.
  const struct {
    const char* slot;
    int32_t answer;
    int32_t expected;
  } cases[] = {
      {"SetObjectPosition", engine->SetObjectPosition(&object, Vec3{1, 0, 0}), 73},
      {"MoveObjectTo", engine->MoveObjectTo(&object, Vec3{1, 0, 0}, 0), 73},
      {"SetObjectRotationQuiet", engine->SetObjectRotationQuiet(&object, Quaternion{0, 1, 0, 0}), 73},
      {"RefreshObjectPosition", engine->RefreshObjectPosition(&object), 73},
      {"SetObjectActive", engine->SetObjectActive(&object, false), 73},
      {"RemoveObject", engine->RemoveObject(&object), 73},
      {"AttachObject", engine->AttachObject(&object, &other, nullptr, RigidTransform(), nullptr), 73},
      {"DetachObject", engine->DetachObject(&attachment), 73},
      {"FindAttachment", engine->FindAttachment(&object, &other, nullptr), 73},
      {"GetAttachmentObjects", engine->GetAttachmentObjects(&attachment, nullptr, nullptr), 73},
      {"GetAttachmentTransform", engine->GetAttachmentTransform(&attachment, &transform, true), 73},
      {"GetObjectReplicationFlags", engine->GetObjectReplicationFlags(&object, &flags), 73},
      {"SetObjectReplicationFlags", engine->SetObjectReplicationFlags(&object, 1), 73},
      {"SetObjectUserValue", engine->SetObjectUserValue(&object, 5), 73},
      {"InitObjectFromCreateRecord", engine->InitObjectFromCreateRecord(&object, nullptr), 60},
      // Null arguments first.
      {"RemoveObject null", engine->RemoveObject(nullptr), 1},
      {"AttachObject null parent", engine->AttachObject(nullptr, &other, nullptr, RigidTransform(), nullptr),
       60},
      {"AttachObject null child", engine->AttachObject(&object, nullptr, nullptr, RigidTransform(), nullptr),
       60},
      {"DetachObject null", engine->DetachObject(nullptr), 61},
      {"FindAttachment null", engine->FindAttachment(nullptr, &other, nullptr), 60},
      {"IsObjectFlag0x10 null", engine->IsObjectFlag0x10(nullptr, nullptr), 60},
      {"SetObjectUserValue null", engine->SetObjectUserValue(nullptr, 5), 60},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.slot;
  // The refused calls above must not have touched the object: position and user value keep their
  // defaults.
  EXPECT_EQ(object.GetPosition(), (Vec3{}));
  EXPECT_EQ(object.GetUserValue(), 0u);
  EXPECT_EQ(engine->GetMainWorld(), nullptr);
  EXPECT_EQ(engine->FindObject("thing", 0), nullptr);
  EXPECT_EQ(engine->CreateGameObject(nullptr), nullptr);
  // The bounds answer without a server, and 500000 itself is still inside. A step of 0.5 is exact
  // in a float of this size, so the second value does not round back to the limit.
  EXPECT_TRUE(engine->IsInsideWorldBounds(Vec3{500000.0f, 0, 0}));
  EXPECT_FALSE(engine->IsInsideWorldBounds(Vec3{500000.5f, 0, 0}));
  // The server's model interface is registered whether or not a server runs; slot 136 hands out
  // the same one.
  ASSERT_NE(engine->GetModelInterface(), nullptr);
  EXPECT_STREQ(engine->GetModelInterface()->GetClassName(), "CZTModelServer");
  EXPECT_EQ(engine->GetModelInterfaceAgain(), engine->GetModelInterface());
}

// One call of the change tap. The pointer is compared and not followed, so an entry may outlive
// its object.
struct Notice {
  CEngineObject* object;
  uint32_t flags;
};

class EngineServerObjectsTest : public ::testing::Test {
 protected:
  // Order matters: physics is started before the server, and source_ has its class list before the
  // server is given it. The tap goes in last, so notices_ holds nothing reported during Start.
  void SetUp() override {
    ASSERT_TRUE(CPhysicsSystem::Get().Init());
    source_.shell.descriptors = &kThing;
    source_.shell.descriptorCount = 1;
    server_ = std::make_unique<CZTServer>(&source_);
    ASSERT_TRUE(server_->Start(nullptr));
    engine_ = Engine();
    // The tap takes a plain function and a user pointer, so the lambda captures nothing and finds
    // the fixture through user.
    server_->SetObjectChangeTap(
        [](void* user, CEngineObject* object, uint32_t flags) {
          static_cast<EngineServerObjectsTest*>(user)->notices_.push_back({object, flags});
        },
        this);
  }
  // Ends the server while the other members are alive. notices_ is declared after server_ and
  // would otherwise be destroyed before it, while a notice sent during shutdown would still be
  // pushed into it.
  void TearDown() override { server_.reset(); }

  // Needs a loaded world, without which creation answers null. A failure is recorded here and the
  // null passed on, so check the result before using it.
  CEngineObject* Create(const Vec3& position, uint8_t kind = kObjectKindPlain) {
    ObjectCreateParams params;
    params.objectClass = engine_->FindClass("thing");
    params.position = position;
    params.kind = kind;
    CEngineObject* object = engine_->CreateGameObject(&params);
    EXPECT_NE(object, nullptr);
    return object;
  }
  // The masks reported for one object since the last clear.
  std::vector<uint32_t> MasksOf(const CEngineObject* object) const {
    // Kept in order and with repeats, which lets a test compare the whole list to say that a
    // change was reported once and with nothing else.
    std::vector<uint32_t> masks;
    for (const Notice& n : notices_)
      if (n.object == object) masks.push_back(n.flags);
    return masks;
  }
  // Matches a whole mask, not a bit: a notice of 6 is not found when asking for 2 or 4.
  static bool Has(const std::vector<uint32_t>& masks, uint32_t mask) {
    return std::find(masks.begin(), masks.end(), mask) != masks.end();
  }

  // Model instances show the engine's fallback model.
  DefaultModelMount defaultModel_;
  // Declared before server_, which is given a pointer to it, so it is also destroyed later.
  ShellSource source_;
  std::unique_ptr<CZTServer> server_;
  IEngineServer* engine_ = nullptr;
  std::vector<Notice> notices_;
};

// The same params fail before LoadWorld and work after it, so the missing world is what made the
// difference; the refused call leaves no object behind.
TEST_F(EngineServerObjectsTest, CreateGameObjectNeedsALoadedWorld) {
  ObjectCreateParams params;
  params.objectClass = engine_->FindClass("thing");
  ASSERT_NE(params.objectClass, nullptr);
  EXPECT_EQ(engine_->CreateGameObject(&params), nullptr);
  EXPECT_EQ(server_->GetObjectCount(), 0u);
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  EXPECT_NE(engine_->CreateGameObject(&params), nullptr);
}

TEST_F(EngineServerObjectsTest, SetsReportPlacementsAndMoveObjectToAPlainMove) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* object = Create(Vec3{});
  ASSERT_NE(object, nullptr);
  // The rows build on each other and move one object: each unchanged row repeats the position of
  // the row before it, (1, 0, 0) and then (2, 0, 0), and must report nothing.
  // RefreshObjectPosition comes last and reports although the position is still (4, 0, 0).
  const struct {
    const char* name;
    int32_t (*call)(IEngineServer&, CEngineObject*);
    bool reportsPosition;
    bool reportsPlacement;  // 0x200: the clients take it without interpolating
  } cases[] = {
      {"SetObjectPosition",
       [](IEngineServer& e, CEngineObject* o) {
         return e.SetObjectPosition(o, Vec3{1, 0, 0});
       },
       true, true},
      {"SetObjectPosition unchanged",
       [](IEngineServer& e, CEngineObject* o) {
         return e.SetObjectPosition(o, Vec3{1, 0, 0});
       },
       false, false},
      {"MoveObjectTo",
       [](IEngineServer& e, CEngineObject* o) {
         return e.MoveObjectTo(o, Vec3{2, 0, 0}, 0);
       },
       true, false},
      {"MoveObjectTo unchanged",
       [](IEngineServer& e, CEngineObject* o) {
         return e.MoveObjectTo(o, Vec3{2, 0, 0}, 1);
       },
       false, false},
      {"SetObjectRigidTransform",
       [](IEngineServer& e, CEngineObject* o) {
         return e.SetObjectRigidTransform(o, RigidTransform(Vec3{3, 0, 0}, Quaternion{}));
       },
       true, true},
      {"SetObjectTransform",
       [](IEngineServer& e, CEngineObject* o) {
         return e.SetObjectTransform(o, ScaledTransform(Vec3{4, 0, 0}, Quaternion{}, 1.0f));
       },
       true, true},
      {"RefreshObjectPosition", [](IEngineServer& e, CEngineObject* o) { return e.RefreshObjectPosition(o); },
       true, true},
  };
  for (const auto& c : cases) {
    notices_.clear();
    EXPECT_EQ(c.call(*engine_, object), 0) << c.name;
    const auto masks = MasksOf(object);
    EXPECT_EQ(Has(masks, kChangePosition), c.reportsPosition) << c.name;
    EXPECT_EQ(Has(masks, kChangeNoInterpolation), c.reportsPlacement) << c.name;
  }
  EXPECT_EQ(object->GetPosition(), (Vec3{4, 0, 0}));

  // Rotations: the plain one is reported, the quiet one is not; an unchanged one does nothing.
  const struct {
    const char* name;
    bool quiet;
    Quaternion rotation;
    bool reported;
  } rotations[] = {
      {"SetObjectRotation", false, Quaternion{0, 1, 0, 0}, true},
      {"SetObjectRotation unchanged", false, Quaternion{0, 1, 0, 0}, false},
      {"SetObjectRotationQuiet", true, Quaternion{1, 0, 0, 0}, false},
  };
  for (const auto& c : rotations) {
    notices_.clear();
    EXPECT_EQ(c.quiet ? engine_->SetObjectRotationQuiet(object, c.rotation)
                      : engine_->SetObjectRotation(object, c.rotation),
              0)
        << c.name;
    // A quiet rotation is applied like the plain one, as x going from 0 to 1 shows, and is merely
    // left out of the notices.
    EXPECT_EQ(object->GetRotation().x, c.rotation.x) << c.name;
    EXPECT_EQ(Has(MasksOf(object), kChangeRotation), c.reported) << c.name;
  }
}

TEST_F(EngineServerObjectsTest, AttachTable) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* parent = Create(Vec3{10, 0, 0});
  CEngineObject* child = Create(Vec3{});
  CEngineObject* attached = Create(Vec3{});
  CEngineObject* model = Create(Vec3{}, kObjectKindModelInstance);
  CEngineObject* bare = Create(Vec3{}, kObjectKindModelInstance);
  ASSERT_TRUE(parent && child && attached && model && bare);
  // An instance left without a model, as after a block it could not allocate.
  static_cast<CModelInstance*>(bare)->DetachModelFile();
  // Sets the bit without a record: AttachObject is refused on the state alone.
  attached->AddState(kObjectStateAttached);
  const RigidTransform offset(Vec3{0, 5, 0}, Quaternion{});

  const struct {
    const char* name;
    CEngineObject* parent;
    CEngineObject* child;
    const char* node;
    int32_t expected;
  } refusals[] = {
      {"null parent", nullptr, child, nullptr, 60},
      {"null child", parent, nullptr, nullptr, 60},
      {"already attached", parent, attached, nullptr, 1},
      {"to itself", parent, parent, nullptr, 1},
      {"node the instance's model does not have", model, child, "hand", 61},
      {"named node of an instance without a model", bare, child, "hand", 73},
  };
  // A refusal may have no effect: no record handed out, no notice, no attached bit on the child
  // and nothing in the parent's list.
  for (const auto& c : refusals) {
    notices_.clear();
    ObjectAttachment* out = nullptr;
    EXPECT_EQ(engine_->AttachObject(c.parent, c.child, c.node, offset, &out), c.expected) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
    EXPECT_TRUE(notices_.empty()) << c.name;
  }
  EXPECT_FALSE(child->HasState(kObjectStateAttached));
  EXPECT_EQ(parent->attachments, nullptr);

  // No record to be had.
  DestroyObjectAttachmentPool();
  {
    // The pool was emptied just before, so the next record needs a new block, and this memory
    // gives none. The pool is emptied again inside the scope, while the override is still in
    // place, so nothing of it is used later.
    DryPoolMemory memory(0);
    ScopedEngineMemoryOverride use(&memory);
    EXPECT_EQ(engine_->AttachObject(parent, child, nullptr, offset, nullptr), 1);
    DestroyObjectAttachmentPool();
  }
  EXPECT_FALSE(child->HasState(kObjectStateAttached));

  notices_.clear();
  ObjectAttachment* out = nullptr;
  ASSERT_EQ(engine_->AttachObject(parent, child, nullptr, offset, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(Has(MasksOf(parent), 0x100u));
  // The child is placed at once, not on the next move: (10, 0, 0) plus (0, 5, 0).
  EXPECT_EQ(child->GetPosition(), (Vec3{10, 5, 0}));  // the parent's placement x the offset
  bool flag = false;
  EXPECT_EQ(engine_->IsObjectFlag0x10(child, &flag), 0);
  EXPECT_TRUE(flag);
  ObjectAttachment* found = nullptr;
  EXPECT_EQ(engine_->FindAttachment(parent, child, &found), 0);
  EXPECT_EQ(found, out);
  // The search has a direction: asked with the ends swapped, it finds nothing and answers 61.
  EXPECT_EQ(engine_->FindAttachment(child, parent, &found), 61);
  CEngineObject* ends[2] = {};
  EXPECT_EQ(engine_->GetAttachmentObjects(out, &ends[0], &ends[1]), 0);
  EXPECT_EQ(ends[0], parent);
  EXPECT_EQ(ends[1], child);
  EXPECT_EQ(engine_->AttachObject(model, child, nullptr, offset, nullptr), 1);  // attached already

  // The child follows its parent's moves, reported to replication like any move.
  notices_.clear();
  EXPECT_EQ(engine_->SetObjectPosition(parent, Vec3{20, 0, 0}), 0);
  EXPECT_EQ(child->GetPosition(), (Vec3{20, 5, 0}));
  EXPECT_TRUE(Has(MasksOf(child), kChangePosition));
}

TEST_F(EngineServerObjectsTest, DetachNotifiesBothEndsAndClearsTheAttachedState) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* parent = Create(Vec3{});
  CEngineObject* child = Create(Vec3{});
  ASSERT_TRUE(parent && child);
  ObjectAttachment* attachment = nullptr;
  ASSERT_EQ(engine_->AttachObject(parent, child, nullptr, RigidTransform(), &attachment), 0);

  notices_.clear();
  EXPECT_EQ(engine_->DetachObject(attachment), 0);
  // Whole lists are compared here: each end gets exactly one notice, 0x100 for the parent and 6
  // for the child.
  EXPECT_EQ(MasksOf(parent), std::vector<uint32_t>{0x100u});
  EXPECT_EQ(MasksOf(child), std::vector<uint32_t>{6u});
  EXPECT_FALSE(child->HasState(kObjectStateAttached));
  EXPECT_EQ(engine_->FindAttachment(parent, child, &attachment), 61);
  EXPECT_EQ(parent->attachments, nullptr);

  // A record whose child is gone is removed, answering 1.
  ASSERT_EQ(engine_->AttachObject(parent, child, nullptr, RigidTransform(), &attachment), 0);
  // Removes the child at once, while the parent keeps the record. Detaching still has to unlink
  // that record, but there is no child left to notify and the parent gets no notice either.
  server_->RemoveObject(child);
  notices_.clear();
  EXPECT_EQ(engine_->DetachObject(attachment), 1);
  EXPECT_EQ(parent->attachments, nullptr);
  EXPECT_TRUE(notices_.empty());
}

TEST_F(EngineServerObjectsTest, RemovingAParentFreesItsChildren) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* parent = Create(Vec3{});
  CEngineObject* child = Create(Vec3{});
  ASSERT_TRUE(parent && child);
  ASSERT_EQ(engine_->AttachObject(parent, child, nullptr, RigidTransform(), nullptr), 0);
  // The child outlives its parent: its attached state must go, or a later AttachObject would
  // refuse it, and its instance hears of the removal once.
  server_->RemoveObject(parent);
  EXPECT_FALSE(child->HasState(kObjectStateAttached));
  EXPECT_EQ(static_cast<Instance*>(child->gameInstance)->parentsRemoved, 1);
}

// Attached objects follow a move of their parent once each, whatever shape the attachments take:
// a long chain costs one placement per object, and a cycle never carries the moved object away
// from where it was put.
TEST_F(EngineServerObjectsTest, AMovePlacesEveryAttachedObjectOnce) {
  struct Edge {
    int parent;
    int child;
    Vec3 offset;
  };
  // A chain of n objects has n - 1 links: chain(14) runs from 0 to 1 up to 12 to 13, each one unit
  // along x.
  const auto chain = [](int length) {
    std::vector<Edge> edges;
    for (int i = 0; i + 1 < length; ++i) edges.push_back({i, i + 1, Vec3{1, 0, 0}});
    return edges;
  };
  const struct {
    const char* name;
    int objects;
    std::vector<Edge> edges;  // in attach order; object 0 is moved
  } cases[] = {
      {"chain of fourteen", 14, chain(14)},
      {"two objects attached to each other", 2, {{0, 1, Vec3{0, 5, 0}}, {1, 0, Vec3{0, 0, 5}}}},
      {"cycle of three with a branch",
       4,
       {{0, 1, Vec3{1, 0, 0}}, {1, 2, Vec3{0, 1, 0}}, {2, 0, Vec3{0, 0, 1}}, {0, 3, Vec3{0, 2, 0}}}},
  };
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  // How often one move of a lone object reports its position.
  CEngineObject* lone = Create(Vec3{});
  notices_.clear();
  ASSERT_EQ(engine_->SetObjectPosition(lone, Vec3{3, 0, 0}), 0);
  const std::vector<uint32_t> loneMasks = MasksOf(lone);
  // The baseline. The cases compare with it rather than a fixed number, so they hold however many
  // notices one move causes; the assert rules out 0, which would make the comparison empty.
  const auto perMove = std::count(loneMasks.begin(), loneMasks.end(), kChangePosition);
  ASSERT_GT(perMove, 0);

  for (const auto& c : cases) {
    std::vector<CEngineObject*> objects;
    for (int i = 0; i < c.objects; ++i) objects.push_back(Create(Vec3{}));
    for (const Edge& e : c.edges) {
      ASSERT_EQ(engine_->AttachObject(objects[e.parent], objects[e.child], nullptr,
                                      RigidTransform(e.offset, Quaternion{}), nullptr),
                0)
          << c.name;
    }
    const Vec3 target{100, 0, 0};
    // Works the positions out link by link, which needs a parent's place settled before its
    // child's: the tables list the links in that order. Links back to object 0 are skipped, as it
    // stays where it was put. In the cycle of three, 1 lands at (101, 0, 0), 2 at (101, 1, 0) and
    // 3 at (100, 2, 0); the last of the chain is at (113, 0, 0).
    std::vector<Vec3> expected(c.objects, target);
    for (const Edge& e : c.edges)
      if (e.child != 0) expected[e.child] = expected[e.parent] + e.offset;

    notices_.clear();
    EXPECT_EQ(engine_->SetObjectPosition(objects[0], target), 0) << c.name;
    for (int i = 0; i < c.objects; ++i) {
      EXPECT_EQ(objects[i]->GetPosition(), expected[i]) << c.name << " object " << i;
      const std::vector<uint32_t> masks = MasksOf(objects[i]);
      // The count catches a second visit that the positions could hide, such as going round a
      // cycle twice and ending in the same place.
      EXPECT_EQ(std::count(masks.begin(), masks.end(), kChangePosition), perMove) << c.name << " object " << i;
    }
    // Clears the objects away before the next case builds its own.
    for (CEngineObject* object : objects) server_->RemoveObject(object);
  }
}

// A removed child's index goes to the next object made; the record its parent kept must not name
// that newcomer, which is attached to nothing.
TEST_F(EngineServerObjectsTest, ARemovedChildsIndexDoesNotAttachItsSuccessor) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* parent = Create(Vec3{});
  CEngineObject* child = Create(Vec3{});
  ASSERT_TRUE(parent && child);
  ObjectAttachment* record = nullptr;
  ASSERT_EQ(engine_->AttachObject(parent, child, nullptr, RigidTransform(Vec3{0, 5, 0}, Quaternion{}), &record),
            0);
  // Read before the removal, after which the child must not be touched.
  const uint16_t childIndex = child->objectId;
  server_->RemoveObject(child);
  CEngineObject* successor = Create(Vec3{50, 0, 0});
  ASSERT_NE(successor, nullptr);
  // Unless the index is reused the checks below would pass for the wrong reason, so this is a
  // precondition.
  ASSERT_EQ(successor->objectId, childIndex);

  EXPECT_EQ(engine_->FindAttachment(parent, successor, nullptr), 61);
  // Preset to 9 so that a 0 must have been written. A null buffer of size 0 asks for the total
  // alone.
  uint32_t stored = 9, total = 9;
  EXPECT_EQ(engine_->GetAttachedObjects(parent, nullptr, 0, &stored, &total), 0);
  EXPECT_EQ(total, 0u);
  CEngineObject* ends[2] = {};
  EXPECT_EQ(engine_->GetAttachmentObjects(record, &ends[0], &ends[1]), 73);
  // If the record still named the index, this move would carry the newcomer to (20, 5, 0).
  EXPECT_EQ(engine_->SetObjectPosition(parent, Vec3{20, 0, 0}), 0);
  EXPECT_EQ(successor->GetPosition(), (Vec3{50, 0, 0}));
  // The game's record still answers as one whose child is gone.
  EXPECT_EQ(engine_->DetachObject(record), 1);
  EXPECT_EQ(parent->attachments, nullptr);
}

// An object this server did not make (another side's, or none at all) is refused by the slots
// that would place, attach or replicate it: its id names some other object of this server.
TEST_F(EngineServerObjectsTest, ObjectsOfAnotherSideAreRefused) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* parent = Create(Vec3{});
  CEngineObject* bystander = Create(Vec3{40, 0, 0});
  ASSERT_TRUE(parent && bystander);
  CEngineObject stranger;
  // The stranger has a live state and an id in use, so neither can tell it from a real object;
  // what gives it away is that the server holds a different object under that id.
  stranger.objectId = bystander->objectId;
  stranger.AddState(kObjectStateLive);
  const RigidTransform offset(Vec3{0, 5, 0}, Quaternion{});
  uint32_t flags = 0;
  ObjectCreateParams record;

  notices_.clear();
  const struct {
    const char* slot;
    int32_t answer;
  } cases[] = {
      {"AttachObject child", engine_->AttachObject(parent, &stranger, nullptr, offset, nullptr)},
      {"AttachObject parent", engine_->AttachObject(&stranger, parent, nullptr, offset, nullptr)},
      {"FindAttachment", engine_->FindAttachment(parent, &stranger, nullptr)},
      {"SetObjectPosition", engine_->SetObjectPosition(&stranger, Vec3{1, 0, 0})},
      {"MoveObjectTo", engine_->MoveObjectTo(&stranger, Vec3{2, 0, 0}, 0)},
      {"SetObjectRotation", engine_->SetObjectRotation(&stranger, Quaternion{0, 1, 0, 0})},
      {"SetObjectRotationQuiet", engine_->SetObjectRotationQuiet(&stranger, Quaternion{0, 0, 1, 0})},
      {"RefreshObjectPosition", engine_->RefreshObjectPosition(&stranger)},
      {"SetObjectReplicationFlags", engine_->SetObjectReplicationFlags(&stranger, 1)},
      {"GetObjectReplicationFlags", engine_->GetObjectReplicationFlags(&stranger, &flags)},
      {"SetObjectUserValue", engine_->SetObjectUserValue(&stranger, 7)},
      {"RemoveObject", engine_->RemoveObject(&stranger)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, 60) << c.slot;
  EXPECT_EQ(parent->attachments, nullptr);
  EXPECT_FALSE(parent->HasState(kObjectStateAttached));
  EXPECT_EQ(stranger.GetPosition(), (Vec3{}));
  EXPECT_FALSE(stranger.HasState(kObjectStateQueued));
  EXPECT_EQ(stranger.stateHandle, -1);
  EXPECT_TRUE(notices_.empty());
  // Had the stranger been attached by its id, the bystander would be pulled to (9, 5, 0) here.
  EXPECT_EQ(engine_->SetObjectPosition(parent, Vec3{9, 0, 0}), 0);
  EXPECT_EQ(bystander->GetPosition(), (Vec3{40, 0, 0}));
}

TEST_F(EngineServerObjectsTest, ReplicationFlagBit0OnlyForModelInstances) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  const struct {
    uint8_t kind;
    uint32_t set;
    uint32_t expected;
  } cases[] = {
      {kObjectKindPlain, 0x9, 0x8},
      {kObjectKindPlain, 0x1, 0x0},
      {kObjectKindModelInstance, 0x9, 0x9},
      {kObjectKindModelInstance, 0x1, 0x1},
  };
  // Setting bit 0 on a plain object is no error: the call answers 0 and drops the bit, so 0x9 is
  // read back as 0x8. flags starts at 0xFFFF to show that the getter writes it.
  for (const auto& c : cases) {
    CEngineObject* object = Create(Vec3{}, c.kind);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(engine_->SetObjectReplicationFlags(object, c.set), 0);
    uint32_t flags = 0xFFFF;
    EXPECT_EQ(engine_->GetObjectReplicationFlags(object, &flags), 0);
    EXPECT_EQ(flags, c.expected) << int(c.kind) << " " << c.set;
  }
}

TEST_F(EngineServerObjectsTest, RemovalUserValueAndCreateRecords) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* object = Create(Vec3{});
  CEngineObject* model = Create(Vec3{}, kObjectKindModelInstance);
  ASSERT_TRUE(object && model);

  notices_.clear();
  EXPECT_EQ(engine_->SetObjectUserValue(object, 42), 0);
  uint32_t value = 0;
  EXPECT_EQ(engine_->GetObjectUserValue(object, &value), 0);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(MasksOf(object), std::vector<uint32_t>{kChangeUserValue});
  notices_.clear();
  // Setting the value it already has succeeds and reports nothing.
  EXPECT_EQ(engine_->SetObjectUserValue(object, 42), 0);
  EXPECT_TRUE(notices_.empty());

  ObjectCreateParams record;
  // Refused for a plain object, while a model instance accepts the same record and reports it with
  // 0x800.
  EXPECT_EQ(engine_->InitObjectFromCreateRecord(object, &record), 60);
  notices_.clear();
  EXPECT_EQ(engine_->InitObjectFromCreateRecord(model, &record), 0);
  EXPECT_EQ(MasksOf(model), std::vector<uint32_t>{0x800u});

  EXPECT_EQ(engine_->RemoveObject(nullptr), 1);
  // The engine's slot queues the object, so it can still be read in the next line;
  // server_->RemoveObject, used in other tests, takes effect at once.
  EXPECT_EQ(engine_->RemoveObject(object), 0);
  EXPECT_TRUE(object->HasState(kObjectStateQueued));  // queued for the next update

  CEngineObject* named = nullptr;
  {
    ObjectCreateParams params;
    params.objectClass = engine_->FindClass("thing");
    params.objectName = "Gate";
    named = engine_->CreateGameObject(&params);
  }
  ASSERT_NE(named, nullptr);
  // Both lookups ignore case: the object is called Gate.
  EXPECT_EQ(engine_->FindObject("gate", 0), named);
  EXPECT_EQ(engine_->GetMainWorld(), server_->GetMainWorld());
  EXPECT_EQ(engine_->FindObjectInWorld("GATE", engine_->GetMainWorld(), 0), named);
}

// A model instance's set-up: the record's model, or the engine's fallback when the record names
// none or one that cannot be loaded; with no fallback either, creation is refused and slot 90
// answers 22. Removal gives the model's reference back.
TEST_F(EngineServerObjectsTest, ModelInstancesBindTheRecordsModelOrTheFallback) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  // A small model for this test: one root bone and one clip with a single key and a single
  // channel. It is written under a forward slash and found with the backslash of the create
  // records.
  tools::ModelFileDesc crate;
  crate.animation.skeleton.bones = {tools::Bone("root", -1)};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}};
  base.channels.resize(1);
  crate.animation.clips = {base};
  defaultModel_.WriteModel("props/crate.mdl", crate);

  const auto create = [&](const char* model) -> CModelInstance* {
    ObjectCreateParams params;
    params.objectClass = engine_->FindClass("thing");
    params.kind = kObjectKindModelInstance;
    // Copies at most one byte less than the buffer holds, leaving its last byte for the
    // terminator.
    std::strncpy(params.modelFile, model, sizeof(params.modelFile) - 1);
    // A refused creation gives null, which the cast passes on.
    return static_cast<CModelInstance*>(engine_->CreateGameObject(&params));
  };
  const auto shown = [](const CModelInstance* instance) -> std::string {
    return instance->GetModelFile() != nullptr ? instance->GetModelFile()->Name() : "(none)";
  };
  const struct {
    const char* record;
    const char* shown;
  } cases[] = {
      {"props\\crate.mdl", "props\\crate.mdl"},
      {"props\\missing.mdl", "internal\\engine\\default.mdl"},
      {"", "internal\\engine\\default.mdl"},
  };
  for (const auto& c : cases) {
    CModelInstance* instance = create(c.record);
    ASSERT_NE(instance, nullptr) << c.record;
    EXPECT_EQ(shown(instance), c.shown) << c.record;
    // The pointer is read again after the instance is gone, to see the count fall from 1 to 0;
    // that works because the file itself stays when its last reference is given back.
    const CModelFile* file = instance->GetModelFile();
    EXPECT_EQ(file->RefCount(), 1u) << c.record;
    EXPECT_EQ(server_->RemoveObject(instance), 0);
    EXPECT_EQ(file->RefCount(), 0u) << "removal detaches the model: " << c.record;
  }

  // Without the fallback: an instance showing no model cannot get one, a new one is not made.
  CModelInstance* bare = create("");
  ASSERT_NE(bare, nullptr);
  // Made while the fallback still exists, since without it no instance would be created, and then
  // stripped of its model.
  bare->DetachModelFile();
  defaultModel_.Withdraw();
  // Taken before the refused creation, which must not leave a half-made object in the count.
  const size_t objects = server_->GetObjectCount();
  EXPECT_EQ(create("props\\missing.mdl"), nullptr);
  EXPECT_EQ(server_->GetObjectCount(), objects);
  ObjectCreateParams record;
  std::strncpy(record.modelFile, "props\\missing.mdl", sizeof(record.modelFile) - 1);
  EXPECT_EQ(engine_->InitObjectFromCreateRecord(bare, &record), 22);
  EXPECT_EQ(bare->GetModelFile(), nullptr);
}

}  // namespace
}  // namespace qv::test
