// A mesh file from arbitrary bytes through the "mesh" and "wldmsh" types' real path: load on a
// memory stream, finalise on the null device, select every LOD list at every threshold (and below
// and above them all), draw every record, destroy. Whatever loads must keep the promises the
// frame pipeline relies on, checked here from the loaded records alone: every draw's indices lie
// in its vertex range, its streams within the vertex data, its skinning list within the raw data;
// pieces name draw records that exist, LOD runs name piece indices that exist and those name
// pieces that exist; every node's inverse transform is finite, its parent comes before it and
// its children lie within the count; and the null device (which checks every buffer reach)
// accepts every draw. Finalising may fail only as the device refuses a layout.
// The first input byte picks the kind (odd: "wldmsh"); the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/ResourceType.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

struct Kit {
  qv::CResourceType* mesh = nullptr;
  qv::CResourceType* world = nullptr;
};

Kit Setup() {
  qv::UseNullDeviceBackend(devicekit::null::NullScript());
  qv::RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  qv::DeviceSettings result;
  if (!qv::GetRenderDevice().Create(request, true, result)) __builtin_trap();
  if (devicekit::null::INullControl* control = qv::GetNullDeviceControl()) control->SetLogging(false);
  devicekit::IDevice* device = qv::GetRenderDevice().GetDevice();
  devicekit::ShaderProgramDesc desc;
  desc.name = "fuzz";
  desc.vertexSource = desc.fragmentSource = "void main() {}";
  devicekit::IShaderProgram* program = nullptr;
  if (device->CreateShaderProgram(desc, &program, nullptr, 0) != devicekit::kOk) __builtin_trap();
  device->SetShaderProgram(program);
  program->Release();
  return {qv::CreateMeshResourceType(), qv::CreateWorldMeshResourceType()};
}

// The index data as finalised, read back from the index buffer.
std::vector<uint16_t> IndicesOf(const qv::CGeometryChunk& chunk) {
  std::vector<uint16_t> indices(chunk.indexBytes / 2);
  if (chunk.indexBuffer == nullptr) return indices;
  void* data = nullptr;
  Check(chunk.indexBuffer->Lock(0, 0, &data, 0) == devicekit::kOk);
  std::memcpy(indices.data(), data, chunk.indexBytes);
  chunk.indexBuffer->Unlock();
  return indices;
}

void CheckChunk(const qv::CMeshData& mesh) {
  const qv::CGeometryChunk& chunk = mesh.GetChunk();
  Check((chunk.vertexBuffer != nullptr) == (chunk.vertexBytes != 0));
  Check((chunk.indexBuffer != nullptr) == (chunk.indexBytes != 0));
  const std::vector<uint16_t> indices = IndicesOf(chunk);
  for (uint32_t i = 0; i < chunk.drawCount; ++i) {
    const qv::MeshDrawRecord& draw = chunk.draws[i];
    Check(draw.layoutIndex < chunk.layoutCount);
    Check(chunk.layouts[draw.layoutIndex].layout != nullptr);
    Check(draw.GetMeshType() <= 7);
    Check(uint64_t{draw.skinningOffset} + draw.skinningNodeCount <= mesh.GetRawDataSize());
    const uint64_t run = uint64_t{3} * draw.GetPrimitiveCount();
    Check(draw.startIndex + run <= indices.size());
    for (uint64_t k = draw.startIndex; k < draw.startIndex + run; ++k) {
      Check(indices[k] >= draw.minIndex && indices[k] < uint32_t{draw.minIndex} + draw.vertexCount);
    }
    const qv::MeshVertexLayout& layout = chunk.layouts[draw.layoutIndex];
    const uint64_t base = uint64_t{draw.firstVertex} * (layout.stride0 + layout.stride1);
    const uint64_t reach = uint64_t{draw.minIndex} + draw.vertexCount;
    Check(base + reach * layout.stride0 <= chunk.vertexBytes);
    Check(base + uint64_t{draw.vertexCount} * layout.stride0 + reach * layout.stride1 <= chunk.vertexBytes);
  }
}

