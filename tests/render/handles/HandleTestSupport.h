// What the handle tests share: a fresh scene context, the process ring claimed (single-thread mode
// unless a test starts a render thread), and an owner of custom meshes that writes down what its
// mesh tells it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneMesh.h"

namespace qv::test {

class HandleTest : public testing::Test {
 protected:
  HandleTest() { GetRenderCommandQueue().ClaimProducer(); }
  ~HandleTest() override { GetRenderCommandQueue().ReleaseProducer(); }

  // Commands the process ring has run so far.
  static uint64_t Executed() { return GetRenderCommandQueue().GetStatistics().executed; }

  CScopedSceneContext scene;
};

class RecordingMeshOwner final : public ISceneMeshCallback {
 public:
  explicit RecordingMeshOwner(uint8_t flags) : flags_(flags) {}
  void Update(const CustomDrawUpdate&, CustomDrawUse&) override {}
  void Draw(IDynamicBuffers&, const Vec3&, const CustomDrawData&) override {}
  uint8_t GetFlags() override { return flags_; }
  void OnOwnerValueChanged(uint32_t index, uint32_t previous, uint32_t value) override {
    events.push_back(std::to_string(index) + ": " + std::to_string(previous) + " -> " + std::to_string(value));
  }
  void OnMeshDestroyed() override { events.push_back("destroyed"); }

  std::vector<std::string> events;

 private:
  uint8_t flags_;
};

}  // namespace qv::test
