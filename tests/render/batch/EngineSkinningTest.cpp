// The engine back end's skinning pose over a real model instance and its pose buffer: the render
// side reads the half the game side flipped to it, never the one being written, takes no buffer
// that the game side has not asked for, and reads while the game thread writes its next frame; a
// part's node indices as the mesh file lists them.
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <thread>

#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/world/PoseBuffer.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {
namespace {

constexpr uint32_t kNodes = 4;  // a root and three children

class EngineSkinningTest : public SceneLoadedMeshTest {
 protected:
  void SetUp() override {
    SceneLoadedMeshTest::SetUp();
    tools::MeshContent mesh = MeshWithNodes(kNodes - 1);
    mesh.draws[0].skinningNodes = {3, 0, 200};
    WriteMesh("models/skinned.mesh", mesh);
  }

  static std::unique_ptr<CSceneModelInstance> Instance() {
    SceneModelInstanceDescription d;
    d.placed = true;
    return std::make_unique<CSceneModelInstance>(d);
  }

  // Every node at (value, 0, 0).
  static void WritePose(CPoseBufferHandle& pose, float value) {
    RigidTransform transforms[kNodes];
    for (RigidTransform& t : transforms) t.position = {value, 0, 0};
    pose.WriteTransforms(transforms, kNodes);
  }

  // The x of every node the back end reads, or -1 without a pose.
  static std::vector<float> ReadPose(CEngineBatchBackend& backend, const CSceneModelInstance& instance) {
    BatchSkinningPose pose;
    if (!backend.BeginSkinningPose(instance, &pose)) return {-1.0f};
    std::vector<float> xs;
    for (uint32_t i = 0; i < pose.nodeCount; ++i) xs.push_back(pose.current[i].position.x);
    backend.EndSkinningPose(instance);
    return xs;
  }
};

TEST_F(EngineSkinningTest, TheRenderSideReadsTheFlippedHalf) {
  struct Case {
    const char* what;
    bool meshLoadedAtSet;
    int flips;  // pose 1 written, flipped, pose 2 written, flipped, pose 3 written: up to `flips` of them
    std::vector<float> read;
  };
  const Case cases[] = {
      // First, while the mesh has never been loaded.
      {"no buffer made before the mesh loaded: none read, none made", false, 0, {-1}},
      {"nothing flipped yet: the untouched half", true, 0, {0, 0, 0, 0}},
      {"one flip: the first pose, not the one being written", true, 1, {1, 1, 1, 1}},
      {"two flips: the second pose", true, 2, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto instance = Instance();
    if (!c.meshLoadedAtSet) instance->SetMesh("models\\skinned.mesh");
    ResourceHandle* mesh = LoadMesh("models\\skinned.mesh");
    if (c.meshLoadedAtSet) instance->SetMesh("models\\skinned.mesh");
    CEngineBatchBackend backend;
    if (c.meshLoadedAtSet) {
      CPoseBufferHandle* pose = instance->GetPoseBuffer();
      ASSERT_TRUE(pose->HasBuffer());
      for (int written = 1; written <= 3; ++written) {
        WritePose(*pose, static_cast<float>(written));
        if (written > c.flips) break;
        pose->Flip();
      }
      pose->Release();
    }
    EXPECT_EQ(ReadPose(backend, *instance), c.read);
    if (!c.meshLoadedAtSet) {
      // Asking on the game side makes it; the render side then reads it.
      CPoseBufferHandle* pose = instance->GetPoseBuffer();
      EXPECT_TRUE(pose->HasBuffer());
      pose->Release();
      EXPECT_EQ(ReadPose(backend, *instance), (std::vector<float>{0, 0, 0, 0}));
    }
    instance.reset();
    Unlock(mesh);
  }
}

// The node indices of a skinned part as the file lists them (one past the pose included: the draw
// loop turns those into the identity).
TEST_F(EngineSkinningTest, APartsNodeIndicesComeFromTheMeshData) {
  ResourceHandle* handle = LoadMesh("models\\skinned.mesh");
  const CMeshData* mesh = GetLoadedMesh(handle);
  ASSERT_NE(mesh, nullptr);
  CEngineBatchBackend backend;
  const MeshDrawRecord* part = backend.GetMeshPart(*mesh, 0);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->skinningNodeCount, 3u);
  const uint8_t* nodes = backend.GetSkinningNodes(*mesh, *part);
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(nodes, nodes + 3)), (std::vector<uint8_t>{3, 0, 200}));
  Unlock(handle);
}

// Frame by frame, as the renderer hands poses over: the game thread writes frame f's pose while the
// render thread reads frame f - 1's, then the game side flips between the two threads' frames.
TEST_F(EngineSkinningTest, ReadsWhileTheGameThreadWritesTheNextFrame) {
  ResourceHandle* mesh = LoadMesh("models\\skinned.mesh");
  auto instance = Instance();
  instance->SetMesh("models\\skinned.mesh");
  CPoseBufferHandle* pose = instance->GetPoseBuffer();
  constexpr int kFrames = 200;
  std::barrier<> frame(2);
  std::thread game([&] {
    for (int f = 1; f <= kFrames; ++f) {
      for (int again = 0; again < 4; ++again) WritePose(*pose, static_cast<float>(f));
      frame.arrive_and_wait();  // both frames done
      pose->Flip();
      frame.arrive_and_wait();  // flipped
    }
  });
  CEngineBatchBackend backend;
  int wrong = 0;
  for (int f = 1; f <= kFrames; ++f) {
    for (int again = 0; again < 4; ++again) {
      const std::vector<float> read = ReadPose(backend, *instance);
      if (read != std::vector<float>(kNodes, static_cast<float>(f - 1))) ++wrong;
    }
    frame.arrive_and_wait();
    frame.arrive_and_wait();
  }
  game.join();
  EXPECT_EQ(wrong, 0);
  pose->Release();
  instance.reset();
  Unlock(mesh);
}

}  // namespace
}  // namespace qv::test
