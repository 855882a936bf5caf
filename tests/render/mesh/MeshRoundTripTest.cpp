// The builder's files read back by the resource types, field by field against what was built;
// then finalised and drawn on the null device, read from its call log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/vertex/VertexLayout.h"
#include "tests/render/mesh/MeshTestSupport.h"

namespace qv::test {
namespace {

using devicekit::null::Call;
using devicekit::null::CallKind;

// Copies a counted byte range into a vector, so that a mismatch compares by size and content and
// prints both sides.
std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

// One row per draw record. The primitive count and mesh type are read through the record's getters
// and the rest from its fields. skinOffset counts bytes from the start of the mesh's raw data, not
// from the start of the skinning lists, and is 0 for a record with no list.
struct DrawExpectation {
  uint16_t minIndex, vertexCount;
  uint32_t startIndex, firstVertex, primitives;
  uint16_t material;
  uint32_t meshType;
  uint8_t layout, skinCount;
  uint32_t skinOffset;
};

// Draw records: box, quad, the quad's second triangle; skinning lists after the two raw bytes.
const DrawExpectation kSampleDraws[] = {
    {0, 24, 0, 0, 12, 1, 3, 0, 3, 2},
    {0, 4, 36, kSampleQuadFirstVertex, 2, 2, 7, 1, 0, 0},
    {1, 3, 39, kSampleQuadFirstVertex, 1, 2, 0, 1, 1, 5},
};

// Checks the part of the sample that a mesh and a world mesh share: layouts, draw records and the
// staging copies. It must run before the finalise, which sets the staging pointers to null. A
// failed ASSERT here returns from this helper only; the calling test goes on.
void ExpectSampleChunk(const CGeometryChunk& chunk, const tools::MeshContent& content) {
  ASSERT_EQ(chunk.layoutCount, 2u);
  EXPECT_EQ(chunk.layouts[0].stride0, 32u);
  EXPECT_EQ(chunk.layouts[0].stride1, 0u);
  EXPECT_EQ(chunk.layouts[1].stride0, 12u);
  EXPECT_EQ(chunk.layouts[1].stride1, 8u);
  EXPECT_EQ(chunk.vertexBytes, kSampleVertexBytes);
  // The box has 36 indices and the quad 6, each of 16 bits: 84 bytes.
  EXPECT_EQ(chunk.indexBytes, 42u * 2);
  // The count is asserted before the loop, because the loop indexes the loaded records by the
  // length of the expected table.
  ASSERT_EQ(chunk.drawCount, std::size(kSampleDraws));
  for (size_t i = 0; i < std::size(kSampleDraws); ++i) {
    SCOPED_TRACE(i);
    const DrawExpectation& want = kSampleDraws[i];
    const MeshDrawRecord& got = chunk.draws[i];
    EXPECT_EQ(got.minIndex, want.minIndex);
    EXPECT_EQ(got.vertexCount, want.vertexCount);
    EXPECT_EQ(got.startIndex, want.startIndex);
    EXPECT_EQ(got.firstVertex, want.firstVertex);
    EXPECT_EQ(got.GetPrimitiveCount(), want.primitives);
    EXPECT_EQ(got.GetMeshType(), want.meshType);
    EXPECT_EQ(got.materialSlot, want.material);
    EXPECT_EQ(got.layoutIndex, want.layout);
    EXPECT_EQ(got.skinningNodeCount, want.skinCount);
    EXPECT_EQ(got.skinningOffset, want.skinOffset);
  }
  ASSERT_NE(chunk.stagingVertices, nullptr);
  EXPECT_EQ(Bytes(chunk.stagingVertices, chunk.vertexBytes), content.vertices);
  // The index bytes are copied into 16-bit words, so the vector compares directly with the indices
  // the content was built from.
  std::vector<uint16_t> indices(chunk.indexBytes / 2);
  std::memcpy(indices.data(), chunk.stagingIndices, chunk.indexBytes);
  EXPECT_EQ(indices, content.indices);
  // Per layout: its element count, then its words.
  std::vector<uint32_t> words(chunk.stagingLayouts, chunk.stagingLayouts + 1 + 3 + 1 + 2);
  // Seven words in all: 3 and the generators' three element words, then 2 and the two-stream
  // layout's two.
  std::vector<uint32_t> expected = {3};
  for (uint32_t w : tools::GeneratedVertexLayout()) expected.push_back(w);
  expected.push_back(2);
  for (uint32_t w : TwoStreamLayout()) expected.push_back(w);
  EXPECT_EQ(words, expected);
}

// Loads the sample through the mesh handler's Load alone, with no device and no finalise, so
// everything checked is what the reader produced from the file.
TEST(MeshRoundTripTest, MeshFileReadsBackAsBuilt) {
  const tools::MeshContent content = SampleMesh();
  LoadedMesh loaded(false, tools::WriteMesh(content));
  const CMeshData* mesh = loaded.Get();
  ASSERT_NE(mesh, nullptr);
  ExpectSampleChunk(mesh->GetChunk(), content);
  // The content's own two raw bytes come first, then the skinning lists in draw order: 0, 2, 1 for
  // the box from byte 2, and 5 for the last record at byte 5. The quad has no list and adds
  // nothing.
  EXPECT_EQ(Bytes(mesh->GetRawData(), mesh->GetRawDataSize()), (std::vector<uint8_t>{0xAA, 0xBB, 0, 2, 1, 5}));

  const CMeshLodTable* table = mesh->GetLodTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(table->listA, table->listA + table->listACount), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(std::vector<uint32_t>(table->listB, table->listB + table->listBCount), (std::vector<uint32_t>{7}));
  EXPECT_EQ(Bytes(table->rawBytes, table->rawByteCount), (std::vector<uint8_t>{1, 2, 3}));
  // The piece lists of all LOD records stand end to end in one array: {0, 1}, {2}, {0}, {1}. Each
  // record finds its own part through its offset and count.
  EXPECT_EQ(std::vector<uint16_t>(table->pieceIndices, table->pieceIndices + table->pieceIndexCount),
            (std::vector<uint16_t>{0, 1, 2, 0, 1}));
  ASSERT_EQ(table->GetPieceCount(), 3u);
  // The expected rows end with the hide bit, while the pieces in SampleMesh begin with it: {4,
  // 100, 200, 0, 1} there is {100, 200, 0, 1, 4} here.
  const MeshPiece wantPieces[] = {{100, 200, 0, 1, 4}, {0, 0, 1, 2, 63}, {1, 2, 0, 3, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const MeshPiece* piece = table->GetPiece(i);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->value0, wantPieces[i].value0);
    EXPECT_EQ(piece->value1, wantPieces[i].value1);
    EXPECT_EQ(piece->firstDraw, wantPieces[i].firstDraw);
    EXPECT_EQ(piece->drawCount, wantPieces[i].drawCount);
    EXPECT_EQ(piece->hideBit, wantPieces[i].hideBit);
  }
  // The table has pieces 0 to 2; an index one past the end answers null.
  EXPECT_EQ(table->GetPiece(3), nullptr);
  ASSERT_EQ(table->lodCount, 4u);
  // Each offset is the sum of the counts before it: 0, then 2, then 2 + 1 = 3, then 3 + 1 = 4. The
  // thresholds stay in the order they were given and are not sorted.
  const MeshLodRecord wantLods[] = {{10.0f, 0, 2}, {0.0f, 2, 1}, {5.0f, 3, 1}, {1.0f, 4, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(table->lods[i].threshold, wantLods[i].threshold);
    EXPECT_EQ(table->lods[i].offset, wantLods[i].offset);
    EXPECT_EQ(table->lods[i].count, wantLods[i].count);
  }
  // The three LOD lists share one record array, and each entry here is the end of its list in it.
  // The lists hold 2, 1 and 1 records, so list 0 is records 0 and 1, list 1 is record 2 and list 2
  // is record 3.
  EXPECT_EQ(table->listEnds[0], 2u);
  EXPECT_EQ(table->listEnds[1], 3u);
  EXPECT_EQ(table->listEnds[2], 4u);
  EXPECT_TRUE(table->HasLodList2());

  // Read root, A, C, D, B, E; the children of a node take the next free indices when it is read.
  const CMeshNodeHierarchy* nodes = mesh->GetNodeHierarchy();
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->nodeCount, 6u);
  // The sample gives each node the id 100 + its expected index, so a node put in the wrong place
  // shows up as a wrong id.
  const uint32_t ids[] = {100, 101, 102, 103, 104, 105};
  const uint16_t parents[] = {kMeshNodeNoParent, 0, 0, 1, 1, 2};
  const uint8_t childCounts[] = {2, 2, 1, 0, 0, 0};
  // The offset is relative to the node itself: the root's first child is 0 + 1 = 1, A's is 1 + 2 =
  // 3 and B's is 2 + 3 = 5. A node with no children has 0.
  const uint8_t firstChildOffsets[] = {1, 2, 3, 0, 0, 0};
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes->ids[i], ids[i]);
    EXPECT_EQ(nodes->parents[i], parents[i]);
    EXPECT_EQ(nodes->childCounts[i], childCounts[i]);
    EXPECT_EQ(nodes->firstChildOffsets[i], firstChildOffsets[i]);
    // Built with position (id - 100, 1, 0), rotation (0, 0.6, 0, 0.8) (cos 0.28, sin 0.96 about
    // y) and scale 2; the inverse has scale 0.5, the conjugate rotation, and position
    // -0.5 x (0.28 x, 1, 0.96 x).
    const float x = static_cast<float>(ids[i] - 100);
    // The local transform is compared exactly, as its floats only pass through the file. The
    // inverse is the result of arithmetic and is compared within a tolerance.
    const ScaledTransform& local = nodes->local[i];
    EXPECT_EQ(local.position.x, x);
    EXPECT_EQ(local.position.y, 1.0f);
    EXPECT_EQ(local.rotation.y, 0.6f);
    EXPECT_EQ(local.rotation.w, 0.8f);
    EXPECT_EQ(local.scale, 2.0f);
    const ScaledTransform& inverse = nodes->inverse[i];
    EXPECT_NEAR(inverse.position.x, -0.14f * x, 1e-5f);
    EXPECT_NEAR(inverse.position.y, -0.5f, 1e-5f);
    EXPECT_NEAR(inverse.position.z, -0.48f * x, 1e-5f);
    EXPECT_NEAR(inverse.rotation.y, -0.6f, 1e-6f);
    EXPECT_NEAR(inverse.rotation.w, 0.8f, 1e-6f);
    EXPECT_NEAR(inverse.scale, 0.5f, 1e-6f);
  }
}

