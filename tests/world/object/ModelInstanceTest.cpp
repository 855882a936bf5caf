#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/model/instance/ModelInstance.h"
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
    test::RecordingRenderObject render;
    CModelInstance instance;
    instance.Init(&side, ObjectCreateParams{});
    instance.renderObject = &render;
    apply(instance);  // through the base class, as the engine calls it
    EXPECT_EQ(render.colourCalls, 1);
    EXPECT_EQ(render.colour, instance.GetColor32());
    EXPECT_NE(render.colour, 0xFFFFFFFFu);
    instance.renderObject = nullptr;
  }
}

TEST(ModelInstanceTest, FlagsHandOnVisibilityAndKeepTheBaseReports) {
  test::RecordingSide side(false);
  test::RecordingRenderObject render;
  CModelInstance instance;
  instance.Init(&side, ObjectCreateParams{});
  instance.renderObject = &render;
  instance.SetFlags(kEngineFlagVisible | kEngineFlagRenderMode);
  EXPECT_TRUE(render.visible);
  EXPECT_EQ(side.Masks(), std::vector<uint32_t>{kChangeFlags});
  EXPECT_EQ(side.renderVariantCalls, 1);
  instance.SetFlags(kEngineFlagRenderMode);
  EXPECT_FALSE(render.visible);
  EXPECT_EQ(render.visibleCalls, 2);
  instance.renderObject = nullptr;
}

TEST(ModelInstanceTest, PlacementSettersHandOnTheModelOrigin) {
  test::RecordingSide side(false);
  test::RecordingRenderObject render;
  CModelInstance instance;
  instance.Init(&side, ObjectCreateParams{});
  instance.renderObject = &render;
  const Quaternion turned{0, 1, 0, 0};

  instance.SetPosition({1, 2, 3});
  EXPECT_EQ(render.placement.position, (Vec3{1, 2, 3}));
  instance.SetRotation(turned);
  EXPECT_EQ(render.placement.rotation.y, 1.0f);
  instance.SetRotationSilent(Quaternion{});
  EXPECT_EQ(render.placement.rotation.w, 1.0f);
  instance.SetScale(2.0f);
  instance.SetRigidTransform(RigidTransform({4, 5, 6}, turned));
  EXPECT_EQ(render.placement.position, (Vec3{4, 5, 6}));
  EXPECT_EQ(render.placement.rotation.y, 1.0f);
  EXPECT_EQ(render.placements, 5);
  EXPECT_EQ(side.Masks(), (std::vector<uint32_t>{kChangePosition, kChangeRotation, kChangeScale,
                                                 kChangePosition | kChangeRotation}));
  instance.renderObject = nullptr;
}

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

TEST(ModelInstanceTest, TheRenderObjectIsReleasedOnceWithTheInstance) {
  test::RecordingRenderObject render;
  {
    CModelInstance instance;
    instance.renderObject = &render;
  }
  EXPECT_EQ(render.releases, 1);
}

TEST(ModelInstanceTest, WithoutAModelEveryNodeIsOutOfRange) {
  CModelInstance instance;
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
  instance.PreUpdate(16, nullptr);
  instance.Update(16);
}

}  // namespace
}  // namespace qv
