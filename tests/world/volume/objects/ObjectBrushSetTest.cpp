// Brush sets that follow an engine object read its class and placement through the side's
// registered engine interface ("IEngineClient.Default" or "IEngineServer.Default").
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "engine/core/string/NameHash.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/volume/VolumeTables.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

struct Instance : GameInstanceBase {
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}
};

TEST(ObjectBrushSet, TheSetTakesTheClassKeyAndFollowsTheObject) {
  GameObjectClassDescriptor descriptor;
  descriptor.name = "Mover";
  descriptor.construct = [](IGameInstance* instance) { new (instance) Instance(); };
  descriptor.instanceSize = sizeof(Instance);
  GameObjectClass objectClass;
  ASSERT_TRUE(objectClass.Build(&descriptor));

  for (uint32_t clientSide : {1u, 0u}) {
    CZTVolumeBrushMgr mgr(clientSide);
    mgr.RegisterVolumeType("Trigger");
    const uint32_t trigger = ComputeNameHash("Trigger", 0);
    // A run-time volume listed under the class's key, as a database's set entry would be.
    const uint32_t shape = ShapeTable::Get().AddBox({-1, -1, -1}, {1, 1, 1});
    Volume volume;
    volume.id = mgr.CreateVolume(At({}), trigger, shape);
    const SetIndexEntry entry{objectClass.GetNameHash(), 9, 1, &volume};
    mgr.AddSetIndexEntries(&entry, 1);

    CEngineObject object;
    object.objectClass = &objectClass;
    object.SetPosition({300, 0, 0});
    BrushSet* set = nullptr;
    mgr.CreateObjectBrushSet(&set, 9, &object);
    ASSERT_EQ(set->GetBrushes().size(), 1u) << clientSide;
    EXPECT_EQ(set->GetKey(), objectClass.GetNameHash());
    EXPECT_EQ(set->GetBrushes()[0]->GetValue(), reinterpret_cast<uintptr_t>(&object));
    EXPECT_EQ(QueryOnce(mgr, trigger, VolumeQueryShape::MakePoint({300.5f, 0, 0})).size(), 1u);

    object.SetPosition({-700, 0, 0});
    mgr.UpdateBrushSetFromObject(set);
    EXPECT_TRUE(QueryOnce(mgr, trigger, VolumeQueryShape::MakePoint({300.5f, 0, 0})).empty());
    EXPECT_EQ(QueryOnce(mgr, trigger, VolumeQueryShape::MakePoint({-699.5f, 0, 0})).size(), 1u);
    set->Release();

    // Without an object: key 0, identity.
    mgr.CreateObjectBrushSet(&set, 9, nullptr);
    EXPECT_EQ(set->GetKey(), 0u);
    EXPECT_TRUE(set->GetBrushes().empty());
    set->Release();
    mgr.Clear();
  }
  objectClass.Destroy();
}

// The game may keep a following set after its object has been removed: the set must not read the
// freed object, and stays where it was last put.
TEST(ObjectBrushSet, ASetOutlivingItsObjectStaysWhereItWas) {
  CZTVolumeBrushMgr mgr(1);
  mgr.RegisterVolumeType("Trigger");
  const uint32_t trigger = ComputeNameHash("Trigger", 0);
  const uint32_t shape = ShapeTable::Get().AddBox({-1, -1, -1}, {1, 1, 1});
  Volume volume;
  volume.id = mgr.CreateVolume(At({}), trigger, shape);
  const SetIndexEntry entry{0, 9, 1, &volume};  // an object without a class lists under key 0
  mgr.AddSetIndexEntries(&entry, 1);

  auto object = std::make_unique<CEngineObject>();
  object->SetPosition({300, 0, 0});
  BrushSet* set = nullptr;
  mgr.CreateObjectBrushSet(&set, 9, object.get());
  ASSERT_EQ(set->GetBrushes().size(), 1u);
  EXPECT_EQ(set->GetFollowedObject(), object.get());
  object.reset();

  EXPECT_EQ(set->GetFollowedObject(), nullptr);
  mgr.UpdateBrushSetFromObject(set);
  ASSERT_EQ(set->GetBrushes().size(), 1u);
  EXPECT_EQ(QueryOnce(mgr, trigger, VolumeQueryShape::MakePoint({300.5f, 0, 0})).size(), 1u);
  set->Release();
  mgr.Clear();
}

}  // namespace
}  // namespace qv::test
