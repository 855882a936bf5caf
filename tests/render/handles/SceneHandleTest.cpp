// Scene-object handles over the process ring in single-thread mode: what each setter becomes on the
// embedded scene object, the posts that are skipped, the custom-draw collection's clears, and
// what the factories do besides building.
#include <memory>

#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/handles/SceneMeshHandle.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/params/ParameterOverrideList.h"
#include "engine/render/proxy/RenderProxy.h"
#include "tests/render/handles/HandleTestSupport.h"

namespace qv::test {
namespace {

// Drives handles in single-thread mode, where a posted command has run by the time the call
// returns, so a getter on the embedded scene object can be read straight after a setter. Handles
// come from the scene factories, go through their setters, and are then compared with what
// GetMeshScene() or GetLight() shows. Where a post should be skipped, the ring's count of executed
// commands is compared instead. The tests share the process's object ring and custom-draw list, so
// each handle has to be released before its test ends.
class SceneHandle : public HandleTest {
 protected:
  // Builds a mesh from a default description in which just the callback is filled in. The factory
  // hands the handle back through its second argument with one reference, which the caller has to
  // release. An owner passed here must outlive the mesh, which calls back into it.
  CSceneMeshHandle* MakeMesh(ISceneMeshCallback* owner = nullptr) {
    SceneMeshHandleDescription description;
    description.callback = owner;
    CSceneMeshHandle* handle = nullptr;
    CreateSceneMeshHandle(description, handle);
    return handle;
  }
};

TEST_F(SceneHandle, SettersReachTheEmbeddedObject) {
  CSceneMeshHandle* mesh = MakeMesh();
  ASSERT_EQ(mesh->GetRefCount(), 1) << "the holder's reference";
  EXPECT_EQ(mesh->GetKind(), kSceneHandleKindRenderable);
  EXPECT_EQ(mesh->GetType(), kRenderableTypeMesh);
  const CSceneMesh& scene = mesh->GetMeshScene();

  // The two narrower setters run after the full transform and replace parts of it: position 1, 2,
  // 3 becomes 4, 5, 6 and scale 2 becomes 3. The sphere check further down builds on these values.
  mesh->SetTransform(ScaledTransform(Vec3{1, 2, 3}, Quaternion{0, 0, 0, 1}, 2.0f));
  mesh->SetPosition({4, 5, 6});
  mesh->SetScale(3.0f);
  EXPECT_EQ(scene.GetTransform().position, (Vec3{4, 5, 6}));
  EXPECT_EQ(scene.GetTransform().scale, 3.0f);

  mesh->SetTagWord(0x80112233u);
  EXPECT_EQ(scene.GetColour(), 0x80112233u);
  // Together these two calls replace all four bytes of 0x80112233, so nothing of the earlier word
  // may be left in the expected 0x44AABBCC.
  mesh->SetColor(0xAA, 0xBB, 0xCC);  // red, green, blue
  mesh->SetAlpha(0x44);
  EXPECT_EQ(scene.GetColour(), 0x44AABBCCu) << "bytes blue, green, red, alpha from low to high";

  // The arguments carry more bits than the scene object keeps: 0xFE comes back as 2, its low two
  // bits, and 0x0D as 5, its low three bits.
  mesh->SetPlaced(2);
  mesh->SetDrawFlag(0);
  mesh->SetFlagField7(0xFE);
  mesh->SetDepthBiasPreset(0x0D);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectPlaced, kSceneObjectPlaced) << "any non-zero byte places";
  EXPECT_EQ(scene.GetFlags() & kSceneObjectLit, 0);
  EXPECT_EQ(scene.GetShadowLevel(), 2u);
  EXPECT_EQ(scene.GetDepthBiasPreset(), 5u);

