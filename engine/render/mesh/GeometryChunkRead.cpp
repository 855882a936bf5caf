// Reading a geometry chunk: the records into the first block, the vertex, index and layout data
// into the staging block, every count, range and index checked before anything uses it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/core/stream/Stream.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/mesh/IndexRangeTable.h"
#include "engine/render/vertex/VertexElement.h"

namespace qv {

static_assert(std::endian::native == std::endian::little, "index data is copied as stored (little-endian)");

namespace {

// Nine 32-bit words, the last at offset 32.
constexpr uint32_t kDrawRecordFileBytes = 36;
// Index runs totalling up to this many times the index count (plus the slack) are checked by a
// plain scan; longer totals build the range table first.
constexpr uint64_t kScanFactor = 4;
// Keeps small chunks on the plain scan: with 100 indices the runs may total 1424 before the table
// is built.
constexpr uint64_t kScanSlack = 1024;

uint64_t RoundUp4(uint64_t bytes) { return (bytes + 3) & ~uint64_t{3}; }

// Assembled byte by byte, so `bytes` needs no alignment: 78 56 34 12 loads as 0x12345678.
uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool Fail(const char** error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

// The records hold pointers: their region starts at a multiple of 8 (the block itself does).
void AlignTo8(BlockCarver& carver) {
  // Take moves in multiples of 4, so a carver that began on a multiple of 8 is off by 0 or 4 here
  // and one 4-byte step is enough.
  if ((reinterpret_cast<uintptr_t>(carver.next) & 7u) != 0) carver.Take(4);
}

// Reads the layouts into `chunk` and their words into `words` (per layout: count, then words).
bool ReadLayouts(IStreamIn& in, const GeometryChunkLimits& limits, BlockCarver& first, uint32_t* words,
                 CGeometryChunk& chunk, const char** error) {
  const uint32_t count = ReadU32LE(in);
  if (in.HasError()) return Fail(error, "the chunk ends before its layout count");
  if (count > limits.layouts) return Fail(error, "the chunk has more layouts than the header's total");
  AlignTo8(first);
  void* room = first.Take(size_t{count} * sizeof(MeshVertexLayout));
  if (room == nullptr) return Fail(error, "the first block has no room for the layouts");
  chunk.layouts = new (room) MeshVertexLayout[count];
  chunk.layoutCount = count;
  uint64_t wordsUsed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t elements = ReadU32LE(in);
    if (in.HasError()) return Fail(error, "the chunk ends inside a layout");
    if (elements == 0 || elements > kMaxEngineVertexElements) {
      return Fail(error, "a layout's element count is outside 1-16");
    }
    wordsUsed += elements;
    // Checked before this layout's words are written: the staging region has room for one count
    // word a layout plus limits.elementWords, and the running total spans all the layouts.
    if (wordsUsed > limits.elementWords) {
      return Fail(error, "the layouts hold more element words than the header's total");
    }
    *words++ = elements;
    uint8_t bytes[kMaxEngineVertexElements * 4];
    if (in.Read(bytes, size_t{elements} * 4) != 0) return Fail(error, "the chunk ends inside a layout");
    // A byte total for each stream: elements of 12 and 8 bytes on stream 0 and one of 4 bytes on
    // stream 1 give strides 20 and 4.
    uint32_t strides[kEngineVertexStreamCount] = {};
    for (uint32_t e = 0; e < elements; ++e) {
      const uint32_t word = LoadU32(bytes + 4 * e);
      const uint8_t stream = static_cast<uint8_t>(word);
      const uint8_t type = static_cast<uint8_t>(word >> 8);
      if (stream >= kEngineVertexStreamCount) return Fail(error, "a layout element names a stream above 1");
      strides[stream] += BytesOfEngineVertexType(type);
      *words++ = word;
    }
    chunk.layouts[i].stride0 = static_cast<uint16_t>(strides[0]);
    chunk.layouts[i].stride1 = static_cast<uint16_t>(strides[1]);
  }
  return true;
}

// One record's fields, checked for what their kept widths hold.
bool DecodeDraw(const uint8_t* bytes, MeshDrawRecord& draw, const char** error) {
  const uint32_t minIndex = LoadU32(bytes + 0);
  const uint32_t vertexCount = LoadU32(bytes + 4);
  const uint32_t materialSlot = LoadU32(bytes + 20);
  const uint32_t skinWord = LoadU32(bytes + 24);
  const uint32_t layoutIndex = LoadU32(bytes + 32);
  // Tested while still 32 bits wide; after the narrowing below, a minimum index of 0x10005 would
  // pass as 5.
  if (minIndex > 0xFFFF || vertexCount > 0xFFFF || materialSlot > 0xFFFF) {
    return Fail(error, "a draw record's minimum index, vertex count or material slot exceeds 16 bits");
  }
  if (layoutIndex > 0xFF) return Fail(error, "a draw record's layout index exceeds 8 bits");
  // The top byte is the mesh type and the low byte the skinning node count: 0x03000014 gives type
  // 3 and 20 nodes.
  const uint32_t meshType = skinWord >> 24;
  if (meshType > 7) return Fail(error, "a draw record's mesh type is above 7");
  draw.minIndex = static_cast<uint16_t>(minIndex);
  draw.vertexCount = static_cast<uint16_t>(vertexCount);
  draw.startIndex = LoadU32(bytes + 8);
  draw.firstVertex = LoadU32(bytes + 12);
  // The mesh type replaces the top byte of the stored word: 0x01000010 with type 2 becomes
  // 0x02000010.
  draw.primitiveWord = (LoadU32(bytes + 16) & 0x00FFFFFFu) | meshType << 24;
  draw.materialSlot = static_cast<uint16_t>(materialSlot);
  draw.skinningNodeCount = static_cast<uint8_t>(skinWord);
  draw.skinningOffset = LoadU32(bytes + 28);
  draw.layoutIndex = static_cast<uint8_t>(layoutIndex);
  return true;
}

// The smallest and largest index of a run, from the table when there is one, else by a scan.
void RunRange(const uint16_t* indices, const IndexRangeTable* ranges, uint32_t first, uint32_t count,
              uint16_t* smallest, uint16_t* largest) {
  if (ranges != nullptr) {
    ranges->Range(first, count, smallest, largest);
    return;
  }
  IndexRangeTable::Scan(indices + first, count, smallest, largest);
}

// What a draw reaches: its layout, its skinning list, its index run, the values in that run and
// the vertex bytes of both streams.
bool CheckDraw(const MeshDrawRecord& draw, const CGeometryChunk& chunk, const GeometryChunkLimits& limits,
               const uint16_t* indices, const IndexRangeTable* ranges, const char** error) {
  // Must come before the stride checks, which look the layout up by this index.
  if (draw.layoutIndex >= chunk.layoutCount) return Fail(error, "a draw record names a layout the chunk lacks");
  // The sum is taken in 64 bits so that an offset near the 32-bit maximum cannot wrap to a small
  // value and pass.
  if (uint64_t{draw.skinningOffset} + draw.skinningNodeCount > limits.rawBytes) {
    return Fail(error, "a draw record's skinning list lies outside the raw data");
  }
  const uint64_t indexCount = chunk.indexBytes / 2;
  const uint64_t runLength = uint64_t{3} * draw.GetPrimitiveCount();
  if (uint64_t{draw.startIndex} + runLength > indexCount) {
    return Fail(error, "a draw record's index run lies outside the index data");
  }
  // An empty run has no values to compare, and the table's query requires a count above 0.
  if (runLength != 0) {
    uint16_t smallest = 0, largest = 0;
    RunRange(indices, ranges, draw.startIndex, static_cast<uint32_t>(runLength), &smallest, &largest);
    // With minimum index 10 and vertex count 5, values 10 to 14 pass and 15 fails. The sum is
    // 32-bit because it can exceed 0xFFFF.
    if (smallest < draw.minIndex || uint32_t{largest} >= uint32_t{draw.minIndex} + draw.vertexCount) {
      return Fail(error, "a draw record's indices leave its vertex range");
    }
  }
  const MeshVertexLayout& layout = chunk.layouts[draw.layoutIndex];
  const uint64_t base = uint64_t{draw.firstVertex} * (uint64_t{layout.stride0} + layout.stride1);
  // Index values count from the draw's base, not from its minimum index, so the vertices below
  // minIndex take up room too. With first vertex 100, strides 24 and 8, minimum index 10 and
  // vertex count 5, the base is 3200 and stream 0 ends at 3200 + 15 x 24 = 3560.
  const uint64_t reach = uint64_t{draw.minIndex} + draw.vertexCount;
  if (base + reach * layout.stride0 > chunk.vertexBytes) {
    return Fail(error, "a draw record's vertices lie outside the vertex data");
  }
  // The second stream starts after vertexCount vertices of the first: in the same example at 3200
  // + 5 x 24 = 3320, ending at 3320 + 15 x 8 = 3440.
  if (layout.stride1 != 0 &&
      base + uint64_t{draw.vertexCount} * layout.stride0 + reach * layout.stride1 > chunk.vertexBytes) {
    return Fail(error, "a draw record's second-stream vertices lie outside the vertex data");
  }
  return true;
}

}  // namespace

// Rounds the size up to 4 (10 takes 12) to keep later regions aligned; the first test catches a
// size so large that the rounding wraps. On failure the position does not move. A size of 0
// returns the current position, so it is no sign of failure.
void* BlockCarver::Take(size_t bytes) {
  const size_t rounded = (bytes + 3) & ~size_t{3};
  if (rounded < bytes || next == nullptr || static_cast<size_t>(end - next) < rounded) return nullptr;
  void* region = next;
  next += rounded;
  return region;
}

// The extra 8 bytes leave room for the step AlignTo8 may take before the layouts.
size_t GeometryChunkFirstBlockBytes(const GeometryChunkLimits& limits) {
  return static_cast<size_t>(8 + RoundUp4(uint64_t{limits.layouts} * sizeof(MeshVertexLayout)) +
                             RoundUp4(uint64_t{limits.drawRecords} * sizeof(MeshDrawRecord)));
}

// Covers what ReadGeometryChunk takes: the data, the layout words and the range table. The table
// is sized as if all the staging bytes were indices, since the totals do not give the split. The
// word term must stay equal to the size taken there.
size_t GeometryChunkStagingBytes(const GeometryChunkLimits& limits) {
  return static_cast<size_t>(RoundUp4(limits.stagingBytes) +
                             4 * (uint64_t{1} + limits.layouts + limits.elementWords) +
                             IndexRangeTable::BytesFor(limits.stagingBytes / 2));
}

// Works in stream order: vertex and index bytes, layouts, then draw records, which are checked
// last because they refer to everything before them. The chunk only points into the caller's two
// blocks and frees neither; after a false return it may be partly filled.
bool ReadGeometryChunk(IStreamIn& in, const GeometryChunkLimits& limits, BlockCarver& first, BlockCarver& staging,
                       CGeometryChunk& chunk, const char** error) {
  chunk = CGeometryChunk();
  uint8_t head[12];
  if (in.Read(head, sizeof head) != 0) return Fail(error, "the chunk ends inside its header");
  const uint32_t vertexBytes = LoadU32(head + 4);
  const uint32_t indexBytes = LoadU32(head + 8);
  // Rounds as Take will: 10 vertex bytes and 6 index bytes need 12 + 8 = 20.
  if (RoundUp4(vertexBytes) + RoundUp4(indexBytes) > limits.stagingBytes) {
    return Fail(error, "the chunk's vertex and index bytes exceed the header's staging total");
  }
  if ((indexBytes & 1u) != 0) return Fail(error, "the chunk's index bytes are not whole 16-bit indices");
  if (uint64_t{vertexBytes} + indexBytes > StreamBytesLeft(in)) {
    return Fail(error, "the chunk ends inside its vertex or index data");
  }
  auto* vertices = static_cast<uint8_t*>(staging.Take(vertexBytes));
  auto* indices = static_cast<uint8_t*>(staging.Take(indexBytes));
  if (vertices == nullptr || indices == nullptr) return Fail(error, "the staging block has no room for the data");
  if (in.Read(vertices, vertexBytes) != 0 || in.Read(indices, indexBytes) != 0) {
    return Fail(error, "the chunk ends inside its vertex or index data");
  }
  chunk.vertexBytes = vertexBytes;
  chunk.indexBytes = indexBytes;
  // Take gives a non-null pointer even for 0 bytes, so absent data is turned into null explicitly.
  chunk.stagingVertices = vertexBytes != 0 ? vertices : nullptr;
  chunk.stagingIndices = indexBytes != 0 ? indices : nullptr;

  // Sized from the limits because the chunk's own layout and element counts have not been read
  // yet.
  auto* words = static_cast<uint32_t*>(
      staging.Take(4 * (size_t{1} + limits.layouts + limits.elementWords)));
  if (words == nullptr) return Fail(error, "the staging block has no room for the layouts");
  if (!ReadLayouts(in, limits, first, words, chunk, error)) return false;
  chunk.stagingLayouts = words;

  const uint32_t drawCount = ReadU32LE(in);
  if (in.HasError()) return Fail(error, "the chunk ends before its draw-record count");
  if (drawCount > limits.drawRecords) return Fail(error, "the chunk has more draw records than the header's total");
  if (uint64_t{drawCount} * kDrawRecordFileBytes > StreamBytesLeft(in)) {
    return Fail(error, "the chunk ends inside its draw records");
  }
  void* room = first.Take(size_t{drawCount} * sizeof(MeshDrawRecord));
  if (room == nullptr) return Fail(error, "the first block has no room for the draw records");
  chunk.draws = new (room) MeshDrawRecord[drawCount];
  chunk.drawCount = drawCount;

  uint64_t scanned = 0;  // the index runs' total length
  for (uint32_t i = 0; i < drawCount; ++i) {
    uint8_t bytes[kDrawRecordFileBytes];
    if (in.Read(bytes, sizeof bytes) != 0) return Fail(error, "the chunk ends inside its draw records");
    // All records are decoded before any is checked, since the total of their runs decides whether
    // the table is built.
    if (!DecodeDraw(bytes, chunk.draws[i], error)) return false;
    scanned += uint64_t{3} * chunk.draws[i].GetPrimitiveCount();
  }
  // Runs that together cover the index data a few times over are scanned; beyond that (draws
  // sharing their runs) the range table keeps the cost to the index count plus a constant a draw.
  const uint32_t indexCount = indexBytes / 2;
  // Taken from the local pointer, as chunk.stagingIndices is null when there are no index bytes.
  const uint16_t* indexArray = reinterpret_cast<const uint16_t*>(indices);
  IndexRangeTable table;
  const IndexRangeTable* ranges = nullptr;
  // With 30000 indices the limit is 121024: three draws over the whole array (90000) are scanned,
  // ten (300000) build the table.
  if (scanned > kScanFactor * uint64_t{indexCount} + kScanSlack) {
    void* memory = staging.Take(IndexRangeTable::BytesFor(indexCount));
    if (memory == nullptr) return Fail(error, "the staging block has no room for the index ranges");
    table.Build(indexArray, indexCount, memory);
    ranges = &table;
  }
  for (uint32_t i = 0; i < drawCount; ++i) {
    if (!CheckDraw(chunk.draws[i], chunk, limits, indexArray, ranges, error)) return false;
  }
  return true;
}

}  // namespace qv
