// Meshes loaded the way the resource manager loads them (the handler's Load on a stream, then its
// Finalize), a rich sample mesh that uses every part of the format, and the renderer's device on
// the null back-end for finalising and drawing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/resource/core/ResourceType.h"
#include "tests/render/dynamic/NullRenderDevice.h"
#include "tools/meshbuild/MeshContent.h"
#include "tools/meshbuild/MeshGenerators.h"

namespace qv::test {

struct TypeReleaser {
  void operator()(CResourceType* type) const { type->Release(); }
};
using MeshTypePtr = std::unique_ptr<CResourceType, TypeReleaser>;

// One loaded (and perhaps finalised) mesh; destroyed through its handler.
class LoadedMesh {
 public:
  LoadedMesh(bool worldMesh, const std::vector<uint8_t>& bytes)
      : type_(worldMesh ? CreateWorldMeshResourceType() : CreateMeshResourceType()) {
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    data_ = type_->Load(*stream);
  }
  ~LoadedMesh() {
    if (data_ == nullptr) return;
    if (finalised_) {
      type_->Destroy(data_);
    } else {
      type_->Discard(data_);
    }
  }
  LoadedMesh(const LoadedMesh&) = delete;
  LoadedMesh& operator=(const LoadedMesh&) = delete;

  CMeshData* Get() const { return static_cast<CMeshData*>(data_); }
  // The handler's Finalize; false when it refused (the mesh is gone then).
  bool Finalise() {
    data_ = type_->Finalize(data_, "test.mesh");
    finalised_ = true;
    return data_ != nullptr;
  }
  uint32_t Size() const { return type_->GetSize(data_); }

 private:
  MeshTypePtr type_;
  void* data_ = nullptr;
  bool finalised_ = false;
};

// Two layouts: the generators' one (stride 32) and a two-stream one (position in stream 0,
// texture coordinate in stream 1: strides 12 and 8).
inline std::vector<uint32_t> TwoStreamLayout() {
  return {tools::MakeVertexElementWord(0, 2, 0, 0), tools::MakeVertexElementWord(1, 1, 4, 0)};
}

// The sample's vertex bytes: the box's 24 vertices (768 bytes), padding to 780, then the quad of
// draw 1 at first vertex 39 (39 x 20 = 780): 4 positions (48 bytes), then 4 texture coordinates
// (32 bytes); 860 bytes in all.
inline constexpr uint32_t kSampleQuadFirstVertex = 39;
inline constexpr uint32_t kSampleVertexBytes = 860;

// Every part of the format: raw data with skinning lists, both layouts, three draws, a table with
// lists A and B, raw bytes, pieces in all three LOD lists, and a node tree whose file order
// (root, A, C, D, B, E) differs from its index order (root 0, A 1, B 2, C 3, D 4, E 5).
inline tools::MeshContent SampleMesh() {
  tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
  mesh.vertices.resize(kSampleQuadFirstVertex * 20, 0xEE);
  for (uint32_t i = 0; i < 48 + 32; ++i) mesh.vertices.push_back(static_cast<uint8_t>(i));
  for (uint16_t index : {0, 1, 2, 2, 3, 1}) mesh.indices.push_back(index);
  mesh.layouts.push_back(TwoStreamLayout());
  tools::MeshDrawContent& box = mesh.draws[0];
  box.materialSlot = 1;
  box.meshType = 3;
  box.skinningNodes = {0, 2, 1};
  tools::MeshDrawContent quad;
  quad.vertexCount = 4;
  quad.startIndex = 36;
  quad.firstVertex = kSampleQuadFirstVertex;
  quad.primitiveCount = 2;
  quad.materialSlot = 2;
  quad.meshType = 7;
  quad.layoutIndex = 1;
  mesh.draws.push_back(quad);
  // The quad's second triangle alone (indices 2, 3, 1): minimum index 1, three vertices.
  tools::MeshDrawContent part = quad;
  part.minIndex = 1;
  part.vertexCount = 3;
  part.startIndex = 39;
  part.primitiveCount = 1;
  part.meshType = 0;
  part.skinningNodes = {5};
  mesh.draws.push_back(part);
  mesh.raw = {0xAA, 0xBB};

  tools::MeshTableContent table;
  table.listA = {5, 6};
  table.listB = {7};
  table.raw = {1, 2, 3};
  table.pieces = {{4, 100, 200, 0, 1}, {63, 0, 0, 1, 2}, {0, 1, 2, 0, 3}};
  table.lists[0] = {{10.0f, {0, 1}}, {0.0f, {2}}};
  table.lists[1] = {{5.0f, {0}}};
  table.lists[2] = {{1.0f, {1}}};
  mesh.table = table;

  auto node = [](uint32_t id, float x) {
    tools::MeshNodeContent n;
    n.id = id;
    n.position[0] = x;
    n.position[1] = 1;
    n.rotation[1] = 0.6f;  // a turn about y: (0, 0.6, 0, 0.8)
    n.rotation[3] = 0.8f;
    n.scale = 2;
    return n;
  };
  tools::MeshNodeContent root = node(100, 0), a = node(101, 1), b = node(102, 2);
  a.children = {node(103, 3), node(104, 4)};
  b.children = {node(105, 5)};
  root.children = {a, b};
  mesh.root = root;
  return mesh;
}

// The renderer's device on the null back-end with a program bound (the null device refuses draws
// without one); the layouts the meshes put in the shared cache go before the device.
class MeshDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.Created());
    ASSERT_TRUE(NullRenderDevice::BindEmptyProgram());
    created_ = device.CreationsAtStart();
    TakeLog();
    liveAtStart = device.Control()->CountLiveObjects();
  }
  void TearDown() override {
    device.Control()->Script().resourceCreatesAllowed = 0xFFFFFFFFu;
    GetVertexLayoutCache().Free();
  }

  // Every take of the log goes through here, so the device's resource creations are counted.
  std::vector<devicekit::null::Call> TakeLog() {
    std::vector<devicekit::null::Call> log = device.TakeLog();
    for (const devicekit::null::Call& call : log) {
      if (call.kind == devicekit::null::CallKind::CreateResource) ++created_;
    }
    return log;
  }
  // The device makes `count` more resources, then refuses every further one.
  void AllowMoreCreations(uint32_t count) {
    TakeLog();
    device.Control()->Script().resourceCreatesAllowed = created_ + count;
  }

  NullRenderDevice device;
  uint32_t liveAtStart = 0;

 private:
  uint32_t created_ = 0;
};

}  // namespace qv::test
