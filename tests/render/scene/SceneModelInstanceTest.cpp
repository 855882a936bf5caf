// Model instances: material overrides by index, the pose buffer's handle and buffer, the pose bits
// the render side reads, and what the destruction releases.
#include <memory>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/world/PoseBuffer.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

// Covers what a model instance does without a loaded mesh: material overrides, the pose handle,
// the choice of mesh by name, and its scalar values and bounds. Names are set but no mesh is
// loaded, so the instance holds resource handles without node data. Several tests put the instance
// in an inner block and count handles or references after it, to show what its destruction gives
// back.
class SceneModelInstance : public SceneTest {};

TEST_F(SceneModelInstance, MaterialOverridesBeyondTheSixteenSlotsAreIgnored) {
  {
    CSceneModelInstance instance(SceneModelInstanceDescription{});
    instance.SetMaterialOverride(0, "materials\\a.mat");
    instance.SetMaterialOverride(15, "materials\\b.mat");
    instance.SetMaterialOverride(16, "materials\\c.mat");
    // The largest index checks that the range test holds far beyond the array as well as at its
    // edge, 16.
    instance.SetMaterialOverride(0xFFFFFFFFu, "materials\\d.mat");
    ASSERT_NE(instance.GetMaterialOverride(0), nullptr);
    EXPECT_STREQ(instance.GetMaterialOverride(0)->GetName(), "materials\\a.mat");
    EXPECT_STREQ(instance.GetMaterialOverride(15)->GetName(), "materials\\b.mat");
    EXPECT_EQ(instance.GetMaterialOverride(16), nullptr);
    // Four names were set, but only those at 0 and 15 may hold a handle; a rejected index must not
    // leave one behind.
    EXPECT_EQ(CountResourceHandles(), 2u) << "index 16 and beyond take no material";

    instance.SetMaterialOverride(0, "");
    EXPECT_EQ(instance.GetMaterialOverride(0), nullptr) << "an empty name clears the entry";
    instance.SetMaterialOverride(3, "materials\\e.mat");
    instance.ClearMaterialOverrides();
    for (uint32_t i = 0; i < CSceneModelInstance::kMaterialOverrideCount; ++i) {
      EXPECT_EQ(instance.GetMaterialOverride(i), nullptr) << i;
    }
    // Leaves one override in place, so that the zero count after the block shows the destructor's
    // release and not that of ClearMaterialOverrides.
    instance.SetMaterialOverride(7, "materials\\f.mat");
  }
  EXPECT_EQ(CountResourceHandles(), 0u) << "the destruction releases the overrides";
}

TEST_F(SceneModelInstance, PoseBufferBeforeTheMeshLoadsIsAHandleWithoutABuffer) {
  // Declared outside the block so that the handle can still be used after the instance is gone.
  CPoseBufferHandle* handle = nullptr;
  {
    CSceneModelInstance instance(SceneModelInstanceDescription{});
    handle = instance.GetPoseBuffer();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->HasBuffer());
    EXPECT_FALSE(instance.IsPoseBitSet(0));

    instance.SetMesh("models\\crate.mesh");  // known, not loaded
    ASSERT_NE(instance.GetMesh().Get(), nullptr);
    EXPECT_FALSE(instance.GetMesh().Get()->IsLoaded());
    CPoseBufferHandle* again = instance.GetPoseBuffer();
    EXPECT_EQ(again, handle) << "one handle for the instance's life";
    EXPECT_FALSE(again->HasBuffer());
    EXPECT_EQ(instance.GetNodeHierarchy(), nullptr);
    again->Release();
    // One reference is the instance's and one is the test's from the first request; the second
    // request's was just released. Destroying the instance takes its own away and leaves 1.
    EXPECT_EQ(handle->GetRefCount(), 2);
  }
  EXPECT_EQ(handle->GetRefCount(), 1) << "the game side's reference outlives the instance";
  // Writing through a handle that has neither buffer nor instance must do nothing, since the game
  // side may still hold it after the instance is destroyed.
  handle->WriteBits(nullptr, 0);  // still a handle, without a buffer
  handle->Release();
  EXPECT_EQ(CountResourceHandles(), 0u) << "the mesh reference went with the instance";
}

TEST_F(SceneModelInstance, OnlyMeshResourcesAreTakenAsTheMesh) {
  CSceneModelInstance instance(SceneModelInstanceDescription{});
  // The name alone decides: a texture name is refused and leaves the mesh null, while the .MESH
  // name below shows that the extension's case does not matter.
  instance.SetMesh("textures\\crate.tex");
  EXPECT_EQ(instance.GetMesh().Get(), nullptr);
  instance.SetMesh("models\\crate.MESH");
  EXPECT_NE(instance.GetMesh().Get(), nullptr);
  // An empty name drops the mesh held so far, so the load request below finds none and has no
  // effect.
  instance.SetMesh("");
  EXPECT_EQ(instance.GetMesh().Get(), nullptr);
  instance.RequestMeshLoad("ignored");  // nothing to load
}

TEST_F(SceneModelInstance, ScalarsAndLocalSphereFromDescriptionAndExecutors) {
  SceneModelInstanceDescription description;
  description.value = 42;
  description.renderScalar = 0.75f;
  description.localSphere = {{0, 1, 0}, 2.0f};
  // Being placed is what makes SetLocalSphere below update the bounds at once.
  description.placed = true;
  CSceneModelInstance instance(description);
  EXPECT_EQ(instance.GetValue(), 42u);
  EXPECT_EQ(instance.GetRenderScalar(), 0.75f);
  EXPECT_EQ(instance.GetType(), kSceneRenderableModelInstance);
  instance.SetRenderScalar(2.0f);
  EXPECT_EQ(instance.GetRenderScalar(), 2.0f);
  instance.SetLocalSphere(Vec3{0, 0, 5}, 1.0f);
  // Bounds hold the centre in 0 to 2 and the radius in 3. The description leaves the transform at
  // its default, so the local centre (0, 0, 5) and radius 1 come through unchanged.
  EXPECT_EQ(instance.GetBounds()[2], 5.0f) << "a placed instance relinks with its new sphere";
  EXPECT_EQ(instance.GetBounds()[3], 1.0f);
}

}  // namespace
}  // namespace qv::test
