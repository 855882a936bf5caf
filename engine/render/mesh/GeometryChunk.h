// A geometry chunk: the vertex and index data of a mesh, world mesh or prefab with its vertex
// layouts and draw records, as the three file kinds share it. Reading carves the chunk's records
// from the caller's first block and its vertex, index and layout data from the caller's staging
// block (each region starting at a multiple of 4 bytes); finalising makes the device buffers and
// layouts from the staging data, after which the caller frees the staging block.
//
// File layout of a chunk: a 32-bit value (not used), V vertex bytes, I index bytes, then V bytes
// of vertices and I bytes of 16-bit indices with nothing between; the layout count L and per
// layout an element count n with n 32-bit vertex-element words; the draw-record count D and D
// records of 36 bytes (minimum index 16 bits at 0, vertex count 16 bits at 4, start index at 8,
// first vertex at 12, primitive count low 24 bits at 16, material slot 16 bits at 20, skinning
// node count in bits 0-7 and mesh type in bits 24-31 at 24, skinning list offset into the raw
// data at 28, layout index 8 bits at 32).
//
// Checks at read (a file breaking one is refused): L, D, the element words and V + I within the
// file header's totals; every layout index < L; every draw's index run (start + 3 x primitives)
// within the index data and its indices within [minimum index, minimum index + vertex count);
// its vertices within the vertex data for its layout's strides; its skinning list within the raw
// data.
//
// Threads: ReadGeometryChunk on the resource loader thread (no device object is touched);
// FinalizeGeometryChunk, DrawMeshRecord and ReleaseGeometryChunk on the render thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devicekit {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace devicekit

namespace qv {

class CVertexLayout;
class IStreamIn;

struct MeshVertexLayout {
  uint16_t stride0 = 0;
  uint16_t stride1 = 0;
  CVertexLayout* layout = nullptr;  // made at finalise
};

struct MeshDrawRecord {
  uint32_t startIndex = 0;
  uint32_t firstVertex = 0;
  uint32_t primitiveWord = 0;  // primitive count in the low 24 bits, mesh type (0-7) in the top 8
  uint16_t minIndex = 0;
  uint16_t vertexCount = 0;
  uint16_t materialSlot = 0;
  uint8_t layoutIndex = 0;
  uint8_t skinningNodeCount = 0;
  uint32_t skinningOffset = 0;  // byte offset of the node-index list in the owner's raw data

  uint32_t GetPrimitiveCount() const { return primitiveWord & 0x00FFFFFFu; }
  uint32_t GetMeshType() const { return primitiveWord >> 24; }
};
static_assert(sizeof(MeshDrawRecord) == 24);

// A region of a block handed out front to back; Take answers null when the block is short.
struct BlockCarver {
  uint8_t* next = nullptr;
  uint8_t* end = nullptr;

  void* Take(size_t bytes);  // rounds `bytes` up to a multiple of 4
};

// What the file's header allows a chunk to hold.
struct GeometryChunkLimits {
  uint32_t drawRecords = 0;
  uint32_t layouts = 0;
  uint32_t elementWords = 0;
  uint32_t stagingBytes = 0;  // vertex and index data, each rounded up to a multiple of 4
  uint32_t rawBytes = 0;      // the owner's raw data (skinning lists must lie inside it)
};

struct CGeometryChunk {
  MeshVertexLayout* layouts = nullptr;
  uint32_t layoutCount = 0;
  MeshDrawRecord* draws = nullptr;
  uint32_t drawCount = 0;
  devicekit::IVertexBuffer* vertexBuffer = nullptr;
  devicekit::IIndexBuffer* indexBuffer = nullptr;
  uint32_t indexBytes = 0;
  uint32_t vertexBytes = 0;
  // Staging (until finalise): the data the buffers and layouts are made from.
  const uint8_t* stagingVertices = nullptr;
  const uint8_t* stagingIndices = nullptr;
  const uint32_t* stagingLayouts = nullptr;  // per layout: element count, then its words
};

// Bytes the chunk's records need in the first block and its data in the staging block, from the
// header totals (our own record sizes, each region rounded up to 4). The first block's share has
// room to start the layout records (which hold pointers) at a multiple of 8; the staging share
// also holds, while the chunk is read, the index range table (IndexRangeTable.h) that checks every
// draw's indices in time independent of how much the draws' index runs overlap.
size_t GeometryChunkFirstBlockBytes(const GeometryChunkLimits& limits);
size_t GeometryChunkStagingBytes(const GeometryChunkLimits& limits);

// Reads one chunk; false (with `error` set when non-null) on a short stream, a short block or a
// failed check. Nothing is allocated.
bool ReadGeometryChunk(IStreamIn& in, const GeometryChunkLimits& limits, BlockCarver& first,
                       BlockCarver& staging, CGeometryChunk& chunk, const char** error = nullptr);
// Layouts from the vertex-layout cache, managed write-only buffers of V and I bytes (a size of 0
// makes no buffer); false when the device refuses (what was made is released). The staging
// pointers are cleared: the caller frees the staging block afterwards.
bool FinalizeGeometryChunk(CGeometryChunk& chunk);
// Releases buffers and layouts (safe on a chunk that never finalised).
void ReleaseGeometryChunk(CGeometryChunk& chunk);

// Sets the layout's declaration; stream 0 at first vertex x (stride0 + stride1) with stride0;
// when stride1 is not 0, stream 1 at that offset + vertexCount x stride0 with stride1; the index
// buffer; an indexed triangle list (base vertex 0, minimum index, vertexCount, start index,
// primitiveCount).
void DrawMeshRecord(const CGeometryChunk& chunk, const MeshDrawRecord& record, uint32_t primitiveCount,
                    uint32_t vertexCount);

}  // namespace qv