// A world mesh keeps the geometry and the raw data with its skinning lists, but has no LOD table
// and no node tree, although the sample it was made from has both.
TEST(MeshRoundTripTest, WorldMeshFileReadsBackAsBuilt) {
  tools::MeshContent content = SampleMesh();
  content = tools::AsWorldMesh(content);
  const std::vector<uint8_t> bytes = tools::WriteMesh(content);
  LoadedMesh loaded(true, bytes);
  const CMeshData* mesh = loaded.Get();
  ASSERT_NE(mesh, nullptr);
  ExpectSampleChunk(mesh->GetChunk(), content);
  EXPECT_EQ(mesh->GetLodTable(), nullptr);
  EXPECT_EQ(mesh->GetNodeHierarchy(), nullptr);
  EXPECT_EQ(mesh->GetRawDataSize(), 6u);
  // Each type reads its own kind only.
  EXPECT_EQ(LoadedMesh(false, bytes).Get(), nullptr);
  EXPECT_EQ(LoadedMesh(true, tools::WriteMesh(SampleMesh())).Get(), nullptr);
}

// Keeps the four kinds of call that a mesh draw is judged by, in their logged order, so that other
// device calls between them don't shift the positions compared.
std::vector<Call> DrawCalls(const std::vector<Call>& log) {
  std::vector<Call> calls;
  for (const Call& call : log) {
    if (call.kind == CallKind::SetVertexDeclaration || call.kind == CallKind::SetStreamSource ||
        call.kind == CallKind::SetIndices || call.kind == CallKind::DrawIndexedPrimitive) {
      calls.push_back(call);
    }
  }
  return calls;
}

