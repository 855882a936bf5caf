// Prefabs loaded the way the engine loads them: the renderer's device on the null back-end (the
// geometry's buffers and layouts are made on it), a fresh named-instance table per test (so part
// ids and root nodes number from 0), the real "inst" handler on the render finalisation queue with
// files in a private mounted folder, and small contents written by the prefab writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "kits/device/null/NullDevice.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/prefabbuild/PrefabWriter.h"

namespace qv::test {

struct PrefabFreer {
  void operator()(CPrefabData* prefab) const { CPrefabData::Free(prefab); }
};
using PrefabPtr = std::unique_ptr<CPrefabData, PrefabFreer>;

// One layout (a float3 position), three vertices and one triangle that every draw record draws;
// draw k uses material slot k % materials.
inline tools::PrefabGeometry TriangleGeometry(uint32_t draws, uint32_t materials) {
  tools::PrefabGeometry geometry;
  geometry.vertices.assign(3 * 12, 0);
  geometry.indices = {0, 1, 2};
  geometry.layouts = {{tools::PrefabVertexElementWord(0, 2, 0, 0)}};
  for (uint32_t k = 0; k < draws; ++k) {
    tools::PrefabDraw draw;
    draw.vertexCount = 3;
    draw.primitiveCount = 1;
    draw.materialSlot = static_cast<uint16_t>(materials != 0 ? k % materials : 0);
    geometry.draws.push_back(draw);
  }
  return geometry;
}

inline tools::PrefabLod Lod(uint32_t first, uint32_t count, int32_t next = tools::kPrefabNoFinerGroup,
                            float distance = 0.0f) {
  tools::PrefabLod lod;
  lod.firstPart = first;
  lod.partCount = count;
  lod.nextFiner = next;
  lod.distance = distance;
  return lod;
}

inline tools::PrefabLod Part(uint32_t value, uint32_t first, uint32_t count,
                             int32_t next = tools::kPrefabNoFinerGroup, float distance = 0.0f) {
  tools::PrefabLod lod = Lod(first, count, next, distance);
  lod.partValue = value;
  return lod;
}

class PrefabTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    GetNamedInstanceTable().Clear();
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    ASSERT_TRUE(GetRenderDevice().Create(request, true, result));
    deviceMade_ = true;
    CResourceType* type = CreatePrefabResourceType();
    ASSERT_TRUE(GetResourceTypeRegistry().Add(kPrefabTypeName, type, kFinalizeQueueRender));
    type->Release();
  }

  void TearDown() override {
    // Prefabs still loaded go in the manager's shutdown, while the device lives.
    ResourceCoreTest::TearDown();
    EXPECT_EQ(CPrefabData::CountLive(), 0u) << "a prefab was not given back to its pool";
    GetResourceTypeRegistry().Remove(kPrefabTypeName);
    GetVertexLayoutCache().Free();
    if (deviceMade_) GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    GetNamedInstanceTable().Clear();
  }

  // The loader's step on bytes; null with the reason in `why`.
  static PrefabPtr LoadBytes(const std::vector<uint8_t>& bytes, const char** why = nullptr) {
    static const uint8_t kNothing = 0;
    IStreamIn* stream =
        CreateMemoryStreamIn(bytes.empty() ? &kNothing : bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return nullptr;
    CPrefabData* prefab = CPrefabData::Load(*stream, why);
    stream->Release();
    return PrefabPtr(prefab);
  }
  // The loader's and the render thread's steps.
  static PrefabPtr LoadAndFinalize(const std::vector<uint8_t>& bytes, const char* name,
                                   const char** why = nullptr) {
    PrefabPtr loaded = LoadBytes(bytes, why);
    if (!loaded) return nullptr;
    return PrefabPtr(CPrefabData::Finalize(loaded.release(), name, why));
  }
  static PrefabPtr Build(const tools::PrefabContent& content, const char* name = "prefabs\\test.inst") {
    const char* why = nullptr;
    PrefabPtr prefab = LoadAndFinalize(tools::WritePrefab(content), name, &why);
    EXPECT_TRUE(prefab) << (why != nullptr ? why : "");
    return prefab;
  }

  void WritePrefabFile(const std::string& name, const tools::PrefabContent& content) {
    const std::vector<uint8_t> bytes = tools::WritePrefab(content);
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  // Loads and finalises what was asked for, as the loader and the render thread do.
  void Settle() {
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }

 private:
  bool deviceMade_ = false;
};

}  // namespace qv::test
