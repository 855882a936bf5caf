// Object lists spawned through the real object manager and class table: which entries make
// objects, what their creation records carry (placement, property record, name, value), and the
// whole path from a file on disk through the loader thread to a world that spawns its list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/world/manager/WorldFakes.h"

namespace qv::test {
namespace {

// What every spawned instance saw of its creation record.
class SpawnedInstance : public FakeInstance {
 public:
  // The record is copied before the answer is given, so a refusing instance has seen it too.
  bool ReadCreateRecord(ObjectCreateParams* params, uint32_t) override {
    seen = *params;
    return !refuse;
  }
  ObjectCreateParams seen;
  bool refuse = false;
};

// Builds the instance in storage the caller provides, which must hold at least instanceSize bytes;
// Class sets that to the size of this very type.
void Construct(IGameInstance* instance) { new (instance) SpawnedInstance(); }
// The flag is set during construction, so it is already in place when the instance is asked to
// read its creation record.
void ConstructRefusing(IGameInstance* instance) { (new (instance) SpawnedInstance())->refuse = true; }
// Runs the destructor only. The storage came from the caller of the construct callback and is not
// freed here.
void Destruct(IGameInstance* instance) { static_cast<SpawnedInstance*>(instance)->~SpawnedInstance(); }

// The parent is kept as a plain pointer, so a parent descriptor has to stay in place as long as
// its child is used.
GameObjectClassDescriptor Class(const char* name, uint32_t flags,
                                const GameObjectClassDescriptor* parent = nullptr,
                                GameInstanceCallback construct = &Construct) {
  GameObjectClassDescriptor descriptor;
  descriptor.name = name;
  descriptor.parent = parent;
  descriptor.flags = flags;
  descriptor.construct = construct;
  descriptor.destruct = &Destruct;
  descriptor.instanceSize = sizeof(SpawnedInstance);
  return descriptor;
}

constexpr uint32_t kGroup = kWorldObjectListMain;
// The index for an entry without a property record. It lies past any record count used here, so
// the bounds check turns it into a null key.
constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

tools::ObjListWriterEntry Entry(const char* className, const char* objectName,
                                uint32_t propertyIndex = kNoRecord, Vec3 position = {},
                                Quaternion rotation = {}, uint16_t value = 0) {
  return {className, objectName, value, propertyIndex, position, rotation, 0};
}

// A quaternion stores half the angle, hence the division by 360 instead of 180: 90 degrees gives a
// half angle of 45 and the components (0, 0.7071, 0, 0.7071).
Quaternion AboutY(float degrees) {
  const float half = degrees * 3.14159265358979f / 360.0f;
  return Quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)};
}

class ObjListSpawnTest : public ::testing::Test, public ManagerFixtureBase {
 protected:
  ObjListSpawnTest() {
    descriptors_[0] = Class("Crate", 0);
    descriptors_[1] = Class("Marker", kClassFlagNotPlaceable);
    descriptors_[2] = Class("Beacon", 0, &descriptors_[1]);  // not placeable through its parent
    descriptors_[3] = Class("Refuser", 0, nullptr, &ConstructRefusing);
    // The table is built after all four descriptors are filled in, since Beacon is judged through
    // the Marker it points to.
    classes.Build(descriptors_, 4);
  }
  // The worlds go before the resource they use, so it is freed with this test and the next one's
  // resource of the same name is published.
  ~ObjListSpawnTest() override { FreeEveryWorld(); }

  // Publishes a resource of `records` property records and one group of the entries, and makes a
  // world of kind 0 (which spawns nothing by itself) bound to it.
  CWorld* Load(const std::vector<tools::ObjListWriterEntry>& entries, uint32_t records = 3) {
    tools::ObjListWriter list;
    list.AddGroup(kGroup);
    for (const auto& entry : entries) list.AddEntry(entry);
    // The new resource is constructed before the old one is dropped. A test that loads more than
    // once therefore resets resource_ in between, as the placement test does, so that two
    // resources of one name do not overlap.
    resource_ =
        std::make_unique<TestObjRes>("Worlds\\Spawn.objres", MakeObjRes(MakeObjectDb(records), list.Build()));
    // The resource is already published at this point, so the world is bound as soon as it is
    // made.
    return MakeWorld(resource_->Hash(), 0);
  }
  // The world lists its newest object first; inserting each name at the front turns that back into
  // creation order, the order of the entries.
  std::vector<std::string> ObjectNames(CWorld* world) {
    std::vector<std::string> names;
    for (CEngineObject* object = world->FirstObject(); object != nullptr; object = world->NextObject(object))
      names.insert(names.begin(), object->name != nullptr ? object->name : "");
    return names;
  }
  const CDatabaseCategory* Category() {
    const CDatabaseCategory* category = nullptr;
    EXPECT_TRUE(GetObjPropsMgr().Find(resource_->Hash(), nullptr, &category));
    return category;
  }