// After the finalise the chunk holds device buffers and layouts in place of the staging arrays.
// The fixture emptied the log in SetUp and loading makes no resources, so the log holds just the
// two creations, vertex buffer first.
TEST_F(MeshDeviceTest, FinaliseMakesManagedWriteOnlyBuffersOfTheDataAndFreesStaging) {
  const tools::MeshContent content = SampleMesh();
  LoadedMesh loaded(false, tools::WriteMesh(content));
  ASSERT_NE(loaded.Get(), nullptr);
  ASSERT_TRUE(loaded.Finalise());
  const CGeometryChunk& chunk = loaded.Get()->GetChunk();
  EXPECT_EQ(chunk.stagingVertices, nullptr);
  EXPECT_EQ(chunk.stagingIndices, nullptr);
  EXPECT_EQ(chunk.stagingLayouts, nullptr);
  ASSERT_NE(chunk.vertexBuffer, nullptr);
  ASSERT_NE(chunk.indexBuffer, nullptr);
  ASSERT_NE(chunk.layouts[0].layout, nullptr);
  ASSERT_NE(chunk.layouts[1].layout, nullptr);

  const std::vector<Call> creations = CallsOf(TakeLog(), CallKind::CreateResource);
  ASSERT_EQ(creations.size(), 2u);
  // args: type, pool, usage, format, length.
  EXPECT_EQ(creations[0].object, chunk.vertexBuffer);
  EXPECT_EQ(creations[0].args[1], static_cast<uint32_t>(devicekit::Pool::Managed));
  EXPECT_EQ(creations[0].args[2], devicekit::usage::kWriteOnly);
  EXPECT_EQ(creations[0].args[4], kSampleVertexBytes);
  EXPECT_EQ(creations[1].object, chunk.indexBuffer);
  EXPECT_EQ(creations[1].args[1], static_cast<uint32_t>(devicekit::Pool::Managed));
  EXPECT_EQ(creations[1].args[3], static_cast<uint32_t>(devicekit::Format::Index16));
  EXPECT_EQ(creations[1].args[4], 84u);

  // The buffers are locked and compared with the built content, which shows that the staging bytes
  // were copied before they were freed.
  void* data = nullptr;
  ASSERT_EQ(chunk.vertexBuffer->Lock(0, 0, &data, 0), devicekit::kOk);
  EXPECT_EQ(std::memcmp(data, content.vertices.data(), content.vertices.size()), 0);
  chunk.vertexBuffer->Unlock();
  ASSERT_EQ(chunk.indexBuffer->Lock(0, 0, &data, 0), devicekit::kOk);
  EXPECT_EQ(std::memcmp(data, content.indices.data(), content.indices.size() * 2), 0);
  chunk.indexBuffer->Unlock();
  // Handle data size: vertex and index bytes plus the first block.
  EXPECT_GT(loaded.Size(), kSampleVertexBytes + 84u);
}

