// Model meshes loaded the way the engine loads them, for the model-instance tests: "mesh" files from
// the mesh builder in a private mounted folder, the real "mesh" handler registered on the render
// finalisation queue, and the renderer's device on the null back-end for its finalise. The test's
// thread serves the loader and finalises, and plays the game and render threads through the
// process ring in single-thread mode.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/mesh/MeshData.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "tests/render/dynamic/NullRenderDevice.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/meshbuild/MeshGenerators.h"

namespace qv::test {

class SceneLoadedMeshTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    GetRenderCommandQueue().ClaimProducer();
    device_ = std::make_unique<NullRenderDevice>();
    ASSERT_TRUE(device_->Created());
    CResourceType* type = CreateMeshResourceType();
    ASSERT_TRUE(GetResourceTypeRegistry().Add(kMeshTypeName, type, kFinalizeQueueRender));
    type->Release();
    scene_ = std::make_unique<CScopedSceneContext>();
  }

  void TearDown() override {
    scene_.reset();
    // Meshes still loaded go in the manager's shutdown, while the device lives.
    ResourceCoreTest::TearDown();
    GetResourceTypeRegistry().Remove(kMeshTypeName);
    device_.reset();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    GetRenderCommandQueue().ReleaseProducer();
  }

  // A box mesh whose node tree is a root with `children` children.
  static tools::MeshContent MeshWithNodes(uint32_t children) {
    tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
    tools::MeshNodeContent root;
    for (uint32_t i = 0; i < children; ++i) {
      tools::MeshNodeContent child;
      child.id = 100 + i;
      root.children.push_back(child);
    }
    mesh.root = root;
    return mesh;
  }
  void WriteMesh(const std::string& name, const tools::MeshContent& content) {
    const std::vector<uint8_t> bytes = tools::WriteMesh(content);
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  // Locks the mesh, loads and finalises it, as the loader and the render thread would.
  ResourceHandle* LoadMesh(const char* name) {
    ResourceHandle* handle = Lock(name);
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
    EXPECT_NE(GetLoadedMesh(handle), nullptr) << name;
    return handle;
  }

 private:
  std::unique_ptr<NullRenderDevice> device_;
  std::unique_ptr<CScopedSceneContext> scene_;
};

}  // namespace qv::test