  // Entry 0 of the distance range holds the second fade distance squared, 20 * 20 = 400. The draw
  // distance in entry 2 is kept as given, and clearing it stores kSceneUnlimited instead of zero.
  mesh->SetFadeRange(10.0f, 20.0f);
  EXPECT_EQ(scene.GetDistanceRange()[0], 400.0f);
  mesh->SetFadeFlag(0);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectFadeBand, 0);
  mesh->SetDrawDistance(5.0f);
  EXPECT_EQ(scene.GetDistanceRange()[2], 5.0f);
  mesh->ClearDrawDistance();
  EXPECT_EQ(scene.GetDistanceRange()[2], kSceneUnlimited);

  // 0x103 is wider than a byte. Its low byte is 3, and none of the getters below gives 0x103 back.
  mesh->SetSettingByte1(0x103);
  mesh->SetSettingByte2(9);
  mesh->SetSettingByte(3);
  EXPECT_EQ(scene.GetDrawList(), 3);
  EXPECT_EQ(scene.GetObjectId(), 9);
  EXPECT_EQ(scene.GetTransformSpace(), 3);

  // Needs the placing, position and scale set above. The local centre's y of 1 is scaled by 3 and
  // moved by 5, which gives 8 in entry 1 of the bounds.
  mesh->SetLocalSphere({0, 1, 0}, 2.0f);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectSphereBounds, kSceneObjectSphereBounds);
  EXPECT_EQ(scene.GetBounds()[1], 5.0f + 3.0f) << "placed: the centre moved with the position and scale";

  // GetRef returns the same handle with one more reference, so extra needs a release of its own
  // beside the one mesh stands for.
  CSceneObjectHandle* extra = mesh->GetRef();
  EXPECT_EQ(extra, mesh);
  EXPECT_EQ(mesh->GetRefCount(), 2);
  extra->Release();
  // Assigning null drops the reference that mesh held. It is the last one, so the handle goes and
  // takes its embedded object out of the object ring. The cast gives the null the handle's type.
  RefPtrAssignScene(mesh, static_cast<CSceneMeshHandle*>(nullptr));
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 0u) << "the last release deleted the object";
}

TEST_F(SceneHandle, LightSettersReachTheLightNotTheObjectsColour) {
  SceneDirectionalLightDescription description;
  description.colour = 0xFF010203u;
  CSceneDirectionalLightHandle* light = nullptr;
  CreateSceneDirectionalLightHandle(description, light);
  // The downcast relies on the factory having built a directional light; GetType() below confirms
  // the kind.
  const auto& scene = static_cast<const CSceneDirectionalLight&>(light->GetLight());
  EXPECT_EQ(light->GetKind(), kSceneHandleKindLight);
  EXPECT_EQ(light->GetType(), kSceneLightDirectional);

  // On a mesh SetColor changed the colour word. On a light it fills a separate colour, and the
  // word keeps the 0xFF010203 of the description.
  light->SetColor(7, 8, 9);
  EXPECT_EQ(scene.GetUnreadColour()[0], 7);
  EXPECT_EQ(scene.GetColour(), 0xFF010203u) << "the light's colour word is SetTagWord's";
  light->SetSecondColor(1, 2, 3);
  EXPECT_EQ(scene.GetSpecularColour()[2], 3);
  // Both pairs are given near value first: the far getters return the second arguments, 20 and 40.
  light->SetFloatPair(10.0f, 20.0f);
  light->SetShadowFadePair(30.0f, 40.0f);
  EXPECT_EQ(scene.GetIntensityFadeFar(), 20.0f);
  EXPECT_EQ(scene.GetShadowFadeFar(), 40.0f);
  // The single-byte setters run after the one that takes three bytes, so their values stand. The
  // expected 3 is the third argument here, while 4 and 5 come from the two calls that follow.
  light->SetSettingBytes(1, 2, 3);
  light->SetSettingByte1(4);
  light->SetSettingByte3(5);
  light->SetFloat(0.5f);
  // The value is limited to 1 from above: 3.0 reads back as 1.0.
  light->SetUnitValue(3.0f);
  light->SetRange(50.0f);
  light->SetVector({0, 0, 1});
  light->SetBoxSize({1, 2, 3});
  EXPECT_EQ(scene.GetObjectShadowLevel(), 3);
  EXPECT_EQ(scene.GetSortKey(), 4);
  EXPECT_EQ(scene.GetShadowReceiver(), 5);
  EXPECT_EQ(scene.GetIntensity(), 0.5f);
  EXPECT_EQ(scene.GetUnitValue(), 1.0f);
  EXPECT_EQ(scene.GetRange(), 50.0f);
  EXPECT_EQ(scene.GetVector(), (Vec3{0, 0, 1}));
  EXPECT_EQ(scene.GetBoxSize(), (Vec3{1, 2, 3}));
  light->SetTexture0("textures\\missing.tex");  // a name no texture answers to: cleared, no crash
  light->Release();
}

