// A batch sink that records what the gathering asks for, one line per batch, so that tests compare
// whole batch lists; transforms are kept in a deque (stable addresses, as frame memory has).
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv::test {

struct RecordedBatch {
  enum Kind { kMeshPart, kPrefabPart, kCustom } kind = kMeshPart;
  const void* source = nullptr;  // mesh handle, prefab data, or null
  uint32_t part = 0;
  const CSceneObject* object = nullptr;
  uint32_t vertexKind = 0;
  uint32_t colour = 0;
  const ScaledTransform* transform = nullptr;
  ResourceHandle* material = nullptr;
};

class RecordingBatchSink final : public IGatherBatchSink {
 public:
  void AddMeshPart(const BatchMeshView& view, uint32_t partIndex, const CSceneObject* object,
                   uint32_t vertexKind, uint32_t colour, const ScaledTransform* transform) override {
    RecordedBatch b;
    b.kind = RecordedBatch::kMeshPart;
    b.source = view.mesh;
    b.part = partIndex;
    b.object = object;
    b.vertexKind = vertexKind;
    b.colour = colour;
    b.transform = transform;
    views.push_back(view);
    batches.push_back(b);
  }
  void AddPrefabPart(const CPrefabData& prefab, uint32_t partIndex, const CSceneObject* object,
                     const ScaledTransform* transform, uint32_t vertexKind, ResourceHandle* material,
                     uint32_t colour) override {
    RecordedBatch b;
    b.kind = RecordedBatch::kPrefabPart;
    b.source = &prefab;
    b.part = partIndex;
    b.object = object;
    b.vertexKind = vertexKind;
    b.colour = colour;
    b.transform = transform;
    b.material = material;
    batches.push_back(b);
  }
  void AddCustomObject(ResourceHandle* material, const CSceneObject* object, uint32_t vertexKind) override {
    RecordedBatch b;
    b.kind = RecordedBatch::kCustom;
    b.object = object;
    b.vertexKind = vertexKind;
    b.material = material;
    batches.push_back(b);
  }
  const ScaledTransform* AllocTransform(const ScaledTransform& transform) override {
    if (failAllocations) return nullptr;
    transforms.push_back(transform);
    return &transforms.back();
  }
  uint32_t GetBatchCount() const override { return static_cast<uint32_t>(batches.size()); }

  std::vector<RecordedBatch> batches;
  std::vector<BatchMeshView> views;  // of the mesh parts, in order
  std::deque<ScaledTransform> transforms;
  bool failAllocations = false;
};

// "x,y,z*s" of a transform, two decimals; "-" for none.
inline std::string Describe(const ScaledTransform* t) {
  if (t == nullptr) return "-";
  char text[96];
  std::snprintf(text, sizeof text, "%.2f,%.2f,%.2f*%.3f", t->position.x, t->position.y, t->position.z,
                t->scale);
  return text;
}

}  // namespace qv::test
