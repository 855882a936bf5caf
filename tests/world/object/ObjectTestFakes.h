// Fakes for the engine-object tests: a side that records what objects report to it and owns a
// real quadtree, and a render object that records what it is told.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/object/RenderObject.h"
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

class RecordingRenderObject final : public IRenderObject {
 public:
  void Release() override { ++releases; }
  void AddRef() override { ++addRefs; }
  void SetPlacement(const RigidTransform& p) override {
    ++placements;
    placement = p;
  }
  void SetVisible(bool v) override {
    ++visibleCalls;
    visible = v;
  }
  void SetColor(uint32_t argb) override {
    ++colourCalls;
    colour = argb;
  }
  void SetSecondSwitch(bool /*on*/) override {}
  void SetRenderMode(uint32_t /*mode*/) override {}
  void SetRenderVariant(uint16_t /*variant*/) override {}

  int releases = 0;
  int addRefs = 0;
  int placements = 0;
  RigidTransform placement;
  int visibleCalls = 0;
  bool visible = false;
  int colourCalls = 0;
  uint32_t colour = 0;
};

}  // namespace qv::test
