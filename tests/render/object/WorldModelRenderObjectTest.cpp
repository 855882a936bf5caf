// A world model's render object over the process ring in single-thread mode: the scene object is
// built inside the handle from the world model's description, each operation reaches it as the
// executor it maps to, and the last release frees both.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/object/WorldModelRenderObject.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/resource/objres/CollisionElement.h"
#include "tests/render/scene/SceneWorldSupport.h"

namespace qv::test {
namespace {

// These tests fill a SceneObjectDesc, have Create hand back a handle through the holder pointer,
// and read the scene object straight after each call on the handle. No sync stands between a call
// and its check, so they rely on each posted command having run by the time the call returns. The
// section test adds a loaded world and follows the object's links as it is placed, moved and
// unplaced; the last one checks the description alone, with no handle or scene object. A test that
// creates a handle must release it while the fixture's scene context still exists.
class WorldModelRenderObject : public testing::Test {
 protected:
  WorldModelRenderObject() { GetRenderCommandQueue().ClaimProducer(); }
  ~WorldModelRenderObject() override { GetRenderCommandQueue().ReleaseProducer(); }

  // As a member it is built before the constructor claims the producer side and destroyed after
  // the destructor gives that up, so the context outlasts the claim at both ends.
  CScopedSceneContext scene;
};

TEST_F(WorldModelRenderObject, DescriptionBecomesTheSceneObjectsFields) {
  CollisionElement element;
  element.boxCenter = {0, 1, 0};
  element.halfExtents = {2, 1, 3};
  SceneObjectDesc desc;  // defaults: value -1, flags 257, kind 3, enabled
  desc.transform.position = {1, 2, 3};
  desc.colour[0] = 0x10;  // blue
  desc.colour[2] = 0x40;  // red
  desc.element = &element;
  // Set before Create because the creation stamp is taken from it: 7.0 is read back as 7000 below.
  SetSceneObjectTimestamp(7.0);
  CSceneRenderableHandle* holder = nullptr;
  CWorldModelRenderObject::Create(desc, holder);
  auto* handle = static_cast<CWorldModelRenderObject*>(holder);
  // This local hides the fixture's member of the same name, so the context is reached through
  // GetSceneContext() below.
  const CSceneWorldModel& scene = handle->GetScene();
  EXPECT_EQ(scene.GetType(), kSceneRenderableWorldModel);
  EXPECT_EQ(scene.GetTransform().position, (Vec3{1, 2, 3}));
  // Bytes 1 and 3 keep their default 0xFF, so alpha FF, red 40, green FF and blue 10 make
  // 0xFF40FF10.
  EXPECT_EQ(scene.GetColour(), 0xFF40FF10u);
  EXPECT_EQ(scene.GetFlags(), kSceneObjectPlaced | kSceneObjectLit) << "enabled and lit; no bounds yet";
  // The default flags 257 are 0x101: the low byte makes the object lit and the next byte is the
  // draw list, 1.
  EXPECT_EQ(scene.GetDrawList(), 1);
  EXPECT_EQ(scene.GetDistanceRange()[0], 3.4028235e38f) << "value -1: unlimited";
  // This is the description's kind; the description's own value went into the distance range
  // instead.
  EXPECT_EQ(scene.GetValue(), 3u);
  EXPECT_EQ(scene.GetLocalCentre(), (Vec3{0, 1, 0}));
  EXPECT_EQ(scene.GetLocalHalfExtents(), (Vec3{2, 1, 3}));
  EXPECT_EQ(scene.GetPrefab(), nullptr);
  EXPECT_EQ(scene.GetCreationStamp(), 7000u);
  EXPECT_EQ(scene.GetKind(), kSceneObjectKindRenderable);
  EXPECT_EQ(scene.GetObjectId(), 0);
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 1u) << "its first command linked it into the ring";
  handle->Release();
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 0u);
}

