// Fakes for the engine-object tests: a side that records what objects report to it and owns a
// real quadtree, and a render object that records what it is told.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/side/SideServices.h"
#include "tests/world/support/NullSideServices.h"

namespace qv::test {

class RecordingSide final : public test::NullSideServices {
 public:
  struct Change {
    CEngineObject* object;
    uint32_t mask;
  };

  explicit RecordingSide(bool withTree = true) {
    if (withTree) hasTree_ = tree.Build(50000.0f, 6);
  }

  std::vector<uint32_t> Masks() const {
    std::vector<uint32_t> masks;
    for (const Change& c : changes) masks.push_back(c.mask);
    return masks;
  }
  void Forget() {
    changes.clear();
    renderVariantCalls = 0;
    events.clear();
  }

  void OnRenderVariantChanged(CEngineObject* /*object*/) override {
    ++renderVariantCalls;
    events.push_back('V');
  }
  CQuadTree* GetQuadTree() override { return hasTree_ ? &tree : nullptr; }
  void NotifyObjectChanged(CEngineObject* object, uint32_t changeFlags) override {
    changes.push_back({object, changeFlags});
    events.push_back('N');
  }

  CQuadTree tree;
  std::vector<Change> changes;
  int renderVariantCalls = 0;
  // 'N' for a change report, 'V' for the render-variant hook, in call order.
  std::vector<char> events;

 private:
  bool hasTree_ = false;
};

// A render object that writes down what the engine object hands it instead of posting it. Its
// scene object is never changed; Release only counts (the recorder lives on the test's stack).
class RecordingRenderObject final : public CSceneRenderableHandle {
 public:
  RecordingRenderObject() : CSceneRenderableHandle(&scene_), scene_(SceneWorldModelDescription{}) {}
  ~RecordingRenderObject() override = default;

  void Release() override { ++releases; }
  void AddRef() override { ++addRefs; }
  void SetRigidTransform(const RigidTransform& p) override {
    ++placements;
    placement = p;
  }
  void SetPlaced(uint8_t v) override {
    ++visibleCalls;
    visible = v != 0;
  }
  void SetTagWord(uint32_t argb) override {
    ++colourCalls;
    colour = argb;
  }
  void SetDrawFlag(uint8_t /*on*/) override {}
  void SetSettingByte1(uint32_t /*mode*/) override {}
  void SetFlagField7(uint32_t /*variant*/) override {}

  int releases = 0;
  int addRefs = 0;
  int placements = 0;
  RigidTransform placement;
  int visibleCalls = 0;
  bool visible = false;
  int colourCalls = 0;
  uint32_t colour = 0;

 private:
  alignas(16) CSceneWorldModel scene_;
};

}  // namespace qv::test
