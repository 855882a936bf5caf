// What the frame pipeline asks of a mesh: LOD selection per list (the first record in order whose
// threshold is at most the metric), pieces, list 2, and the answers through an empty reference;
// a file without list A has no table whatever its other counts say; a chunk without index data
// finalises without an index buffer.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/render/mesh/MeshResourceRef.h"
#include "tests/render/mesh/MeshTestSupport.h"

namespace qv::test {
namespace {

tools::MeshContent LodMesh(bool withList2) {
  tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
  tools::MeshTableContent table;
  table.pieces.resize(3);
  table.lists[0] = {{10.0f, {0, 1}}, {0.0f, {2}}};
  // Not sorted: the first record that qualifies wins, not the largest threshold.
  if (withList2) table.lists[2] = {{0.0f, {1}}, {10.0f, {0}}};
  mesh.table = table;
  return mesh;
}

TEST(MeshQueryTest, SelectLodTakesTheFirstRecordAtOrBelowTheMetric) {
  LoadedMesh loaded(false, tools::WriteMesh(LodMesh(true)));
  ASSERT_NE(loaded.Get(), nullptr);
  const CMeshLodTable* table = loaded.Get()->GetLodTable();
  ASSERT_NE(table, nullptr);
  struct Row {
    float x;
    uint32_t list;
    std::optional<std::vector<uint16_t>> pieces;  // none: (null, 0)
  };
  const Row rows[] = {
      {20.0f, 0, std::vector<uint16_t>{0, 1}},
      {10.0f, 0, std::vector<uint16_t>{0, 1}},
      {9.99f, 0, std::vector<uint16_t>{2}},
      {0.0f, 0, std::vector<uint16_t>{2}},
      {-1.0f, 0, std::nullopt},
      {20.0f, 1, std::nullopt},  // an empty list
      {20.0f, 2, std::vector<uint16_t>{1}},
      {-0.5f, 2, std::nullopt},
      {20.0f, 3, std::nullopt},  // no such list
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "x " << row.x << " list " << row.list);
    const uint16_t* pieces = reinterpret_cast<const uint16_t*>(1);
    uint32_t count = 99;
    table->SelectLod(row.x, row.list, &pieces, &count);
    if (!row.pieces) {
      EXPECT_EQ(pieces, nullptr);
      EXPECT_EQ(count, 0u);
    } else {
      ASSERT_NE(pieces, nullptr);
      EXPECT_EQ(std::vector<uint16_t>(pieces, pieces + count), *row.pieces);
    }
  }
  EXPECT_TRUE(table->HasLodList2());
  LoadedMesh without(false, tools::WriteMesh(LodMesh(false)));
  ASSERT_NE(without.Get(), nullptr);
  EXPECT_FALSE(without.Get()->GetLodTable()->HasLodList2());
}

TEST(MeshQueryTest, WithoutListATheFileHasNoTableWhateverItsCounts) {
  tools::MeshFile file = tools::LayoutMesh(SampleMesh());
  file.header.listACount = 0;  // the writer then writes no table; the other counts stay
  ASSERT_NE(file.header.pieceCount, 0u);
  ASSERT_NE(file.header.listBCount, 0u);
  LoadedMesh loaded(false, tools::WriteMeshFile(file));
  ASSERT_NE(loaded.Get(), nullptr);
  EXPECT_EQ(loaded.Get()->GetLodTable(), nullptr);
  // What follows the table was read from the right place.
  EXPECT_EQ(loaded.Get()->GetRawDataSize(), 6u);
  ASSERT_NE(loaded.Get()->GetNodeHierarchy(), nullptr);
  EXPECT_EQ(loaded.Get()->GetNodeHierarchy()->ids[5], 105u);
}

TEST(MeshQueryTest, AnEmptyReferenceAnswersNothing) {
  MeshResourceRef ref;
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.GetMesh(), nullptr);
  EXPECT_EQ(ref.GetLodTable(), nullptr);
  EXPECT_EQ(ref.GetPiece(0), nullptr);
  EXPECT_EQ(ref.GetNodeHierarchy(), nullptr);
  EXPECT_FALSE(ref.HasLodList2());
  const uint16_t* pieces = reinterpret_cast<const uint16_t*>(1);
  uint32_t count = 99;
  EXPECT_FALSE(ref.SelectLod(0.0f, 0, &pieces, &count));
  EXPECT_EQ(pieces, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GetLoadedMesh(nullptr), nullptr);
}

TEST_F(MeshDeviceTest, NoIndexDataMakesNoIndexBufferAndStillFinalises) {
  struct Row {
    const char* name;
    bool withVertices;
  };
  for (const Row row : {Row{"vertices only", true}, Row{"empty chunk", false}}) {
    SCOPED_TRACE(row.name);
    tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
    mesh.indices.clear();
    mesh.draws[0].primitiveCount = 0;
    if (!row.withVertices) {
      mesh.vertices.clear();
      mesh.layouts.clear();
      mesh.draws.clear();
    }
    LoadedMesh loaded(false, tools::WriteMesh(mesh));
    ASSERT_NE(loaded.Get(), nullptr);
    TakeLog();
    ASSERT_TRUE(loaded.Finalise());
    const CGeometryChunk& chunk = loaded.Get()->GetChunk();
    EXPECT_EQ(chunk.indexBuffer, nullptr);
    EXPECT_EQ(chunk.vertexBuffer != nullptr, row.withVertices);
    EXPECT_EQ(CallsOf(TakeLog(), devicekit::null::CallKind::CreateResource).size(), row.withVertices ? 1u : 0u);
    for (uint32_t i = 0; i < chunk.drawCount; ++i) DrawMeshRecord(chunk, chunk.draws[i], 1, 24);
    EXPECT_TRUE(CallsOf(TakeLog(), devicekit::null::CallKind::DrawIndexedPrimitive).empty());
  }
}

}  // namespace
}  // namespace qv::test
