// Model instances over a loaded mesh: the pose buffer made for its node count and 64 bits, by
// SetMesh or by a later request, and the pose bits the render side reads from it.
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/world/PoseBuffer.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {
namespace {

// Checks when a model instance over a real mesh file gets its pose buffer, and what the render
// side reads back from it. Each test writes a mesh with a chosen number of children and expects
// one node more, for the root. If the mesh is loaded before SetMesh, that call makes the buffer;
// otherwise the next GetPoseBuffer after loading does. GetPoseBuffer and AcquireBuffer both return
// a counted reference, which the test must release.
class SceneModelInstanceMesh : public SceneLoadedMeshTest {};

TEST_F(SceneModelInstanceMesh, SetMeshOnALoadedMeshMakesABufferForItsNodesAnd64Bits) {
  WriteMesh("models/crate.mesh", MeshWithNodes(4));
  LoadMesh("models\\crate.mesh");
  CSceneModelInstance instance(SceneModelInstanceDescription{});
  instance.SetMesh("models\\crate.mesh");
  ASSERT_NE(instance.GetNodeHierarchy(), nullptr);
  // Four children and the root make five nodes.
  EXPECT_EQ(instance.GetNodeHierarchy()->nodeCount, 5u);

  CPoseBufferHandle* handle = instance.GetPoseBuffer();
  CPoseBuffer* buffer = handle->AcquireBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetNodeCount(), 5u);
  EXPECT_EQ(buffer->GetBitCount(), 64u);
  buffer->Release();

  // Setting the mesh again makes a new buffer: the game side's next writes go there.
  instance.SetMesh("models\\crate.mesh");
  CPoseBuffer* again = handle->AcquireBuffer();
  EXPECT_NE(again, buffer);
  again->Release();
  handle->Release();
}

TEST_F(SceneModelInstanceMesh, ARequestAfterTheMeshLoadedMakesTheBuffer) {
  WriteMesh("models/late.mesh", MeshWithNodes(2));
  CSceneModelInstance instance(SceneModelInstanceDescription{});
  instance.SetMesh("models\\late.mesh");  // not loaded yet
  CPoseBufferHandle* handle = instance.GetPoseBuffer();
  EXPECT_FALSE(handle->HasBuffer());

  LoadMesh("models\\late.mesh");
  // Loading the mesh does not touch the instance, so it is this second request that finds the mesh
  // loaded and makes the buffer, with 2 + 1 = 3 nodes. It also adds a reference, hence the two
  // handle releases below.
  CPoseBufferHandle* later = instance.GetPoseBuffer();
  ASSERT_TRUE(later->HasBuffer());
  CPoseBuffer* buffer = later->AcquireBuffer();
  EXPECT_EQ(buffer->GetNodeCount(), 3u);
  EXPECT_EQ(buffer->GetBitCount(), 64u);
  buffer->Release();
  later->Release();
  handle->Release();
}

TEST_F(SceneModelInstanceMesh, SwitchingToAMeshNotLoadedDropsTheOldMeshsBuffer) {
  WriteMesh("models/a.mesh", MeshWithNodes(6));
  WriteMesh("models/b.mesh", MeshWithNodes(1));
  LoadMesh("models\\a.mesh");
  CSceneModelInstance instance(SceneModelInstanceDescription{});
  instance.SetMesh("models\\a.mesh");
  CPoseBufferHandle* handle = instance.GetPoseBuffer();
  ASSERT_TRUE(handle->HasBuffer());

  instance.SetMesh("models\\b.mesh");
  EXPECT_FALSE(handle->HasBuffer()) << "a buffer laid out for a's seven nodes is not b's";
  // With no buffer, a pose bit reads as clear.
  EXPECT_FALSE(instance.IsPoseBitSet(0));
  LoadMesh("models\\b.mesh");
  // Called only for its effect of making the buffer for the newly loaded mesh. The new buffer is
  // then reached through the handle taken earlier, so a holder need not fetch its handle again
  // after a mesh switch.
  instance.GetPoseBuffer()->Release();
  CPoseBuffer* buffer = handle->AcquireBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetNodeCount(), 2u);
  buffer->Release();
  handle->Release();
}

TEST_F(SceneModelInstanceMesh, RequestMeshLoadLoadsTheMeshItHolds) {
  WriteMesh("models/asked.mesh", MeshWithNodes(1));
  GetResourceMgr().SetAcceptRequests(true);
  CSceneModelInstance instance(SceneModelInstanceDescription{});
  instance.SetMesh("models\\asked.mesh");
  // Nothing has been requested yet, so serving the loader here must leave the mesh unloaded.
  Serve();
  EXPECT_EQ(instance.GetNodeHierarchy(), nullptr) << "holding a mesh does not load it";
  instance.RequestMeshLoad("models\\other.mesh");  // the name is not used
  Serve();
  Finalise(-1.0, kFinalizeQueueRender);
  ASSERT_NE(instance.GetNodeHierarchy(), nullptr);
  EXPECT_EQ(instance.GetNodeHierarchy()->nodeCount, 2u);
  GetResourceMgr().UnlockQueued();
}

TEST_F(SceneModelInstanceMesh, PoseBitsReadThePreviousHalfAndNothingPastTheBitCount) {
  // A mesh with only its root is enough, because the 64 bits do not depend on the node count.
  WriteMesh("models/bits.mesh", MeshWithNodes(0));
  LoadMesh("models\\bits.mesh");
  CSceneModelInstance instance(SceneModelInstanceDescription{});
  instance.SetMesh("models\\bits.mesh");
  CPoseBufferHandle* handle = instance.GetPoseBuffer();
  const uint32_t words[2] = {0x00000005u, 0x80000000u};  // bits 0, 2 and 63
  handle->WriteBits(words, 2);
  // WriteBits fills the current half and IsPoseBitSet reads the previous one, so the written bits
  // become visible only after the flip.
  handle->Flip();
  struct BitCase {
    uint32_t bit;
    bool set;
  };
  // Bit n is bit n % 32 of word n / 32, so 63 is the top bit of word 1. The buffer ends there: 64
  // is the first index past it, and 95, 255 and the largest index would fall in words 2, 7 and
  // 134217727, so they must read as clear.
  const BitCase cases[] = {{0, true}, {1, false}, {2, true}, {63, true}, {64, false}, {95, false},
                           {255, false}, {0xFFFFFFFFu, false}};
  for (const BitCase& c : cases) EXPECT_EQ(instance.IsPoseBitSet(c.bit), c.set) << "bit " << c.bit;
  handle->Release();
}

}  // namespace
}  // namespace qv::test
