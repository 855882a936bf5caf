// Loading the scene generator's files the way the engine does: the renderer's device on the null
// back-end, a fresh scene context and named-instance table, and the real "mesh", "wldmsh", "inst"
// and "wldclnt" handlers, either called directly (load, then finalise under a resource name) or
// registered with the resource manager over a mounted folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "tests/render/dynamic/NullRenderDevice.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {

// A handler's load and finalise on bytes, then its free: what the resource manager does with a
// file of the handler's kind.
class HandlerLoad {
 public:
  HandlerLoad(CResourceType* type, const std::vector<uint8_t>& bytes, const char* name) : type_(type) {
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    void* loaded = stream != nullptr ? type_->Load(*stream) : nullptr;
    data_ = loaded != nullptr ? type_->Finalize(loaded, name) : nullptr;
  }
  ~HandlerLoad() {
    if (data_ != nullptr) type_->Destroy(data_);
    type_->Release();
  }
  HandlerLoad(const HandlerLoad&) = delete;
  HandlerLoad& operator=(const HandlerLoad&) = delete;

  template <typename T>
  T* Get() const {
    return static_cast<T*>(data_);
  }

 private:
  CResourceType* type_;
  void* data_ = nullptr;
};

// The null device, a scene context and a named-instance table of the test's own, and the scene
// handlers registered for the resource manager's render queue.
class SceneLoadTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    GetNamedInstanceTable().Clear();
    device_ = std::make_unique<NullRenderDevice>();
    ASSERT_TRUE(device_->Created());
    Register(kMeshTypeName, CreateMeshResourceType());
    Register(kWorldMeshTypeName, CreateWorldMeshResourceType());
    Register(kPrefabTypeName, CreatePrefabResourceType());
    Register(kWorldClientTypeName, CreateWorldClientResourceType());
  }
  void TearDown() override {
    // Loaded resources go in the manager's shutdown, while the device and the scene context live.
    ResourceCoreTest::TearDown();
    for (const char* name : registered_) GetResourceTypeRegistry().Remove(name);
    GetVertexLayoutCache().Free();
    device_.reset();
    GetNamedInstanceTable().Clear();
  }

  // Writes the file into the mounted folder under its resource name (path separators as the
  // engine keeps them) and asks for it.
  ResourceHandle* Request(const std::string& resourceName, const std::vector<uint8_t>& bytes) {
    std::string path = resourceName;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    folder.WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return Lock(resourceName.c_str());
  }
  // The loader's and the render thread's work on what was asked for.
  static void Settle() {
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }

  CScopedSceneContext scene;

 private:
  void Register(const char* name, CResourceType* type) {
    ASSERT_TRUE(GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender));
    type->Release();
    registered_.push_back(name);
  }

  std::unique_ptr<NullRenderDevice> device_;
  std::vector<const char*> registered_;
};

}  // namespace qv::test
