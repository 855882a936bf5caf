// A world model's render object over a private command ring in single-thread mode: each posted
// command reaches the scene object the creation command made, and the last release frees both.
#include <gtest/gtest.h>

#include "engine/render/object/RenderObjectHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneWorldModel.h"

namespace qv::test {
namespace {

TEST(WorldModelRenderObject, CommandsReachTheSceneObjectMadeFromTheDescription) {
  CRenderCommandQueue ring(4096);
  ring.ClaimProducer();
  SceneObjectDesc desc;
  desc.transform.position = {1, 2, 3};
  desc.colour[2] = 0x40;  // red
  CWorldModelRenderObject* handle = CWorldModelRenderObject::Create(ring, desc);
  const CSceneWorldModel* scene = handle->GetScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetRenderableType(), kRenderableWorldModel);
  EXPECT_EQ(scene->GetDesc().kind, kSceneObjectKindWorldModel);
  EXPECT_EQ(scene->GetDesc().value, -1.0f);
  EXPECT_EQ(scene->GetTransform().position, (Vec3{1, 2, 3}));
  EXPECT_EQ(scene->GetColor(), 0xFF40FFFFu);

  const_cast<CSceneWorldModel*>(scene)->ClearBoundsUpdate();
  handle->SetPlacement(RigidTransform(Vec3{7, 8, 9}, Quaternion{0, 1, 0, 0}));
  handle->SetVisible(true);
  handle->SetSecondSwitch(true);
  handle->SetSecondSwitch(false);
  handle->SetColor(0x11223344);
  handle->SetRenderMode(3);
  handle->SetRenderVariant(0x1234);
  EXPECT_EQ(scene->GetTransform().position, (Vec3{7, 8, 9}));
  EXPECT_EQ(scene->GetTransform().rotation.y, 1.0f);
  EXPECT_EQ(scene->GetTransform().scale, 1.0f);
  EXPECT_TRUE(scene->NeedsBoundsUpdate()) << "a placement change marks the bounds";
  EXPECT_TRUE(scene->HasFlag(kSceneFlagVisible));
  EXPECT_FALSE(scene->HasFlag(kSceneFlagSecondSwitch));
  EXPECT_EQ(scene->GetColor(), 0x11223344u);
  EXPECT_EQ(scene->GetRenderMode(), 3);
  EXPECT_EQ(scene->GetRenderVariant(), 0x1234);

  // A second reference keeps both alive; the last release posts their destruction (the sanitizer
  // build reports either one left behind or freed twice).
  handle->AddRef();
  handle->Release();
  EXPECT_EQ(handle->GetScene(), scene);
  handle->Release();
  EXPECT_TRUE(ring.IsDrained());
}

}  // namespace
}  // namespace qv::test