TEST_F(SceneHandle, SkippedPostsPostNothing) {
  RecordingMeshOwner owner(kSceneMeshNotifyValueChange);
  CSceneMeshHandle* mesh = MakeMesh(&owner);
  // In single-thread mode a post is executed at once, so the growth of this counter is the number
  // of commands posted. A skipped call leaves the scene object looking the same as a needless one
  // would, and the counter tells them apart.
  const uint64_t before = Executed();
  mesh->ClearOwnerValue(0);
  mesh->ClearOwnerValue(1);
  mesh->ClearOwnerValue(7);
  mesh->AddParameterOverride(5, nullptr);
  mesh->RemoveParameterOverride(5, nullptr);
  EXPECT_EQ(Executed(), before) << "no value was set and no block given";

  // The set posts one command. Clearing value 0 posts none because it was not set, the first clear
  // of value 1 posts the second command, and the repeated clear finds nothing left to do.
  mesh->SetOwnerValue(1, 6);
  mesh->ClearOwnerValue(0);
  mesh->ClearOwnerValue(1);
  mesh->ClearOwnerValue(1);
  EXPECT_EQ(Executed(), before + 2) << "the set and one clear of value 1";
  EXPECT_EQ(owner.events, (std::vector<std::string>{"1: 0 -> 6", "1: 6 -> 0"}));

  // The override list exists only while it has an entry: the first addition creates it and
  // removing that entry brings the pointer back to null. The test keeps its own reference to the
  // proxy throughout and drops it afterwards.
  CRenderProxy* proxy = new CRenderProxy();
  mesh->AddParameterOverride(5, proxy);
  EXPECT_NE(mesh->GetMeshScene().GetMaterialOverrides(), nullptr);
  mesh->RemoveParameterOverride(5, proxy);
  EXPECT_EQ(mesh->GetMeshScene().GetMaterialOverrides(), nullptr);
  proxy->Release();
  mesh->Release();
}

TEST_F(SceneHandle, MeshDataChangesHandsWithTheCommand) {
  CSceneMeshHandle* mesh = MakeMesh();
  // Create returns the instance with one reference, and SetMeshData passes that reference on
  // without adding another. The test must therefore not release binding itself; the mesh's release
  // frees it, and a leaked reference would show in the live count.
  CMaterialInstance* binding = CMaterialInstance::Create(nullptr);
  mesh->SetMeshData(binding);  // the caller's reference goes with it
  EXPECT_EQ(mesh->GetMeshScene().GetDrawBinding(), binding);
  EXPECT_EQ(binding->GetRefCount(), 1) << "the mesh's reference only";
  mesh->Release();
  EXPECT_EQ(CMaterialInstance::CountLive(), 0u);
}

TEST_F(SceneHandle, OcclusionResultIsOneUntilAMeasurementExists) {
  CSceneMeshHandle* mesh = MakeMesh();
  EXPECT_EQ(mesh->GetOcclusionResult(), 1.0f);
  // This update comes before CreateOcclusionQuery, so the call has to cope with a mesh that has no
  // query yet. Once the query exists, the handle reports whatever the scene object holds.
  mesh->UpdateOcclusionQuery();
  mesh->CreateOcclusionQuery();
  mesh->UpdateOcclusionQuery();
  ASSERT_NE(mesh->GetMeshScene().GetOcclusionQuerySlot(), nullptr);
  EXPECT_EQ(mesh->GetOcclusionResult(), mesh->GetMeshScene().GetOcclusionResult());
  mesh->Release();
}

