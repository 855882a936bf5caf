// A recording back end for the batch queue whose objects are real scene objects (so the
// translucent callback can read them) and whose materials are fake addresses, each with its own
// technique: material i has technique "T<i>" in the translucent pass group when its solid sort
// index (the bucket of the grouped order) is not negative. Draws are logged by object name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/render/batch/BatchDrawBackend.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/scene/SceneRenderable.h"

namespace qv::test {

// A material is a position in three parallel stores: handle i, binding i and sort index i. The
// addresses only carry that position through the queue; nothing behind them is read.
class SceneObjectBatchBackend final : public IBatchDrawBackend {
 public:
  // The size of the address arrays, and also the "not found" answer of Index.
  static constexpr size_t kMaxMaterials = 16;

  // Material i's handle; `solidSortIndex` -1: no translucent technique.
  ResourceHandle* AddMaterial(int32_t solidSortIndex) {
    EXPECT_LT(sortIndices_.size(), kMaxMaterials);
    sortIndices_.push_back(solidSortIndex);
    names_[sortIndices_.size() - 1] = "T" + std::to_string(sortIndices_.size() - 1);
    // The address of slot i is the handle. It may be compared but never used as a real
    // ResourceHandle, because only raw bytes lie there.
    return reinterpret_cast<ResourceHandle*>(&handles_[sortIndices_.size() - 1]);
  }
  void Name(const CSceneObject& object, const std::string& name) { objectNames_[&object] = name; }

  std::vector<std::string> log;

  const CMeshData* ResolveMesh(ResourceHandle*) override { return nullptr; }
  // Turns handle i into binding i. Null for an address outside the handles and for a slot that
  // AddMaterial has not given out yet.
  CMaterialBinding* ResolveMaterial(ResourceHandle* material) override {
    const size_t i = Index(material, handles_);
    return i < sortIndices_.size() ? reinterpret_cast<CMaterialBinding*>(&bindings_[i]) : nullptr;
  }
  uint32_t GetMeshPartCount(const CMeshData&) override { return 0; }
  const MeshDrawRecord* GetMeshPart(const CMeshData&, uint32_t) override { return nullptr; }
  BatchObjectInfo DescribeObject(const CSceneObject& object) override {
    BatchObjectInfo info;
    info.transform = object.GetTransform();
    info.colour = object.GetColour();
    // The cast checks nothing itself, so the kind has to be tested first. Other objects keep the
    // default draw list of BatchObjectInfo.
    if (object.GetKind() == kSceneObjectKindRenderable) {
      info.drawList = static_cast<const CSceneRenderable&>(object).GetDrawList();
    }
    return info;
  }
  // Answers only for pass group 0. After AddMaterial(5) and AddMaterial(-1), material 0 gives
  // technique "T0" with sort index 5 and material 1 gives none.
  bool FindTechnique(CMaterialBinding& material, uint32_t, uint32_t passGroup, uint32_t,
                     BatchTechnique* technique) override {
    const size_t i = Index(&material, bindings_);
    // The sign is tested before the conversion to unsigned below, which would turn -1 into
    // 4294967295.
    if (passGroup != 0 || i >= sortIndices_.size() || sortIndices_[i] < 0) return false;
    // BeginTechnique casts this pointer back to a string to log it, so it has to stay the address
    // of a std::string.
    technique->id = &names_[i];
    technique->solidSortIndex = static_cast<uint32_t>(sortIndices_[i]);
    return true;
  }
  // Logs for instance "begin T0 group 0" and reports one pass, so a test can read from the log
  // which technique each draw came under.
  bool BeginTechnique(const void* technique, uint32_t, uint32_t passGroup, uint32_t,
                      uint32_t* passCount) override {
    log.push_back("begin " + *static_cast<const std::string*>(technique) + " group " +
                  std::to_string(passGroup));
    *passCount = 1;
    return true;
  }
  bool BeginPass(uint32_t) override { return true; }
  void EndPass() override {}
  void EndTechnique() override {}
  bool UsesConstant(BatchConstant) override { return true; }
  bool SamplesFrameMap(BatchFrameMap) override { return false; }
  void SetDrawContext(const CViewState*) override {}
  void SetConstant(BatchConstant, const float*, uint32_t) override {}
  bool ApplyMaterial(CMaterialBinding&, const CSceneObject*, bool) override { return false; }
  void ApplyAnimatedTextures(CMaterialBinding&, const CSceneObject*) override {}
  void SetDepthBias(float, float) override {}
  bool IsFrameMapStale() override { return false; }
  void ClearFrameMapStale() override {}
  void ResolveFrameCopy(uint32_t) override {}
  void CommitChanges() override {}
  bool BeginSkinningPose(const CSceneObject&, BatchSkinningPose*) override { return false; }
  void EndSkinningPose(const CSceneObject&) override {}
  const uint8_t* GetSkinningNodes(const CMeshData&, const MeshDrawRecord&) override { return nullptr; }
  void DrawMeshPart(const CMeshData&, const MeshDrawRecord&) override { log.push_back("draw part"); }
  void DrawGeometryPart(const CGeometryChunk&, const MeshDrawRecord&) override { log.push_back("draw part"); }
  void DrawCustomObject(const CSceneObject& object, COcclusionQuerySlot*, const Vec3&) override {
    // Uses find rather than the index operator, so an object without a name is logged as "?" and
    // leaves no entry in the map.
    const auto it = objectNames_.find(&object);
    log.push_back("draw " + (it != objectNames_.end() ? it->second : std::string("?")));
  }

 private:
  struct alignas(16) Thing {
    unsigned char bytes[16];
  };
  // Gives the slot an address lies in, or kMaxMaterials when it lies outside the array. Callers
  // compare the result with the number of added materials, which also rejects that answer while no
  // more than 16 were added.
  template <typename T>
  static size_t Index(const T* p, const Thing (&things)[kMaxMaterials]) {
    const auto* thing = reinterpret_cast<const Thing*>(p);
    return thing >= things && thing < things + kMaxMaterials ? static_cast<size_t>(thing - things)
                                                             : kMaxMaterials;
  }
  // Handles and bindings have separate arrays, so a handle passed where a binding belongs is not
  // found.
  Thing handles_[kMaxMaterials];
  Thing bindings_[kMaxMaterials];
  std::vector<int32_t> sortIndices_;
  std::string names_[kMaxMaterials];  // the techniques (their addresses are their identities)
  std::map<const CSceneObject*, std::string> objectNames_;
};

}  // namespace qv::test
