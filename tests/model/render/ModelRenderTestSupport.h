// The model-rendering tests' world: model files served from memory (ModelTestWorld, the chain
// model of the model-instance tests) and "mesh" files loaded the way the engine loads them
// (SceneLoadedMeshTest), with the process ring in single-thread mode: each posted command runs at
// once on the test's thread, which plays both the game and the render thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/render/ModelRenderObject.h"
#include "tests/model/instance/ModelInstanceTestSupport.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {

// The model world as a helper of another fixture (it is a test fixture of its own elsewhere).
class ModelFiles final : public ModelTestWorld {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  CModelFile* LoadModel(const std::string& name, const tools::ModelFileDesc& desc = ChainModel()) {
    return Load(name, desc);
  }
  CModelInstance& NewInstance() { return instances_.emplace_back(); }
  using ModelTestWorld::Hash;
};

class ModelRenderTest : public SceneLoadedMeshTest {
 protected:
  void SetUp() override {
    SceneLoadedMeshTest::SetUp();
    models_.Start();
  }
  void TearDown() override {
    // The instances' render objects go first: their deletion runs now and releases meshes.
    models_.Stop();
    SceneLoadedMeshTest::TearDown();
  }

  // An instance with the given state bits showing the model (a chain model written under the
  // name).
  CModelInstance& Attach(const std::string& model, uint16_t state = kObjectStateClientMade) {
    CModelInstance& instance = models_.NewInstance();
    instance.AddState(state);
    Reattach(instance, model);
    return instance;
  }
  void Reattach(CModelInstance& instance, const std::string& model) {
    CModelFile* file = models_.LoadModel(model);
    EXPECT_NE(file, nullptr) << model;
    instance.SetModelFile(file, nullptr);
    ReleaseModelRef(file);
  }

  static CSceneModelInstance& Scene(const CModelInstance& instance) {
    CModelRenderObject* render = instance.GetModelRenderObject();
    EXPECT_NE(render, nullptr);
    return render->GetModelScene();
  }
  static std::string MeshName(const CModelInstance& instance) {
    ResourceHandle* mesh = Scene(instance).GetMesh().Get();
    return mesh != nullptr ? mesh->GetName() : std::string();
  }

  ModelFiles models_;
};

}  // namespace qv::test
