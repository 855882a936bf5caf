// The one part of a scene object two threads share: the game thread asks a model instance for its
// pose buffer and writes a pose through it each frame, while the render thread sets the
// instance's mesh over and over (two loaded meshes of different node counts and one that never
// loads) and looks at the mesh's nodes. Run under ThreadSanitizer this must show no race; in any
// build no buffer may be lost or leaked, and the buffer left at the end must fit the last mesh set.
// (The render side's reads of the pose itself are ordered by the frame, after the game side's flip;
// they are not part of this race.)
#include <atomic>
#include <thread>
#include <vector>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/world/PoseBuffer.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {
namespace {

class ScenePoseThreads : public SceneLoadedMeshTest {};

TEST_F(ScenePoseThreads, GameThreadRequestsAndWritesWhileTheRenderThreadSetsTheMesh) {
  WriteMesh("models/four.mesh", MeshWithNodes(3));
  WriteMesh("models/eight.mesh", MeshWithNodes(7));
  LoadMesh("models\\four.mesh");
  LoadMesh("models\\eight.mesh");
  const char* const meshes[] = {"models\\four.mesh", "models\\eight.mesh", "models\\never.mesh"};

  CSceneModelInstance instance(SceneModelInstanceDescription{});
  std::atomic<bool> done{false};
  uint32_t hierarchies = 0;

  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    for (int i = 0; i < 3000; ++i) {
      instance.SetMesh(meshes[i % 3]);
      if (instance.GetNodeHierarchy() != nullptr) ++hierarchies;
    }
    instance.SetMesh(meshes[1]);
    done.store(true, std::memory_order_release);
  });

  std::vector<RigidTransform> pose(16);
  const uint32_t bits[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t frames = 0;
  while (!done.load(std::memory_order_acquire) || frames < 100) {
    CPoseBufferHandle* handle = instance.GetPoseBuffer();
    pose[0].position.x = static_cast<float>(frames);
    handle->WriteTransforms(pose.data(), static_cast<uint32_t>(pose.size()));
    handle->WriteBits(bits, 2);
    handle->Flip();
    handle->Release();
    ++frames;
  }
  render.join();
  EXPECT_EQ(hierarchies, 2000u) << "the two loaded meshes answered with their nodes";

  CPoseBufferHandle* handle = instance.GetPoseBuffer();
  CPoseBuffer* buffer = handle->AcquireBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetNodeCount(), 8u) << "the last mesh set was the eight-node one";
  EXPECT_EQ(buffer->GetBitCount(), 64u);
  buffer->Release();
  EXPECT_EQ(handle->GetRefCount(), 2) << "every request's reference was given back";
  handle->Release();
}

}  // namespace
}  // namespace qv::test
