/*
 * Puts worlds made by a real object manager through lookups, resource binding, list walks and
 * teardown, while the fake side records what they report to it. The fixture makes worlds and
 * objects and frees whatever a test leaves. A world whose id is the name hash of a published
 * resource is bound to it on creation, so tests with a resource publish it first. They also drop
 * the binding before the resource goes, through BoundWorld, an explicit unbind or deletion of the
 * world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/core/string/NameHash.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/world/manager/WorldFakes.h"
#include "tests/world/support/WorldPhysicsFixture.h"

namespace qv::test {
namespace {

// The fixture frees leftover worlds in its destructor, after the test body has returned. A
// resource local to a test is gone by then, so the test itself has to end the binding.
class WorldTest : public ::testing::Test, public ManagerFixtureBase {};

// An object list with no entries and the given block C.
std::vector<uint8_t> EmptyList(const std::string& blockC = {}) {
  tools::ObjListWriter writer;
  // The length is the string's size, so NULs inside it are kept and its own terminator is left
  // out. The caller decides whether the block ends in a NUL.
  writer.SetBlockC(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(blockC.data()), blockC.size()));
  return writer.Build();
}

// A world bound to a published resource whose object list has `records` property records (its
// key table) and block C (its string block).
struct BoundWorld {
  BoundWorld(ManagerFixtureBase& fixture, const char* name, uint32_t records = 0,
             const std::string& blockC = {})
      : resource(name, MakeObjRes(MakeObjectDb(records), EmptyList(blockC))) {
    // The world's id is the resource's name hash, and that match is what binds them; no separate
    // bind call is made.
    world = fixture.MakeWorld(resource.Hash(), 0);
  }
  // Runs before the members are destroyed, so the world gives up its use while the resource still
  // exists. The world stays with the manager. If a test has already unbound it, this call is only
  // counted.
  ~BoundWorld() { world->UnbindResource(); }
  // Declared ahead of the resource so that the types are registered before it is built and outlast
  // it.
  ObjResTypesRegistered types;
  TestObjRes resource;
  CWorld* world;
};

TEST_F(WorldTest, NameTableFindsTheNewerObjectWhateverTheCase) {
  CWorld* world = MakeWorld();
  // Both names are the same key once case is ignored, and the later object hides the earlier one
  // without replacing it.
  CEngineObject* older = Make(world, "Gate");
  CEngineObject* newer = Make(world, "GATE");
  Make(world, "Gatehouse");
  for (const char* query : {"gate", "Gate", "GATE", "gAtE"}) {
    EXPECT_EQ(world->FindObjectByName(query, kNameTableOwn), newer) << query;
  }
  EXPECT_EQ(world->FindObjectByName("gate", kNameTableReplicated), nullptr);
  // A prefix is not a match, although three names in the table begin with it.
  EXPECT_EQ(world->FindObjectByName("gat", kNameTableOwn), nullptr);
  EXPECT_EQ(world->FindObjectByName(nullptr, kNameTableOwn), nullptr);
  EXPECT_EQ(world->FindObjectByName("gate", 2), nullptr);
  // Freeing the newer object uncovers the older one, which stayed in the table all along.
  manager.FreeObject(newer);
  EXPECT_EQ(world->FindObjectByName("gate", kNameTableOwn), older);
}

TEST_F(WorldTest, FindUniqueObjectByNameNeedsExactlyOneWorld) {
  CWorld* first = MakeWorld(1);
  CWorld* second = MakeWorld(2);
  CEngineObject* only = Make(first, "Lever");
  Make(first, "Door");
  // Differs from the first world's "Door" only in case, so that name now matches in two worlds and
  // the search over the manager gives null.
  Make(second, "door");
  EXPECT_EQ(FindUniqueObjectByName(&manager, "LEVER", kNameTableOwn), only);
  EXPECT_EQ(FindUniqueObjectByName(&manager, "Door", kNameTableOwn), nullptr);
  // The world's own lookup still succeeds, so the null above comes from the second match and not
  // from a missing name.
  EXPECT_EQ(first->FindObjectByName("Door", kNameTableOwn) != nullptr, true);
  EXPECT_EQ(FindUniqueObjectByName(&manager, "Missing", kNameTableOwn), nullptr);
  EXPECT_EQ(FindUniqueObjectByName(nullptr, "Lever", kNameTableOwn), nullptr);
  // Two matches in one world still count as one world.
  Make(first, "lever");
  // Only a non-null result is required; which of the two levers comes back is left open.
  EXPECT_NE(FindUniqueObjectByName(&manager, "Lever", kNameTableOwn), nullptr);
}

TEST_F(WorldTest, ResourceKeysAndStringsAreBoundedAndEmptyWhenUnbound) {
  // The explicit length of 8 keeps both NULs: "abc" fills offsets 0 to 3 with its NUL, and "def"
  // starts at 4.
  BoundWorld bound(*this, "Worlds\\Keys.objres", 3, std::string("abc\0def\0", 8));
  CWorld* world = bound.world;
  ASSERT_TRUE(world->IsBound());
  const CDatabaseCategory* category = nullptr;
  // Fetches the records from the property manager, so the world's answers are compared with
  // addresses it did not supply itself.
  ASSERT_TRUE(GetObjPropsMgr().Find(bound.resource.Hash(), nullptr, &category));

  // The keys are the list's property records, one per index.
  EXPECT_EQ(world->GetKeyCount(), 3);
  EXPECT_EQ(world->FindResourceKeyIndex(nullptr), kNoKeyIndex);
  EXPECT_EQ(world->FindResourceKeyIndex(Array24::At(category, 1)), 1);
  EXPECT_EQ(world->FindResourceKeyIndex(Array24::At(category, 2)), 2);
  // Readable memory that lies outside the record table has no index.
  const uint8_t elsewhere[24] = {};
  EXPECT_EQ(world->FindResourceKeyIndex(elsewhere), kNoKeyIndex);
  EXPECT_EQ(world->GetResourceKey(0), Array24::At(category, 0));
  EXPECT_EQ(world->GetResourceKey(2), Array24::At(category, 2));
  // Three records give indexes 0 to 2, so 3 is the first one out of range. The "no index" value is
  // refused too, so a failed search can be passed straight on.
  EXPECT_EQ(world->GetResourceKey(3), nullptr);
  EXPECT_EQ(world->GetResourceKey(kNoKeyIndex), nullptr);

  CEngineObject* object = Make(world);
  object->resourceStringOffset = 4;
  EXPECT_STREQ(world->GetObjectResourceString(object), "def");
  object->resourceStringOffset = 0xFFFF;
  EXPECT_EQ(world->GetObjectResourceString(object), nullptr);
  // Offset 0 names "abc" while the world is bound, so the null after the unbind comes from the
  // lost binding and not from a bad offset.
  object->resourceStringOffset = 0;

  world->UnbindResource();
  EXPECT_EQ(world->GetResourceKey(1), nullptr);
  EXPECT_EQ(world->FindResourceKeyIndex(Array24::At(category, 1)), kNoKeyIndex);
  EXPECT_EQ(world->GetObjectResourceString(object), nullptr);
  EXPECT_STREQ(world->GetResourceName(), "");
}

// Block C and the objects' 16-bit offsets into it come from the file: an offset past the block
// names no string, and the block's last string ends at the block's end even without its NUL.
TEST_F(WorldTest, ResourceStringOffsetsFromTheFileStayInsideBlockC) {
  // The block is exactly five bytes: 'a', 'b', NUL, 'c', 'd'. Its last string has no terminator of
  // its own.
  BoundWorld bound(*this, "Worlds\\Strings.objres", 0, std::string("ab\0cd", 5));
  CWorld* world = bound.world;
  ASSERT_TRUE(world->IsBound());
  CEngineObject* object = Make(world);
  // Offsets 3 and 4 both fall in the last string and read up to the block's end, giving "cd" and
  // "d". Offset 5 equals the block's size and is the first that names nothing.
  const struct {
    uint16_t offset;
    const char* expected;  // null: no string
  } cases[] = {
      {0, "ab"}, {3, "cd"}, {4, "d"}, {5, nullptr}, {6, nullptr}, {0xFFFE, nullptr}, {0xFFFF, nullptr},
  };
  for (const auto& c : cases) {
    object->resourceStringOffset = c.offset;
    const char* found = world->GetObjectResourceString(object);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.offset;
    } else {
      EXPECT_STREQ(found, c.expected) << c.offset;
    }
  }
  object->resourceStringOffset = 0;
}

TEST_F(WorldTest, BindingTellsTheOwnerAndHoldsOneUse) {
  {
    BoundWorld bound(*this, "Worlds\\Bind.objres");
    CWorld* world = bound.world;
    EXPECT_STREQ(world->GetResourceName(), "Worlds\\Bind.objres");
    EXPECT_EQ(side.bound, (std::vector<CWorld*>{world}));
    EXPECT_EQ(bound.resource.Get()->GetUseCount(), 1);
    uint32_t id = 0;
    world->GetId(&id);
    // The world's id equals the hash of the lower-case name, although the resource was published
    // with capitals.
    EXPECT_EQ(id, ComputeNameHash("worlds\\bind.objres", 0));

    world->UnbindResource();
    world->UnbindResource();  // unbound: only counted
    // One entry after two calls: the second unbind neither tells the side again nor takes the use
    // count below zero.
    EXPECT_EQ(side.unbound, (std::vector<CWorld*>{world}));
    EXPECT_EQ(bound.resource.Get()->GetUseCount(), 0);
    EXPECT_EQ(world->GetUnbindCount(), 2);
  }
  // A new world starts its count at 0, which the 253 calls below rely on.
  CWorld* world = MakeWorld(77);
  EXPECT_STREQ(world->GetResourceName(), "");
  for (int i = 0; i < 253; ++i) world->UnbindResource();
  EXPECT_EQ(world->GetUnbindCount(), 253);
  // This call brings the count to 254 and the next wraps it to 0. A plain 8-bit counter would show
  // 255 there.
  world->UnbindResource();
  world->UnbindResource();
  EXPECT_EQ(world->GetUnbindCount(), 0);  // counted modulo 255
}

TEST_F(WorldTest, CollisionElementIndexIsBounded) {
  BoundWorld bound(*this, "Worlds\\Physics.objres");
  CWorld* world = bound.world;

  // Must start null: the lookup releases the shape already held here before it stores another.
  CPhysicsShape* shape = nullptr;
  CollisionElement* element = nullptr;
  const ShapeSetEntry* record = nullptr;
  // No collision data yet.
  EXPECT_FALSE(world->GetCollisionElement(0, &shape, &element, &record));

  const RigidTransform placed(Vec3{1.0f, 2.0f, 3.0f}, Quaternion{});
  tools::WorldPhysicsDesc desc;
  desc.models.push_back(WorldModel(tools::BoxPolygons({-1, -1, -1}, {1, 1, 1}), 0, {1, 1, 1}));
  desc.models.push_back(
      WorldModel(tools::BoxPolygons({-2, -2, -2}, {2, 2, 2}), kCollisionElementStatic, {2, 2, 2}, 0.0f, placed));
  // Loaded under the resource's hash, which is how the world finds the data when it binds.
  WorldPhysicsPtr data = LoadWorldPhysics(desc, bound.resource.Hash());
  ASSERT_NE(data, nullptr);
  // The shape set keeps one reference to each shape.
  CPhysicsShape* first = data->GetShape(0);
  CPhysicsShape* second = data->GetShape(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The world was first bound before the data existed, so it is bound again to pick the data up.
  world->BindResource(bound.resource.Get());
  EXPECT_EQ(world->GetCollisionData(), data.get());

  EXPECT_TRUE(world->GetCollisionElement(0, &shape, &element, &record));
  EXPECT_EQ(shape, first);
  EXPECT_EQ(element, data->GetElement(0));
  // One reference belongs to the shape set and one to the test's `shape` pointer.
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_TRUE(world->GetCollisionElement(1, &shape, &element, &record));  // the old reference is dropped
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_EQ(second->RefCount(), 2u);
  EXPECT_EQ(element->flags, kCollisionElementStatic);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->transform.position, placed.position);
  // Without rotation the inverse only negates the offset: (1, 2, 3) becomes (-1, -2, -3).
  EXPECT_EQ(record->inverse.position, (Vec3{-1.0f, -2.0f, -3.0f}));
  // Two models make 2 the first bad index; the other value would be -1 if the index were taken as
  // signed.
  for (uint32_t bad : {2u, 0xFFFFFFFFu}) {
    // Puts a stale pointer back each round, so the null below shows that the failed call cleared
    // it.
    element = data->GetElement(0);
    EXPECT_FALSE(world->GetCollisionElement(bad, &shape, &element, &record));
    EXPECT_EQ(shape, nullptr);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(record, nullptr);
  }
  // The failed lookup also released the reference `shape` held, leaving the set's own.
  EXPECT_EQ(second->RefCount(), 1u);
  RemoveWorldPhysicsData(data.get());
  world->UnbindResource();
  EXPECT_EQ(world->GetCollisionData(), nullptr);
}

TEST_F(WorldTest, NotifyNewObjectsTellsEachInstanceOnce) {
  CWorld* world = MakeWorld();
  FakeInstance instances[3];
  for (FakeInstance& instance : instances) Make(world)->gameInstance = &instance;
  CEngineObject* bare = Make(world);
  world->NotifyNewObjects(7);
  // Adds nothing to the instances, since the first call marked their objects as told; the lists
  // below hold only 7.
  world->NotifyNewObjects(8);
  for (FakeInstance& instance : instances) EXPECT_EQ(instance.addedValues, (std::vector<uint32_t>{7}));
  // An object with no instance has nobody to tell and is not marked.
  EXPECT_FALSE(bare->HasState(kObjectStateTold));
  // A later object is told on the next call.
  FakeInstance late;
  Make(world)->gameInstance = &late;
  // Goes through the side, which forwards the value to the world.
  side.NotifyNewObjects(world, 9);
  EXPECT_EQ(late.addedValues, (std::vector<uint32_t>{9}));
  EXPECT_EQ(instances[0].addedValues.size(), 1u);
}

// Handlers that reorder the list while it is walked: every object is still told exactly once.
TEST_F(WorldTest, NotifyNewObjectsSurvivesHandlersThatReorderTheList) {
  // New objects enter at the active end, so the walk starts as 5, 4, 3, 2, 1, 0. Each move upsets
  // a different way of stepping through the list.
  enum class Move { SelfToInactiveEnd, LastToActiveEnd, NextToInactiveEnd, CreateNew, AllToFront };
  for (Move move : {Move::SelfToInactiveEnd, Move::LastToActiveEnd, Move::NextToInactiveEnd, Move::CreateNew,
                    Move::AllToFront}) {
    CWorld* world = MakeWorld();
    constexpr int kCount = 6;
    FakeInstance instances[kCount];
    CEngineObject* objects[kCount];
    for (int i = 0; i < kCount; ++i) {
      objects[i] = Make(world);
      objects[i]->gameInstance = &instances[i];
    }
    FakeInstance created;
    for (int i = 0; i < kCount; ++i) {
      CEngineObject* self = objects[i];
      // `self` is copied because it ends with this loop pass; the rest is captured by reference
      // and still exists when the handlers run.
      instances[i].onAdded = [&, self] {
        switch (move) {
          case Move::SelfToInactiveEnd:
            // The current object becomes the last, so a walk that then read its next link would
            // stop after one object.
            world->MoveInList(self, false);
            break;
          case Move::LastToActiveEnd: {
            CEngineObject* last = world->FirstObject();
            while (CEngineObject* next = world->NextObject(last)) last = next;
            // Moves an object from ahead of the walk to behind it, where a single forward pass
            // would miss it.
            world->MoveInList(last, true);
            break;
          }
          case Move::NextToInactiveEnd:
            // Defeats a walk that saved the next object beforehand: from 5 it would jump to 4, now
            // at the far end, and skip 3 to 0.
            if (CEngineObject* next = world->NextObject(self)) world->MoveInList(next, false);
            break;
          case Move::CreateNew:
            // Only the first handler creates an object. It enters at the active end, behind the
            // walk, and must still be told during the same call.
            if (created.object == nullptr) {
              created.object = Make(world);
              created.object->gameInstance = &created;
            }
            break;
          case Move::AllToFront:
            // Moving 0 to 5 to the front in turn ends in the starting order, but shifts objects
            // around the walk's position at each call.
            for (CEngineObject* object : objects) world->MoveInList(object, true);
            break;
        }
      };
    }
    world->NotifyNewObjects(1);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(instances[i].addedValues.size(), 1u) << "move " << static_cast<int>(move) << " object " << i;
      EXPECT_TRUE(objects[i]->HasState(kObjectStateTold));
    }
    if (move == Move::CreateNew) {
      EXPECT_EQ(created.addedValues.size(), 1u);
    }
    // The instances are locals of this round, so the objects let go of them before being freed.
    for (CEngineObject* object : objects) object->gameInstance = nullptr;
    if (created.object != nullptr) created.object->gameInstance = nullptr;
    while (CEngineObject* object = world->FirstObject()) manager.FreeObject(object);
    // Deleted only once its list is empty. The next round makes a world with the same default id.
    delete world;
  }
}

TEST_F(WorldTest, NextObjectWalksFromTheActiveEnd) {
  CWorld* world = MakeWorld();
  CEngineObject* a = Make(world);
  CEngineObject* b = Make(world);
  CEngineObject* c = Make(world);
  // Creation order gives c, b, a; sending c to the inactive end gives b, a, c. Passing null starts
  // the walk.
  world->MoveInList(c, false);
  EXPECT_EQ(world->NextObject(nullptr), b);
  EXPECT_EQ(world->NextObject(b), a);
  EXPECT_EQ(world->NextObject(a), c);
  EXPECT_EQ(world->NextObject(c), nullptr);
  world->MoveInList(c, true);
  EXPECT_EQ(world->NextObject(nullptr), c);
}

TEST_F(WorldTest, SerialsCountUpAndPlacementStartsAtIdentity) {
  CWorld* first = MakeWorld(1);
  CWorld* second = MakeWorld(2);
  // Only a lower bound, so the test does not depend on how many worlds were made before it; the
  // step between the two is exact.
  EXPECT_GE(first->GetSerial(), 1u);
  EXPECT_EQ(second->GetSerial(), first->GetSerial() + 1);
  EXPECT_EQ(first->GetPlacement().position.x, 0.0f);
  EXPECT_EQ(first->GetPlacement().rotation.w, 1.0f);
  // There is no handle until a replication registry has been attached.
  EXPECT_EQ(first->GetWorldHandle(), kNoWorldHandle);
}

TEST_F(WorldTest, SpawnNamedUsesTheWorldIdMainListAndPlacement) {
  ObjResTypesRegistered types;
  tools::ObjListWriter list;
  list.AddGroup(kWorldObjectListGroup);
  // Has the same names as the main list's entry but another offset and position, so a result taken
  // from this group would show.
  list.AddEntry({"Crate", "Torch", 1, 0, Vec3{5.0f, 0.0f, 0.0f}, Quaternion{}});
  list.AddGroup(kWorldObjectListMain);
  list.AddEntry({"Crate", "Torch", 2, 0, Vec3{0.0f, 1.0f, 0.0f}, Quaternion{}});
  TestObjRes resource("Worlds\\Named.objres", MakeObjRes(MakeObjectDb(1), list.Build()));
  CWorld* world = MakeWorld(resource.Hash(), 2);
  world->GetPlacement().position = Vec3{1.0f, 2.0f, 3.0f};
  ObjectCreateParams params;
  ASSERT_TRUE(world->SpawnNamed("torch", "", &params));
  EXPECT_EQ(params.resourceStringOffset, 2);  // the entry of the main list
  // The entry's y of 1 plus the placement's 2; the other group's entry would give 2.
  EXPECT_EQ(params.position.y, 3.0f);
  EXPECT_STREQ(params.name, "Torch");
  EXPECT_FALSE(world->SpawnNamed("Lamp", "", &params));
  // The resource is a local that goes before the fixture frees the world, so the use has to end
  // here.
  world->UnbindResource();
}

class FakeReplication : public IWorldReplicationRegistry {
 public:
  uint16_t RegisterResource(CWorld* world) override {
    registered = world;
    // A fixed handle lets the test follow one value from registration, through the world, to its
    // release.
    return 42;
  }
  void UnregisterResource(uint16_t handle) override { unregistered.push_back(handle); }
  CWorld* registered = nullptr;
  std::vector<uint16_t> unregistered;
};

class RecordingLink : public CObjectLink, public IObjectLinkHandler {
 public:
  void OnBroken() override { ++broken; }
  // The link is its own handler, so one object records both the break and the handler's call.
  IObjectLinkHandler* GetHandler() override { return this; }
  void OnLinkBroken(CObjectLink* link, CEngineObject* formerTarget) override {
    handled.push_back({link, formerTarget});
  }
  int broken = 0;
  std::vector<std::pair<CObjectLink*, CEngineObject*>> handled;
};

TEST_F(WorldTest, DestroyingAWorldUnregistersUnbindsAndBreaksItsWatchers) {
  FakeReplication replication;
  RecordingLink first;
  RecordingLink second;
  ObjResTypesRegistered types;
  TestObjRes published("Worlds\\Destroy.objres", MakeObjRes({}, {}));
  CObjRes& resource = *published.Get();
  CWorld* world = MakeWorld(resource.GetNameHash(), 0);
  world->AttachReplication(&replication);
  EXPECT_EQ(replication.registered, world);
  EXPECT_EQ(world->GetWorldHandle(), 42);
  world->AddListener(&first);
  // A second watcher shows that teardown goes on past the first link.
  world->AddListener(&second);
  EXPECT_EQ(resource.GetUseCount(), 1);

  // Deleted directly, so the destructor alone has to end the binding, the registration and the
  // links.
  delete world;
  EXPECT_TRUE(manager.IsWorldListEmpty());
  // The deleted world's address is only compared here, never followed.
  EXPECT_EQ(side.unbound, (std::vector<CWorld*>{world}));
  EXPECT_EQ(resource.GetUseCount(), 0);
  EXPECT_EQ(replication.unregistered, (std::vector<uint16_t>{42}));
  EXPECT_EQ(first.broken, 1);
  EXPECT_EQ(second.broken, 1);
  ASSERT_EQ(first.handled.size(), 1u);
  // The link watched a world and not an object, so there is no former target to pass on.
  EXPECT_EQ(first.handled[0].second, nullptr);
  EXPECT_FALSE(first.IsLinked());
}

}  // namespace
}  // namespace qv::test