TEST_F(WorldModelRenderObject, OperationsReachTheSceneObjectAsItsExecutors) {
  CollisionElement element;
  element.halfExtents = {1, 2, 3};
  SceneObjectDesc desc;
  // Starting unplaced lets the test see the bounds appear only with SetPlaced.
  desc.enabled = 0;
  desc.element = &element;
  CSceneRenderableHandle* holder = nullptr;
  CWorldModelRenderObject::Create(desc, holder);
  auto* handle = static_cast<CWorldModelRenderObject*>(holder);
  const CSceneWorldModel& scene = handle->GetScene();

  // The sine and cosine of 45 degrees, half the angle: the quaternion turns by 90 degrees about y.
  const float h = std::sqrt(0.5f);
  handle->SetRigidTransform(RigidTransform(Vec3{7, 8, 9}, Quaternion{0, h, 0, h}));
  EXPECT_EQ(scene.GetTransform().position, (Vec3{7, 8, 9}));
  EXPECT_EQ(scene.GetTransform().scale, 1.0f);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectBoxBounds, 0) << "not visible: no bounds, no links";

  handle->SetPlaced(1);
  EXPECT_NE(scene.GetFlags() & kSceneObjectPlaced, 0);
  ASSERT_NE(scene.GetFlags() & kSceneObjectBoxBounds, 0) << "visible: placed and bounded";
  // Half extents (1, 2, 3) turned a quarter about y: (3, 2, 1).
  EXPECT_NEAR(scene.GetBounds()[0], 4.0f, 1e-5f);
  // The upper corner is 8 + 2 = 10 in y here and 9 + 1 = 10 in z at index 6; the lower x at index
  // 0 is 7 - 3 = 4. Unturned, z would reach 12.
  EXPECT_NEAR(scene.GetBounds()[5], 10.0f, 1e-5f);
  EXPECT_NEAR(scene.GetBounds()[6], 10.0f, 1e-5f);

  handle->SetDrawFlag(0);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectLit, 0);
  handle->SetDrawFlag(1);
  EXPECT_NE(scene.GetFlags() & kSceneObjectLit, 0);
  handle->SetTagWord(0x11223344);
  EXPECT_EQ(scene.GetColour(), 0x11223344u) << "0xAARRGGBB is the colour word as it stands";
  handle->SetSettingByte1(3);
  EXPECT_EQ(scene.GetDrawList(), 3);
  // 0x1236 ends in binary 10, so its low two bits give 2.
  handle->SetFlagField7(0x1236);
  EXPECT_EQ(scene.GetShadowLevel(), 2u) << "the variant's low two bits";
  handle->SetPlaced(0);
  EXPECT_EQ(scene.GetFlags() & kSceneObjectPlaced, 0);
  EXPECT_EQ(scene.sectionLinks, kNoIndex);

  // A second reference keeps both alive; the last release posts their destruction after the
  // setter posted before it (the sanitizer build reports either one left behind or freed twice).
  handle->AddRef();
  handle->Release();
  EXPECT_EQ(&handle->GetScene(), &scene);
  handle->SetTagWord(0);
  handle->Release();
  EXPECT_TRUE(GetRenderCommandQueue().IsDrained());
}

TEST_F(WorldModelRenderObject, AVisibleWorldModelIsLinkedIntoTheSectionsItOverlaps) {
  LoadedWorld world;  // room A (section 0) x in [-10, 0], room B (section 1) x in [0, 10]
  // Paired with ReleaseWorldRef at the end of the test, once the object and its links are gone.
  GetRenderWorld().AddWorldRef(LoadedWorld::Id());
  world.Finalise();

  CollisionElement element;
  element.halfExtents = {1, 1, 1};
  SceneObjectDesc desc;
  desc.enabled = 0;
  desc.element = &element;
  CSceneRenderableHandle* holder = nullptr;
  CWorldModelRenderObject::Create(desc, holder);
  auto* handle = static_cast<CWorldModelRenderObject*>(holder);
  const CSceneWorldModel& scene = handle->GetScene();
  handle->SetRigidTransform(RigidTransform(Vec3{-5, 2, 0}, Quaternion{}));
  // A multiset, so a section linked twice would show up as a mismatch.
  EXPECT_EQ(LinkedSections(scene), std::multiset<uint32_t>{});
  handle->SetPlaced(1);
  EXPECT_EQ(LinkedSections(scene), std::multiset<uint32_t>{0});
  // The box now spans x from -1 to 1 and crosses the wall plane at 0; at -5 it spanned -6 to -4,
  // inside room A.
  handle->SetRigidTransform(RigidTransform(Vec3{0, 2, 0}, Quaternion{}));
  EXPECT_EQ(LinkedSections(scene), (std::multiset<uint32_t>{0, 1})) << "in the doorway: both rooms";
  handle->SetPlaced(0);
  EXPECT_EQ(LinkedSections(scene), std::multiset<uint32_t>{});
  // Placed again so that the release below meets an object that still holds links to both rooms.
  handle->SetPlaced(1);
  handle->Release();
  EXPECT_EQ(GetRenderWorld().GetLinkNodesInUse(), 0u) << "the destruction took its links";
  GetRenderWorld().ReleaseWorldRef(LoadedWorld::Id());
}

TEST_F(WorldModelRenderObject, WithoutAnElementTheLocalBoxIsAPointAtTheOrigin) {
  SceneObjectDesc desc;
  desc.flags = 0x0200;  // not lit, draw list 2
  desc.value = 50.0f;
  // Calls the conversion directly, without a handle or any posted command.
  const SceneWorldModelDescription description = DescribeWorldModel(desc);
  EXPECT_EQ(description.localHalfExtents, (Vec3{0, 0, 0}));
  EXPECT_FALSE(description.lit);
  EXPECT_EQ(description.drawList, 2);
  // A value of 50 passes through as the distance, unlike the default -1, which becomes the largest
  // finite float.
  EXPECT_EQ(description.drawDistance, 50.0f);
  EXPECT_TRUE(description.placed);
}

}  // namespace
}  // namespace qv::test