  // Members are destroyed in reverse order, so the resource goes while its types are still
  // registered. The descriptors, declared first, outlast both.
  GameObjectClassDescriptor descriptors_[4];
  ObjResTypesRegistered types_;
  std::unique_ptr<TestObjRes> resource_;
};

// Of the six entries two survive. Marker is not placeable, Beacon inherits that from its parent,
// Nobody has no class and Refuser's instance declines. The lower case "crate" does count, because
// class names are matched without regard to case.
TEST_F(ObjListSpawnTest, OnlyKnownPlaceableClassesWhoseInstanceAcceptsAreMade) {
  CWorld* world = Load({Entry("Crate", "A"), Entry("Marker", "M"), Entry("Beacon", "B"), Entry("Nobody", "N"),
                        Entry("Refuser", "R"), Entry("crate", "C")});
  ASSERT_TRUE(GetObjListMgr().SpawnList(resource_->Hash(), kGroup, world, 7, &side));
  EXPECT_EQ(ObjectNames(world), (std::vector<std::string>{"A", "C"}));
  // Refuser is the one rejected entry that got as far as having an instance, so exactly one is
  // destroyed.
  EXPECT_EQ(side.instancesDestroyed, 1) << "the refused instance is destroyed";
  for (CEngineObject* object = world->FirstObject(); object != nullptr; object = world->NextObject(object)) {
    EXPECT_EQ(static_cast<SpawnedInstance*>(object->gameInstance)->addedValues, (std::vector<uint32_t>{7}))
        << "the side tells the new objects they exist, with the spawn's flag";
  }
  // C was made last and heads the list, which puts A second; the lookup by "a" also shows that
  // object names ignore case.
  EXPECT_EQ(world->FindObjectByName("a", kNameTableOwn), world->NextObject(world->FirstObject()));
}

TEST_F(ObjListSpawnTest, SpawnListAnswersFalseWithoutBoundWorldOrList) {
  CWorld* world = Load({Entry("Crate", "A")});
  EXPECT_FALSE(GetObjListMgr().SpawnList(resource_->Hash() + 1, kGroup, world, 0, &side));
  // No resource carries this hash, so the world stays unbound and the spawn is refused even though
  // the list itself exists.
  CWorld* unbound = MakeWorld(0x77, 0);
  EXPECT_FALSE(GetObjListMgr().SpawnList(resource_->Hash(), kGroup, unbound, 0, &side));
  // An unknown group spawns nothing, but the list exists.
  EXPECT_TRUE(GetObjListMgr().SpawnList(resource_->Hash(), 12345, world, 0, &side));
  EXPECT_TRUE(ObjectNames(world).empty());
  EXPECT_TRUE(side.created.empty());
}

