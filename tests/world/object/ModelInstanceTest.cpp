/*
 * Checks that CModelInstance keeps the storing and reporting of its base class and also passes
 * each change on to its render object. Most tests bind a recording owner with Init, fill
 * instance.renderObject with CreateModelRenderObject, call a setter and read the outcome from the
 * scene object through Scene. The remaining ones cover an instance without a render object, the
 * ownership of that object, and node queries when no model is set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/model/instance/ModelInstance.h"
#include "engine/model/render/ModelRenderObject.h"
#include "engine/render/world/PoseBuffer.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/world/object/ObjectTestFakes.h"

namespace qv {
namespace {

TEST(ModelInstanceTest, KindsAreFixedByTheClass) {
  CModelInstance instance;
  CWorldModel worldModel;
  EXPECT_EQ(instance.GetKind(), kObjectKindModelInstance);
  EXPECT_EQ(worldModel.GetKind(), kObjectKindWorldModel);
}

// The scene object of the instance's render object; the process ring runs each posted command at
// once here (single-thread mode), so it shows what the render thread would see.
const CSceneModelInstance& Scene(const CModelInstance& instance) {
  // Needs a render object to be present: the pointer is followed without a check.
  return instance.GetModelRenderObject()->GetModelScene();
}

TEST(ModelInstanceTest, EveryColourSetterHandsTheWholeWordToTheRenderObject) {
  const std::pair<std::string, std::function<void(CEngineObject&)>> setters[] = {
      {"RGBA", [](CEngineObject& o) { o.SetColorRGBA(1, 2, 3, 4); }},
      {"RGB", [](CEngineObject& o) { o.SetColorRGB(1, 2, 3); }},
      {"32", [](CEngineObject& o) { o.SetColor32(0x10203040u); }},
      {"R", [](CEngineObject& o) { o.SetColorR(9); }},
      {"G", [](CEngineObject& o) { o.SetColorG(9); }},
      {"B", [](CEngineObject& o) { o.SetColorB(9); }},
      {"A", [](CEngineObject& o) { o.SetColorA(9); }},
  };
  for (const auto& [name, apply] : setters) {
    SCOPED_TRACE(name);
    test::RecordingSide side(false);
    CModelInstance instance;
    instance.Init(&side, ObjectCreateParams{});
    CreateModelRenderObject(SceneModelInstanceDescription{}, instance.renderObject);
    apply(instance);  // through the base class, as the engine calls it
    // The whole word must arrive even when one channel was set: SetColorR(9) on the white default
    // gives 0xFF09FFFF on both sides.
    EXPECT_EQ(Scene(instance).GetColour(), instance.GetColor32());
    // Guards the check above, which would also pass if the setter had done nothing and both sides
    // had stayed white.
    EXPECT_NE(Scene(instance).GetColour(), 0xFFFFFFFFu);
  }
}

TEST(ModelInstanceTest, FlagsHandOnPlacedDrawFlagAndModeAndKeepTheBaseReports) {
  test::RecordingSide side(false);
  CModelInstance instance;
  instance.Init(&side, ObjectCreateParams{});
  CreateModelRenderObject(SceneModelInstanceDescription{}, instance.renderObject);
  instance.SetFlags(kEngineFlagVisible | kEngineFlagRenderMode);
  EXPECT_NE(Scene(instance).GetFlags() & kSceneObjectPlaced, 0);
  // This flag works inverted: the scene bit is set while the engine flag is clear, and goes away
  // in the second call, which sets it.
  EXPECT_NE(Scene(instance).GetFlags() & kSceneObjectLit, 0) << "engine flag 0x4 clear";
  // The render mode flag alone selects list 3; together with the second mode flag it selects list
  // 2, as checked at the end.
  EXPECT_EQ(Scene(instance).GetDrawList(), 3);
  // Read before the second SetFlags, which would add to the recorded reports.
  EXPECT_EQ(side.Masks(), std::vector<uint32_t>{kChangeFlags});
  EXPECT_EQ(side.renderVariantCalls, 1);
  instance.SetFlags(kEngineFlagRenderMode | kEngineFlagRenderMode2 | kEngineFlagSecondSwitchInverted);
  EXPECT_EQ(Scene(instance).GetFlags() & kSceneObjectPlaced, 0);
  EXPECT_EQ(Scene(instance).GetFlags() & kSceneObjectLit, 0);
  EXPECT_EQ(Scene(instance).GetDrawList(), 2);
}

TEST(ModelInstanceTest, PlacementSettersHandOnTheirValues) {
  test::RecordingSide side(false);
  CModelInstance instance;
  instance.Init(&side, ObjectCreateParams{});
  CreateModelRenderObject(SceneModelInstanceDescription{}, instance.renderObject);
  const Quaternion turned{0, 1, 0, 0};
  // Reads the scene anew on each call and returns a copy, so each check sees the state left by the
  // setter just before it.
  const auto placed = [&] { return Scene(instance).GetTransform(); };

  instance.SetPosition({1, 2, 3});
  EXPECT_EQ(placed().position, (Vec3{1, 2, 3}));
  instance.SetRotation(turned);
  EXPECT_EQ(placed().rotation.y, 1.0f);
  // Silent applies only to the owner: the scene still receives the rotation, here back to the
  // identity.
  instance.SetRotationSilent(Quaternion{});
  EXPECT_EQ(placed().rotation.w, 1.0f);
  instance.SetScale(2.0f);
  EXPECT_EQ(placed().scale, 2.0f);
  instance.SetRigidTransform(RigidTransform({4, 5, 6}, turned));
  EXPECT_EQ(placed().position, (Vec3{4, 5, 6}));
  EXPECT_EQ(placed().rotation.y, 1.0f);
  // A rigid transform carries no scale, so the 2 set earlier has to survive it.
  EXPECT_EQ(placed().scale, 2.0f);
  // Five setters but four reports: SetRotationSilent leaves no entry, and the rigid transform
  // gives one entry with two bits.
  EXPECT_EQ(side.Masks(), (std::vector<uint32_t>{kChangePosition, kChangeRotation, kChangeScale,
                                                 kChangePosition | kChangeRotation}));
}

// The setters must test for a null render object and still store and report as the base class
// does.
TEST(ModelInstanceTest, WithoutARenderObjectSettersActAsTheBase) {
  test::RecordingSide side(false);
  CModelInstance instance;
  instance.Init(&side, ObjectCreateParams{});
  instance.SetColor32(0x01020304u);
  instance.SetFlags(kEngineFlagVisible);
  instance.SetPosition({1, 1, 1});
  EXPECT_EQ(instance.GetColor32(), 0x01020304u);
  EXPECT_EQ(side.Masks(), (std::vector<uint32_t>{kChangeAppearance, kChangeFlags, kChangePosition}));
}

TEST(ModelInstanceTest, TheRenderObjectGoesWithTheInstance) {
  CPoseBufferHandle* pose = nullptr;
  {
    CModelInstance instance;
    CreateModelRenderObject(SceneModelInstanceDescription{}, instance.renderObject);
    pose = instance.GetModelRenderObject()->GetPoseBuffer();  // outlives the render object
    // One of the two references belongs to the render object, so destroying the instance has to
    // bring the count down to 1.
    EXPECT_EQ(pose->GetRefCount(), 2);
  }
  EXPECT_EQ(pose->GetRefCount(), 1) << "the render object was deleted and gave its reference back";
  // Gives back the last reference, which would otherwise leak.
  pose->Release();
}

TEST(ModelInstanceTest, WithoutAModelEveryNodeIsOutOfRange) {
  CModelInstance instance;
  // Moved off the origin so that a world-space answer taken from the instance's own place would
  // differ from the identity expected below.
  instance.SetPosition({5, 5, 5});
  EXPECT_EQ(instance.GetBoneCount(), 0u);
  EXPECT_EQ(instance.GetSocketCount(), 0u);
  for (bool world : {false, true}) {
    // Out of range: the identity with scale 1, and false.
    ScaledTransform bone({1, 1, 1}, Quaternion{0, 0, 1, 0}, 7.0f);
    EXPECT_FALSE(instance.GetBoneTransform(0, bone, world));
    EXPECT_EQ(bone.position, Vec3{});
    EXPECT_EQ(bone.rotation.w, 1.0f);
    EXPECT_EQ(bone.scale, 1.0f);

    ScaledTransform socket({1, 1, 1}, Quaternion{0, 0, 1, 0}, 7.0f);
    EXPECT_FALSE(instance.GetSocketTransform(3, socket, world));
    EXPECT_EQ(socket.position, Vec3{});
    EXPECT_EQ(socket.rotation.w, 1.0f);
    EXPECT_EQ(socket.scale, 1.0f);
  }
  // Nothing is asserted: the two calls only have to return normally with neither a model nor a
  // render object.
  instance.PreUpdate(16, nullptr);
  instance.Update(16);
}

}  // namespace
}  // namespace qv
