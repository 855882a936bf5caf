// The device side of a geometry chunk: layouts and buffers made at finalise, released at free,
// and the draw of one record.
#include <cstring>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/vertex/VertexLayout.h"
#include "kits/device/Device.h"

namespace qv {

namespace {

// Decodes the words ReadLayouts stored: for each layout an element count, then that many packed
// elements. The reader has already held each count to kMaxEngineVertexElements, which keeps the
// writes inside `elements`.
bool MakeLayouts(CGeometryChunk& chunk) {
  const uint32_t* words = chunk.stagingLayouts;
  for (uint32_t i = 0; i < chunk.layoutCount; ++i) {
    const uint32_t count = *words++;
    EngineVertexElement elements[kMaxEngineVertexElements];
    for (uint32_t e = 0; e < count; ++e, ++words) {
      // The fields sit one byte each from the low end: 0x01050200 gives stream 0, type 2, usage 5
      // and usage index 1.
      elements[e].stream = static_cast<uint8_t>(*words);
      elements[e].type = static_cast<uint8_t>(*words >> 8);
      elements[e].usage = static_cast<uint8_t>(*words >> 16);
      elements[e].usageIndex = static_cast<uint8_t>(*words >> 24);
    }
    chunk.layouts[i].layout = GetVertexLayoutCache().Get(count, elements);
    // Layouts obtained so far stay in the chunk; FinalizeGeometryChunk releases them when this
    // returns false.
    if (chunk.layouts[i].layout == nullptr) return false;
  }
  return true;
}

// Both buffer kinds share Lock/Unlock with the same signatures.
template <typename Buffer>
bool Fill(Buffer* buffer, const uint8_t* data, uint32_t bytes) {
  void* target = nullptr;
  if (buffer->Lock(0, 0, &target, 0) != devicekit::kOk || target == nullptr) return false;
  std::memcpy(target, data, bytes);
  return buffer->Unlock() == devicekit::kOk;
}

bool MakeBuffers(CGeometryChunk& chunk) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  // A byte count of 0 skips the buffer and does not count as a failure; the index data below is
  // treated the same way.
  if (chunk.vertexBytes != 0) {
    if (device->CreateVertexBuffer(chunk.vertexBytes, devicekit::usage::kWriteOnly, 0, devicekit::Pool::Managed,
                                   &chunk.vertexBuffer) != devicekit::kOk) {
      // The pointer must be null after a failed create, since ReleaseGeometryChunk calls Release
      // on whatever is not null.
      chunk.vertexBuffer = nullptr;
      return false;
    }
    if (!Fill(chunk.vertexBuffer, chunk.stagingVertices, chunk.vertexBytes)) return false;
  }
  if (chunk.indexBytes != 0) {
    if (device->CreateIndexBuffer(chunk.indexBytes, devicekit::usage::kWriteOnly, devicekit::Format::Index16,
                                  devicekit::Pool::Managed, &chunk.indexBuffer) != devicekit::kOk) {
      chunk.indexBuffer = nullptr;
      return false;
    }
    if (!Fill(chunk.indexBuffer, chunk.stagingIndices, chunk.indexBytes)) return false;
  }
  return true;
}

}  // namespace

bool FinalizeGeometryChunk(CGeometryChunk& chunk) {
  const bool made = MakeLayouts(chunk) && MakeBuffers(chunk);
  // The staging pointers are dropped on success and failure alike, because
  // MeshDataAccess::Finalize frees the block behind them right after this call.
  chunk.stagingVertices = nullptr;
  chunk.stagingIndices = nullptr;
  chunk.stagingLayouts = nullptr;
  if (!made) ReleaseGeometryChunk(chunk);
  return made;
}

// Each pointer is nulled after its release, so a second call does nothing. That happens when a
// failed finalise has released the chunk and MeshDataAccess::Destroy releases it again.
void ReleaseGeometryChunk(CGeometryChunk& chunk) {
  for (uint32_t i = 0; i < chunk.layoutCount; ++i) {
    if (chunk.layouts[i].layout != nullptr) chunk.layouts[i].layout->Release();
    chunk.layouts[i].layout = nullptr;
  }
  if (chunk.vertexBuffer != nullptr) chunk.vertexBuffer->Release();
  if (chunk.indexBuffer != nullptr) chunk.indexBuffer->Release();
  chunk.vertexBuffer = nullptr;
  chunk.indexBuffer = nullptr;
}

void DrawMeshRecord(const CGeometryChunk& chunk, const MeshDrawRecord& record, uint32_t primitiveCount,
                    uint32_t vertexCount) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  // The reader checked the record's own counts against the chunk; a draw of more than those (or
  // of a chunk that never finalised) could reach past the buffers.
  if (device == nullptr || primitiveCount == 0 || primitiveCount > record.GetPrimitiveCount() ||
      vertexCount > record.vertexCount || record.layoutIndex >= chunk.layoutCount || chunk.indexBuffer == nullptr) {
    return;
  }
  const MeshVertexLayout& layout = chunk.layouts[record.layoutIndex];
  if (layout.layout == nullptr) return;
  device->SetVertexDeclaration(layout.layout->GetDeclaration().GetDeclaration());
  // A byte offset counting both strides: with strides 24 and 8, first vertex 100 starts at 3200.
  // The 32-bit product cannot wrap for a record that passed CheckDraw, which found the same base
  // within vertexBytes using 64 bits.
  const uint32_t offset = record.firstVertex * (uint32_t{layout.stride0} + layout.stride1);
  device->SetStreamSource(0, chunk.vertexBuffer, offset, layout.stride0);
  if (layout.stride1 != 0) {
    device->SetStreamSource(1, chunk.vertexBuffer, offset + vertexCount * uint32_t{layout.stride0}, layout.stride1);
  }
  device->SetIndices(chunk.indexBuffer);
  // The first vertex is already applied through the stream offset, so the stored indices count
  // from there.
  device->DrawIndexedPrimitive(devicekit::PrimitiveType::TriangleList, 0, record.minIndex, vertexCount,
                               record.startIndex, primitiveCount);
}

}  // namespace qv