TEST_F(MeshDeviceTest, DrawBindsEachRecordsStreamsAtItsOwnOffsets) {
  LoadedMesh loaded(false, tools::WriteMesh(SampleMesh()));
  ASSERT_NE(loaded.Get(), nullptr);
  ASSERT_TRUE(loaded.Finalise());
  const CGeometryChunk& chunk = loaded.Get()->GetChunk();
  // Drops the finalise's calls, so that the log holds only the draws.
  TakeLog();
  for (uint32_t i = 0; i < chunk.drawCount; ++i) {
    DrawMeshRecord(chunk, chunk.draws[i], chunk.draws[i].GetPrimitiveCount(), chunk.draws[i].vertexCount);
  }
  const std::vector<Call> calls = DrawCalls(TakeLog());
  struct Expected {
    CallKind kind;
    const void* object;
    std::vector<uint32_t> args;
  };
  const void* vb = chunk.vertexBuffer;
  const void* ib = chunk.indexBuffer;
  const void* declaration0 = chunk.layouts[0].layout->GetDeclaration().GetDeclaration();
  const void* declaration1 = chunk.layouts[1].layout->GetDeclaration().GetDeclaration();
  const uint32_t list = static_cast<uint32_t>(devicekit::PrimitiveType::TriangleList);
  // Each draw passes base vertex 0 and moves the stream offsets instead. Stream 0 starts at 39 x
  // 20 = 780. Stream 1 follows as many 12-byte positions as the record counts: 780 + 48 = 828 for
  // the quad, and 780 + 36 = 816 for the record of 3 vertices.
  const uint32_t base = kSampleQuadFirstVertex * 20;  // first vertex x (12 + 8)
  const std::vector<Expected> want = {
      {CallKind::SetVertexDeclaration, declaration0, {}},
      {CallKind::SetStreamSource, vb, {0, 0, 32}},
      {CallKind::SetIndices, ib, {}},
      {CallKind::DrawIndexedPrimitive, nullptr, {list, 0, 0, 24, 0, 12}},
      {CallKind::SetVertexDeclaration, declaration1, {}},
      {CallKind::SetStreamSource, vb, {0, base, 12}},
      {CallKind::SetStreamSource, vb, {1, base + 4 * 12, 8}},  // after the record's 4 positions
      {CallKind::SetIndices, ib, {}},
      {CallKind::DrawIndexedPrimitive, nullptr, {list, 0, 0, 4, 36, 2}},
      {CallKind::SetVertexDeclaration, declaration1, {}},
      {CallKind::SetStreamSource, vb, {0, base, 12}},
      {CallKind::SetStreamSource, vb, {1, base + 3 * 12, 8}},  // this record counts 3 vertices
      {CallKind::SetIndices, ib, {}},
      {CallKind::DrawIndexedPrimitive, nullptr, {list, 0, 1, 3, 39, 1}},
  };
  // The sizes must agree before the loop, which indexes the log by the expected list.
  ASSERT_EQ(calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].kind, want[i].kind);
    // A null object in a row means that the object isn't compared. Arguments are likewise compared
    // only as far as the row lists them.
    if (want[i].object != nullptr) {
      EXPECT_EQ(calls[i].object, want[i].object);
    }
    for (size_t a = 0; a < want[i].args.size(); ++a) EXPECT_EQ(calls[i].args[a], want[i].args[a]) << "arg " << a;
  }
  EXPECT_EQ(device.Device()->GetDrawCallCount() > 0, true);
}