// The collection pass of a view over the process list: a mesh whose last draw lies outside the 5
// frames before the current one has its owner values cleared per its flags, once each, and only
// those that were set.
TEST_F(SceneHandle, CollectionClearsOwnerValuesOfMeshesNotDrawnRecently) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint32_t framesAgo;  // last draw = current game frame - this
    bool setValues;      // both owner values set before the collection
    std::vector<std::string> clears;
  };
  // Flag 0x10 selects value 0 for clearing and 0x20 selects value 1; 0x30 is both. Ages 1 and 5
  // fall inside the window of recent frames and 6 falls outside. Age 0 is outside too, since the
  // window ends at the frame before the current one.
  const Case cases[] = {
      {"drawn last frame", 0x30, 1, true, {}},
      {"drawn 5 frames ago", 0x30, 5, true, {}},
      {"drawn 6 frames ago", 0x30, 6, true, {"0: 1 -> 0", "1: 2 -> 0"}},
      {"stamped this frame", 0x30, 0, true, {"0: 1 -> 0", "1: 2 -> 0"}},
      {"flag 0x10 only", 0x10, 6, true, {"0: 1 -> 0"}},
      {"flag 0x20 only", 0x20, 6, true, {"1: 2 -> 0"}},
      {"no flag", 0x00, 6, true, {}},
      {"nothing set", 0x30, 6, false, {}},
  };
  CCustomDrawMemory& memory = GetCustomDrawMemory();
  ASSERT_TRUE(memory.Allocate(256));
  // Eight flips, more than the largest age of 6, run before the cases, as the subtraction that
  // makes the stamp has no guard against going below zero.
  for (int i = 0; i < 8; ++i) memory.Flip();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The notify flag is joined to the flags of every case so that the owner hears of value
    // changes; the recorded events are all this test looks at.
    RecordingMeshOwner owner(static_cast<uint8_t>(c.flags | kSceneMeshNotifyValueChange));
    CSceneMeshHandle* mesh = MakeMesh(&owner);
    if (c.setValues) {
      mesh->SetOwnerValue(0, 1);
      mesh->SetOwnerValue(1, 2);
    }
    // Drops the events of the two sets above, "0: 0 -> 1" and "1: 0 -> 2", so that what remains
    // comes from the collection.
    owner.events.clear();
    // Writes the frame stamp directly instead of drawing the mesh, which lets a case choose any
    // age.
    mesh->GetCustomDrawObject().lastDrawFrame.store(memory.GetGameFrame() - c.framesAgo);
    CollectCustomDrawData(RigidTransform());
    EXPECT_EQ(owner.events, c.clears);
    owner.events.clear();
    // The stamp has not changed, so the mesh is as stale as in the first pass. What stops a second
    // clear is that the values are no longer set.
    CollectCustomDrawData(RigidTransform());
    EXPECT_TRUE(owner.events.empty()) << "a cleared value is not cleared again";
    mesh->Release();
  }
  memory.Free();
}