// The world's placement composed with each entry's, against values worked out by hand.
TEST_F(ObjListSpawnTest, PlacementIsTheWorldPlacementComposedWithTheEntry) {
  struct Case {
    const char* what;
    RigidTransform world;
    Vec3 entryPosition;
    Quaternion entryRotation;
    Vec3 position;
    Quaternion rotation;
  };
  // In the last case the entry's (0, 0, 2) is turned by the world's 90 degrees to (2, 0, 0) and
  // shifted by 5 to (7, 0, 0), while the two quarter turns add up to 180 degrees.
  const Case cases[] = {
      {"identity", {}, {1, 2, 3}, {}, {1, 2, 3}, {}},
      {"translation", {Vec3{10, 0, -5}, Quaternion{}}, {1, 2, 3}, {}, {11, 2, -2}, {}},
      {"90 degrees about y", {Vec3{}, AboutY(90)}, {1, 0, 0}, {}, {0, 0, -1}, AboutY(90)},
      {"world and entry rotation",
       {Vec3{5, 0, 0}, AboutY(90)},
       {0, 0, 2},
       AboutY(90),
       {7, 0, 0},
       AboutY(180)},
  };
  for (const Case& c : cases) {
    // The side outlives each case, so its record of created objects is emptied to make index 0
    // below belong to this one.
    side.created.clear();
    CWorld* world = Load({Entry("Crate", "A", kNoRecord, c.entryPosition, c.entryRotation)});
    // A world of kind 0 has spawned nothing on binding, so setting the placement here still
    // reaches the object made by the explicit spawn.
    world->GetPlacement() = c.world;
    ASSERT_TRUE(GetObjListMgr().SpawnList(resource_->Hash(), kGroup, world, 0, &side)) << c.what;
    ASSERT_EQ(side.created.size(), 1u) << c.what;
    const ObjectCreateParams& made = side.created[0];
    EXPECT_NEAR(made.position.x, c.position.x, 1e-5f) << c.what;
    EXPECT_NEAR(made.position.y, c.position.y, 1e-5f) << c.what;
    EXPECT_NEAR(made.position.z, c.position.z, 1e-5f) << c.what;
    // The components are compared one by one, so a quaternion with all signs flipped would fail
    // although it describes the same rotation.
    EXPECT_NEAR(made.rotation.x, c.rotation.x, 1e-5f) << c.what;
    EXPECT_NEAR(made.rotation.y, c.rotation.y, 1e-5f) << c.what;
    EXPECT_NEAR(made.rotation.z, c.rotation.z, 1e-5f) << c.what;
    EXPECT_NEAR(made.rotation.w, c.rotation.w, 1e-5f) << c.what;
    EXPECT_EQ(made.scale, 1.0f) << c.what << ": a world placement has no scale";
    // The loop ends because FreeObject takes the object out of the world. The instance goes first,
    // since its class and address are read from the object.
    while (CEngineObject* object = world->FirstObject()) {
      object->objectClass->DestroyInstance(object->gameInstance);
      manager.FreeObject(object);
    }
    // The world goes before the resource it is bound to, and both go before the next case loads a
    // resource of the same name.
    delete world;
    resource_.reset();
  }
}

// The property record comes through bounds-checked lookups: an index past the records gives none.
TEST_F(ObjListSpawnTest, PropertyRecordOfEachEntryIsBoundsChecked) {
  // With three records 0 and 2 are valid, 3 is the first index past the end, and the last two lie
  // far beyond it.
  const uint32_t indices[] = {0, 2, 3, 0xFFFF, kNoRecord};
  std::vector<tools::ObjListWriterEntry> entries;
  for (uint32_t i = 0; i < 5; ++i)
    entries.push_back(
        Entry("Crate", ("E" + std::to_string(i)).c_str(), indices[i], {}, {}, uint16_t(40 + i)));
  CWorld* world = Load(entries, 3);
  ASSERT_TRUE(GetObjListMgr().SpawnList(resource_->Hash(), kGroup, world, 0, &side));
  ASSERT_EQ(side.created.size(), 5u);
  const CDatabaseCategory* category = Category();
  for (uint32_t i = 0; i < 5; ++i) {
    const ObjectCreateParams& made = side.created[i];
    // The key is the address of the record inside the loaded category, so equality means the same
    // record and not merely equal contents.
    EXPECT_EQ(made.resourceKey, indices[i] < 3 ? Array24::At(category, indices[i]) : nullptr) << i;
    EXPECT_EQ(made.resourceStringOffset, 40 + i);
    EXPECT_STREQ(made.name, ("E" + std::to_string(i)).c_str());
    EXPECT_EQ(made.world, world);
    // The world maps a key back to its index; the null key of an out of range entry gives
    // kNoKeyIndex.
    EXPECT_EQ(world->FindResourceKeyIndex(made.resourceKey), indices[i] < 3 ? indices[i] : kNoKeyIndex);

    // The lookup by name has to resolve the same key as the list spawn, for valid and invalid
    // indices alike.
    ObjectCreateParams named;
    ASSERT_TRUE(GetObjListMgr().SpawnNamed(resource_->Hash(), kGroup, RigidTransform(), made.name, "", &side,
                                           &named));
    EXPECT_EQ(named.resourceKey, made.resourceKey) << i;
  }
}