TEST_F(MeshDeviceTest, DrawsBeyondTheRecordOrBeforeFinaliseDrawNothing) {
  LoadedMesh loaded(false, tools::WriteMesh(SampleMesh()));
  ASSERT_NE(loaded.Get(), nullptr);
  const CGeometryChunk& chunk = loaded.Get()->GetChunk();
  const MeshDrawRecord& box = chunk.draws[0];
  DrawMeshRecord(chunk, box, 12, 24);  // not finalised: no layouts, no buffers
  ASSERT_TRUE(loaded.Finalise());
  // Empties the log after the finalise, so that the checks below see only the calls that follow.
  TakeLog();
  // The box record holds 12 primitives and 24 vertices. Each of these three calls breaks one limit
  // alone: one primitive too many, one vertex too many, no primitives at all.
  DrawMeshRecord(chunk, box, 13, 24);
  DrawMeshRecord(chunk, box, 12, 25);
  DrawMeshRecord(chunk, box, 0, 24);
  EXPECT_TRUE(CallsOf(TakeLog(), CallKind::DrawIndexedPrimitive).empty());
  DrawMeshRecord(chunk, box, 6, 24);  // fewer primitives than the record holds is a draw
  EXPECT_EQ(CallsOf(TakeLog(), CallKind::DrawIndexedPrimitive).size(), 1u);
}

TEST_F(MeshDeviceTest, RefusedBuffersFailTheFinaliseAndLeaveNothingBehind) {
  // No buffer allowed, then the vertex buffer alone: each refusal frees what was made, the layout
  // references included (the cache's own go with Free, and then nothing of the mesh is alive).
  for (uint32_t allowed : {0u, 1u}) {
    SCOPED_TRACE(allowed);
    LoadedMesh loaded(false, tools::WriteMesh(SampleMesh()));
    ASSERT_NE(loaded.Get(), nullptr);
    // This comes after the load and just before the finalise, since the allowance counts on from
    // the resources made so far. It also empties the log, so the count below covers this finalise
    // only.
    AllowMoreCreations(allowed);
    // A refused finalise returns null for the mesh, so LoadedMesh has nothing left to destroy.
    // Whatever was made up to then must already have been released.
    EXPECT_FALSE(loaded.Finalise());
    EXPECT_EQ(CallsOf(TakeLog(), devicekit::null::CallKind::CreateResource).size(), allowed);
    // The cache is freed before the count, because the layouts it still holds would otherwise show
    // as live objects.
    GetVertexLayoutCache().Free();
    EXPECT_EQ(device.Control()->CountLiveObjects(), liveAtStart);
  }
}

}  // namespace
}  // namespace qv::test