void CheckTable(const qv::CMeshLodTable& table, uint32_t drawCount) {
  for (uint32_t i = 0; i < table.pieceCount; ++i) {
    const qv::MeshPiece* piece = table.GetPiece(i);
    Check(piece != nullptr && uint32_t{piece->firstDraw} + piece->drawCount <= drawCount);
  }
  Check(table.GetPiece(table.pieceCount) == nullptr);
  for (uint32_t i = 0; i < table.pieceIndexCount; ++i) Check(table.pieceIndices[i] < table.pieceCount);
  Check(table.listEnds[0] <= table.listEnds[1] && table.listEnds[1] <= table.listEnds[2] &&
        table.listEnds[2] <= table.lodCount);
  // Every threshold, and metrics below and above them all.
  std::vector<float> metrics = {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                std::nanf("")};
  for (uint32_t i = 0; i < table.lodCount; ++i) metrics.push_back(table.lods[i].threshold);
  for (uint32_t list = 0; list < 4; ++list) {
    for (float x : metrics) {
      const uint16_t* pieces = nullptr;
      uint32_t count = 0;
      table.SelectLod(x, list, &pieces, &count);
      Check(pieces != nullptr || count == 0);
      if (pieces != nullptr) {
        Check(pieces >= table.pieceIndices && pieces + count <= table.pieceIndices + table.pieceIndexCount);
      }
    }
  }
  table.HasLodList2();
}

void CheckNodes(const qv::CMeshNodeHierarchy& nodes) {
  Check(nodes.nodeCount > 0 && nodes.parents[0] == qv::kMeshNodeNoParent);
  for (uint32_t i = 0; i < nodes.nodeCount; ++i) {
    const qv::ScaledTransform& inverse = nodes.inverse[i];
    for (float v : {inverse.position.x, inverse.position.y, inverse.position.z, inverse.rotation.x,
                    inverse.rotation.y, inverse.rotation.z, inverse.rotation.w, inverse.scale}) {
      Check(std::isfinite(v));
    }
    if (i != 0) Check(nodes.parents[i] < i);
    if (nodes.childCounts[i] != 0) {
      const uint32_t first = i + nodes.firstChildOffsets[i];
      Check(first > i && first + nodes.childCounts[i] <= nodes.nodeCount);
      for (uint32_t c = first; c < first + nodes.childCounts[i]; ++c) Check(nodes.parents[c] == i);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Kit kit = Setup();
  if (size == 0 || size > 0xFFFFFFFFu) return 0;
  qv::CResourceType* type = (data[0] & 1) != 0 ? kit.world : kit.mesh;
  qv::IStreamIn* stream = qv::CreateMemoryStreamIn(data + 1, static_cast<uint32_t>(size - 1));
  if (stream == nullptr) return 0;
  void* loaded = type->Load(*stream);
  stream->Release();
  if (loaded == nullptr) return 0;
  // The device may refuse a layout (a usage index past 15, a usage given twice): the mesh is then
  // gone, freed by the handler.
  auto* mesh = static_cast<qv::CMeshData*>(type->Finalize(loaded, "fuzz.mesh"));
  if (mesh == nullptr) {
    qv::GetVertexLayoutCache().Free();
    return 0;
  }
  CheckChunk(*mesh);
  if (const qv::CMeshLodTable* table = mesh->GetLodTable()) CheckTable(*table, mesh->GetChunk().drawCount);
  if (const qv::CMeshNodeHierarchy* nodes = mesh->GetNodeHierarchy()) CheckNodes(*nodes);
  devicekit::IDevice* device = qv::GetRenderDevice().GetDevice();
  const qv::CGeometryChunk& chunk = mesh->GetChunk();
  for (uint32_t i = 0; i < chunk.drawCount; ++i) {
    const qv::MeshDrawRecord& draw = chunk.draws[i];
    const uint64_t before = device->GetDrawCallCount();
    qv::DrawMeshRecord(chunk, draw, draw.GetPrimitiveCount(), draw.vertexCount);
    Check(device->GetDrawCallCount() == before + (draw.GetPrimitiveCount() != 0 ? 1 : 0));
  }
  type->GetSize(mesh);
  type->Destroy(mesh);
  // Layouts the file made would otherwise gather in the shared cache from input to input.
  qv::GetVertexLayoutCache().Free();
  return 0;
}