TEST_F(ObjListSpawnTest, SpawnNamedFillsTheRecordOfTheMatchingEntry) {
  // The returned world is not needed, but it stays with the manager and is freed by the fixture.
  Load({Entry("Crate", "Lamp", 1, Vec3{1, 0, 0}, {}, 9), Entry("Marker", "Post", 2)});
  const uint32_t key = resource_->Hash();
  ObjectCreateParams params;
  ASSERT_TRUE(GetObjListMgr().SpawnNamed(key, kGroup, RigidTransform(Vec3{0, 5, 0}, Quaternion{}), "LAMP", "",
                                         &side, &params));
  // The search ignored case, yet the record carries the entry's own spelling and not the one asked
  // for.
  EXPECT_STREQ(params.name, "Lamp");
  EXPECT_EQ(params.resourceKey, Array24::At(Category(), 1));
  EXPECT_EQ(params.resourceStringOffset, 9);
  // The entry contributes x = 1 and the given placement y = 5, which shows the two were composed.
  EXPECT_EQ(params.position.x, 1.0f);
  EXPECT_EQ(params.position.y, 5.0f);
  EXPECT_EQ(params.objectClass, classes.FindByName("Crate"));
  ObjectCreateParams renamed;
  ASSERT_TRUE(GetObjListMgr().SpawnNamed(key, kGroup, RigidTransform(), "Lamp", "Lamp2", &side, &renamed));
  EXPECT_STREQ(renamed.name, "Lamp2");

  ObjectCreateParams unused;
  EXPECT_FALSE(GetObjListMgr().SpawnNamed(key, kGroup, RigidTransform(), "", "", &side, &unused));
  // The list has no group 99, and the next call names an object its group does not hold; either is
  // enough for a false.
  EXPECT_FALSE(GetObjListMgr().SpawnNamed(key, 99, RigidTransform(), "Lamp", "", &side, &unused));
  EXPECT_FALSE(GetObjListMgr().SpawnNamed(key, kGroup, RigidTransform(), "Torch", "", &side, &unused));
}

// From a file on disk: the loader thread reads it, queue 0 finalises it, the manager's Update
// publishes it, and the world of its name binds and spawns its list. Unlocking unloads it once the
// world has let go.
TEST_F(ObjListSpawnTest, FileLoadedThroughTheLoaderThreadSpawnsItsWorld) {
  TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  tools::ObjListWriter list;
  list.AddGroup(kWorldObjectListMain);
  list.AddEntry(Entry("Crate", "FromDisk", 0));
  // The last argument is the value the published resource must report further down.
  const std::vector<uint8_t> bytes = MakeObjRes(MakeObjectDb(1), list.Build(), 3);
  // The file is written in lower case and requested with a capital, so finding it must not depend
  // on case.
  folder.WriteFile("arena.objres", std::string(bytes.begin(), bytes.end()));
  FileMount* mount = GetFileMgr().Mount(folder.Engine().c_str());
  ASSERT_NE(mount, nullptr);

  const char* kName = "Arena.objres";
  // The world exists before its resource and waits unbound under the name's hash. Kind 1 makes it
  // spawn the main list once it is bound.
  CWorld* world = MakeWorld(ComputeNameHash(kName, 0), 1);
  ResourceHandleRef handle;
  ASSERT_TRUE(GetResourceHandle(kName, handle));
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  handle->LockAndQueue();
  // The wait is bounded: 30000 rounds of at least a millisecond or so, after which the assertion
  // fails instead of the test hanging.
  for (int i = 0; i < 30000 && GetResourceMgr().GetPendingCount() != 0; ++i) SleepMs(1);
  ASSERT_EQ(GetResourceMgr().GetPendingCount(), 0);
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  EXPECT_EQ(world->FirstObject(), nullptr) << "nothing is published before the manager's update";
  GetObjectMgrRegistry().FreeUnused();
  GetObjectMgrRegistry().Update();

  CObjRes* resource = GetObjectMgrRegistry().FindByHash(ComputeNameHash(kName, 0));
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetValue(), 3u);
  EXPECT_EQ(world->GetResource(), resource);
  EXPECT_EQ(ObjectNames(world), (std::vector<std::string>{"FromDisk"}));

  handle->Unlock();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  EXPECT_TRUE(resource->IsReleased());
  // The resource is released but still in use by the world. This pass removes the world's local
  // object and unbinds it, and only then can FreeUnused let the resource go.
  manager.UpdateObjects(nullptr, nullptr, nullptr, false);  // the world lets go of it
  EXPECT_FALSE(world->IsBound());
  GetObjectMgrRegistry().FreeUnused();
  EXPECT_FALSE(GetObjectMgrRegistry().HasReleased());
  EXPECT_EQ(GetObjListMgr().FindList(ComputeNameHash(kName, 0)), nullptr);

  // Teardown runs from user to provider: the handle, then the resource manager with its loader,
  // then the mount the files were read from.
  handle.Reset();
  GetResourceMgr().Shutdown();
  GetFileMgr().Unmount(mount);
}

}  // namespace
}  // namespace qv::test