TEST_F(SceneHandle, FactoriesLinkMeshesAtTheFrontAndPlaceThem) {
  SceneMeshHandleDescription description;
  description.placed = true;
  description.transform.position = {3, 4, 5};
  description.boundsKind = SceneMeshBoundsKind::kSphere;
  description.localSphere = Sphere{Vec3{0, 0, 0}, 1.0f};
  // The draw object keeps this address, not a copy of the number, so the variable has to outlive
  // both meshes.
  int userData = 0;
  description.customDrawUserData = &userData;
  CSceneMeshHandle* first = nullptr;
  CSceneMeshHandle* second = nullptr;
  const uint64_t before = Executed();
  CreateSceneMeshHandle(description, first);
  EXPECT_EQ(Executed(), before + 2) << "the ring link, then the position";
  CreateSceneMeshHandle(description, second);

  CCustomDrawMemory& memory = GetCustomDrawMemory();
  EXPECT_EQ(memory.GetFirst(), &second->GetCustomDrawObject()) << "the newest first";
  EXPECT_EQ(memory.GetFirst()->next, &first->GetCustomDrawObject());
  EXPECT_EQ(first->GetCustomDrawObject().userData, &userData);
  const CSceneMesh& scene = first->GetMeshScene();
  EXPECT_EQ(scene.GetFlags() & kSceneObjectSphereBounds, kSceneObjectSphereBounds)
      << "the posted position relinked the placed mesh into the world";
  // The local sphere sits at the origin, so the world centre equals the position 3, 4, 5.
  EXPECT_EQ((Vec3{scene.GetBounds()[0], scene.GetBounds()[1], scene.GetBounds()[2]}), (Vec3{3, 4, 5}));

  // With the extra reference first stands at 2, one of them held through holder. The assignment
  // brings first to 1 and second to 2, and holder then points at second.
  CSceneMeshHandle* holder = first;
  first->AddRef();
  RefPtrAssignScene(holder, second);  // releases first's extra reference, adds one to second
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(second->GetRefCount(), 2);
  RefPtrAssignScene(holder, second);
  EXPECT_EQ(second->GetRefCount(), 2) << "the same handle: nothing";
  // holder and second are now the same handle, so these two calls take its count from 2 to 0. It
  // leaves the front of the list, and first heads it again.
  holder->Release();
  second->Release();
  EXPECT_EQ(memory.GetFirst(), &first->GetCustomDrawObject()) << "the final release left the list";
  first->Release();
  EXPECT_EQ(memory.GetFirst(), nullptr);
}

TEST_F(SceneHandle, EveryLightFactoryMakesItsKind) {
  CScenePointLightHandle* point = nullptr;
  CSceneSpotProjectorHandle* spot = nullptr;
  CSceneCubeProjectorHandle* cube = nullptr;
  CSceneStaticLightVolumeHandle* volume = nullptr;
  CreateScenePointLightHandle({}, point);
  CreateSceneSpotProjectorHandle({}, spot);
  CreateSceneCubeProjectorHandle({}, cube);
  CreateSceneStaticLightVolumeHandle({}, volume);
  EXPECT_EQ(point->GetType(), kSceneLightPoint);
  EXPECT_EQ(spot->GetType(), kSceneLightSpotProjector);
  EXPECT_EQ(cube->GetType(), kSceneLightCubeProjector);
  EXPECT_EQ(volume->GetType(), kSceneLightStaticVolume);
  spot->SetProjectionPair(0.25f, 0.5f);
  spot->SetProjectionFloat(2.0f);
  spot->SetShadowFadePair(1.0f, 3.0f);
  volume->SetHalfSize({1, 2, 3});
  // The casts to the concrete light types are valid because the type checks above have passed. The
  // second value of the projection pair lands in entry 1 of the cone angles.
  const auto& spotScene = static_cast<const CSceneSpotProjector&>(spot->GetLight());
  EXPECT_EQ(spotScene.GetConeAngles()[1], 0.5f);
  EXPECT_EQ(spotScene.GetNearDistance(), 2.0f);
  EXPECT_EQ(spotScene.GetShadowFadeFar(), 3.0f);
  EXPECT_EQ(static_cast<const CSceneStaticLightVolume&>(volume->GetLight()).GetHalfSize(), (Vec3{1, 2, 3}));
  // Each of the four lights has one entry in the object ring, and the single release of each must
  // take its entry out.
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 4u);
  point->Release();
  spot->Release();
  cube->Release();
  volume->Release();
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 0u);
}

}  // namespace
}  // namespace qv::test
