// The last release of a model render object while commands for it still wait in the ring, with a
// real render thread held behind a gate: the waiting commands run on the object first, then the
// deletion. Under AddressSanitizer a command run after the deletion is a use after free; under
// ThreadSanitizer the game side's requests race nothing.
#include "engine/model/render/ModelRenderObject.h"
#include "engine/render/world/PoseBuffer.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/params/ProcessRenderThread.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {
namespace {

class ModelRenderThreads : public SceneLoadedMeshTest {};

TEST_F(ModelRenderThreads, TheFinalReleaseDeletesAfterTheCommandsQueuedBeforeIt) {
  WriteMesh("late.mesh", MeshWithNodes(2));
  LoadMesh("late.mesh");
  CSceneRenderableHandle* holder = nullptr;
  CreateModelRenderObject(SceneModelInstanceDescription{}, holder);
  ASSERT_NE(holder, nullptr);
  auto* render = static_cast<CModelRenderObject*>(holder);
  CPoseBufferHandle* pose = render->GetPoseBuffer();  // outlives the object
  ASSERT_FALSE(pose->HasBuffer()) << "no mesh yet";

  {
    ProcessRenderThread thread;
    RenderGate gate;
    gate.Post();
    render->LoadMesh("late.mesh");
    render->SetRenderString(4, "rust");
    render->SetDistanceRange(10.0f, 20.0f);
    render->SetBoundingSphere({1, 2, 3}, 4.0f);
    RefPtrAssignScene<CSceneRenderableHandle>(holder, nullptr);  // the last reference
    EXPECT_EQ(holder, nullptr);
    gate.Open();
    thread.Stop();
  }

  EXPECT_TRUE(pose->HasBuffer()) << "the mesh command ran on the live object";
  EXPECT_EQ(pose->GetRefCount(), 1) << "the object is gone and gave its reference back";
  ResourceHandleRef rust;
  EXPECT_FALSE(FindResourceHandleByName("rust", rust)) << "the override the deletion released is gone";
  pose->Release();
}

}  // namespace
}  // namespace qv::test
