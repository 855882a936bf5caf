// Meshes and world meshes loaded as resources (files in a mounted folder, the loader's step and
// the render queue's finalisation on this thread), read through mesh references before and after
// the load; a refused file leaves its handle failed with no mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/mesh/MeshResourceRef.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "tests/render/mesh/MeshTestSupport.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

class MeshResourceTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    ASSERT_TRUE(device.Created());
    for (const auto& [name, type] : {std::pair{kMeshTypeName, CreateMeshResourceType()},
                                     std::pair{kWorldMeshTypeName, CreateWorldMeshResourceType()}}) {
      ASSERT_TRUE(GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender));
      type->Release();
    }
  }
  void TearDown() override {
    // Loaded meshes go in the manager's shutdown, while the device lives.
    ResourceCoreTest::TearDown();
    GetResourceTypeRegistry().Remove(kMeshTypeName);
    GetResourceTypeRegistry().Remove(kWorldMeshTypeName);
    GetVertexLayoutCache().Free();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  void Settle() {
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }

  NullRenderDevice device;
};

TEST_F(MeshResourceTest, ReferencesAnswerOnceTheMeshIsLoaded) {
  tools::MeshContent box = tools::MakeBoxMesh(1, 2, 3);
  tools::AddWholeMeshPiece(box, 9);
  box.root = tools::MeshNodeContent();
  Write("box.mesh", tools::WriteMesh(box));

  MeshResourceRef ref;
  ASSERT_TRUE(ref.AssignByName("box.mesh", 7));
  EXPECT_EQ(ref.GetTag(), 7u);
  const uint16_t* pieces = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(ref.GetMesh(), nullptr);
  EXPECT_EQ(ref.GetLodTable(), nullptr);
  EXPECT_EQ(ref.GetNodeHierarchy(), nullptr);
  EXPECT_FALSE(ref.SelectLod(1.0f, 0, &pieces, &count));

  ResourceHandle* handle = Lock("box.mesh");
  ASSERT_EQ(handle, ref.Get());
  Settle();
  ASSERT_NE(ref.GetMesh(), nullptr);
  EXPECT_EQ(ref.GetMesh(), GetLoadedMesh(handle));
  ASSERT_NE(ref.GetPiece(0), nullptr);
  EXPECT_EQ(ref.GetPiece(0)->hideBit, 9u);
  EXPECT_EQ(ref.GetPiece(1), nullptr);
  ASSERT_TRUE(ref.SelectLod(1.0f, 1, &pieces, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(ref.HasLodList2());
  ASSERT_NE(ref.GetNodeHierarchy(), nullptr);
  EXPECT_EQ(ref.GetNodeHierarchy()->parents[0], kMeshNodeNoParent);
  EXPECT_NE(ref.GetMesh()->GetChunk().vertexBuffer, nullptr);
  // The handle's size: vertex and index bytes and the first block.
  EXPECT_GT(handle->GetDataSize(), 24u * 32 + 36u * 2);
  ref.Reset();
}

TEST_F(MeshResourceTest, EachKindLoadsItsFilesAndRefusesOthers) {
  const std::vector<uint8_t> mesh = tools::WriteMesh(tools::MakeSphereMesh(1, 8, 6));
  const std::vector<uint8_t> world = tools::WriteMesh(tools::AsWorldMesh(tools::MakePlaneMesh(4, 4, 2)));
  Write("ball.mesh", mesh);
  Write("floor.wldmsh", world);
  Write("floor.mesh", world);
  Write("ball.wldmsh", mesh);
  struct Row {
    const char* name;
    bool loads;
  };
  for (const Row row : {Row{"ball.mesh", true}, Row{"floor.wldmsh", true}, Row{"floor.mesh", false},
                        Row{"ball.wldmsh", false}}) {
    SCOPED_TRACE(row.name);
    ResourceHandle* handle = Lock(row.name);
    Settle();
    EXPECT_TRUE(handle->IsLoaded());
    EXPECT_EQ(GetLoadedMesh(handle) != nullptr, row.loads);
    EXPECT_EQ((handle->GetFlags() & ResourceHandle::kFailed) != 0, !row.loads);
    Unlock(handle);
  }
  // A loaded handle of another kind is no mesh.
  folder.WriteFile("note.txt", "hello");
  ResourceHandle* note = Lock("note.txt");
  Serve();
  Finalise();
  EXPECT_TRUE(note->IsLoaded());
  EXPECT_EQ(GetLoadedMesh(note), nullptr);
}

}  // namespace
}  // namespace qv::test
