// A recording back end for the batch queue with fake effects: materials, scene objects and meshes
// are opaque addresses the fake describes from its own tables (the queue never looks inside
// them); techniques are entries of a table per material and pass group. Every call the queue
// makes is logged as a short line, and every constant set is kept with its values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/render/batch/BatchDrawBackend.h"
#include "engine/render/mesh/GeometryChunk.h"

namespace qv::test {

// A technique's identity is the address of its entry in the backend's `techniques` vector, so
// entries have to stay put once an id has been handed out. The flags are read only while the
// technique is begun.
struct FakeTechnique {
  std::string name;
  // The same default index the engine back end reports for an effect without an annotation.
  uint32_t solidSortIndex = 4;
  uint32_t passes = 1;
  bool usesNodes = false;
  bool samplesCurrent = false;
  bool samplesForced = false;
  bool samplesDiscard = false;
};

struct FakeMaterial {
  std::string name;
  // Technique index (into the backend's techniques) per pass group; -1: none.
  int32_t techniqueByGroup[5] = {-1, -1, -1, -1, -1};
  bool animated = false;
};

// `info` is returned as it stands by DescribeObject, and its `hasOverrides` also decides whether
// ApplyMaterial logs this object's name.
struct FakeObject {
  std::string name;
  BatchObjectInfo info;
  // Skinning pose (nodeCount 0 and no arrays: no pose).
  std::vector<RigidTransform> current;
  // Must hold at least as many entries as `current`, because the pose's node count is taken from
  // `current` alone.
  std::vector<ScaledTransform> stored;
};

// Owns a copy of the values, so a test can check them after the caller's array is gone.
struct ConstantSet {
  BatchConstant constant;
  std::vector<float> values;
};

// Fake addresses point into this object's own storage arrays, and an address is turned back into a
// table index by its distance from the array's start. Addresses taken from one instance therefore
// mean nothing to another, nor to a copy.
class FakeBatchBackend final : public IBatchDrawBackend {
 public:
  // Storage the fake addresses point into: one cache line per thing, never read through.
  static constexpr size_t kMaxThings = 128;

  // Returns the index to put in `techniqueByGroup`. Add every technique before the first
  // FindTechnique: growing the vector can move the entries and leave earlier ids dangling.
  uint32_t AddTechnique(const FakeTechnique& technique) {
    techniques.push_back(technique);
    return static_cast<uint32_t>(techniques.size() - 1);
  }
  // Material i's address (ascending with i: the queue sorts by address).
  CMaterialBinding* AddMaterial(const FakeMaterial& material) {
    // Checked before the push, so index 127 is the last one that passes.
    EXPECT_LT(materials.size(), kMaxThings);
    materials.push_back(material);
    return MaterialAt(materials.size() - 1);
  }
  CMaterialBinding* MaterialAt(size_t i) { return reinterpret_cast<CMaterialBinding*>(&materialStorage_[i]); }
  // Handles have storage of their own, so a material's handle and its binding are different
  // addresses that share one index; ResolveMaterial maps the first to the second.
  ResourceHandle* MaterialHandle(size_t i) { return reinterpret_cast<ResourceHandle*>(&handleStorage_[i]); }
  const CSceneObject* AddObject(const FakeObject& object) {
    EXPECT_LT(objects.size(), kMaxThings);
    objects.push_back(object);
    return ObjectAt(objects.size() - 1);
  }
  const CSceneObject* ObjectAt(size_t i) { return reinterpret_cast<const CSceneObject*>(&objectStorage_[i]); }
  const CMeshData* Mesh() { return reinterpret_cast<const CMeshData*>(&meshStorage_); }
  ResourceHandle* MeshHandle() { return reinterpret_cast<ResourceHandle*>(&meshHandleStorage_); }

  // Only the lines whose text starts with one of the prefixes.
  std::vector<std::string> LogOf(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      for (const char* prefix : prefixes) {
        // Matches at position 0 only: "context" does not pick up "nocontext", but "end" picks up
        // both "end name" and "endpass", so pass "end " for techniques alone.
        if (line.rfind(prefix, 0) == 0) {
          out.push_back(line);
          // A line that fits several prefixes is still listed once.
          break;
        }
      }
    }
    return out;
  }
  uint32_t CountSets(BatchConstant constant) const {
    uint32_t n = 0;
    for (const ConstantSet& set : sets) n += set.constant == constant ? 1 : 0;
    return n;
  }
  // Searches from the newest entry and gives null if the constant was never set. The pointer is
  // into `sets`, so the next SetConstant may invalidate it.
  const ConstantSet* LastSet(BatchConstant constant) const {
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
      if (it->constant == constant) return &*it;
    }
    return nullptr;
  }

  // ---- IBatchDrawBackend
  const CMeshData* ResolveMesh(ResourceHandle* mesh) override {
    return mesh == MeshHandle() ? Mesh() : nullptr;
  }
  CMaterialBinding* ResolveMaterial(ResourceHandle* material) override {
    for (size_t i = 0; i < materials.size(); ++i) {
      // With `allLoaded` false, a material resolves only if its index is a key in `loaded`;
      // otherwise the result is null, as for an unknown handle.
      if (material == MaterialHandle(i)) return loaded.count(i) != 0 || allLoaded ? MaterialAt(i) : nullptr;
    }
    return nullptr;
  }
  uint32_t GetMeshPartCount(const CMeshData&) override { return static_cast<uint32_t>(parts.size()); }
  const MeshDrawRecord* GetMeshPart(const CMeshData&, uint32_t index) override {
    return index < parts.size() ? &parts[index] : nullptr;
  }
  BatchObjectInfo DescribeObject(const CSceneObject& object) override { return Object(&object).info; }
  bool FindTechnique(CMaterialBinding& material, uint32_t, uint32_t passGroup, uint32_t,
                     BatchTechnique* technique) override {
    const FakeMaterial& m = materials[MaterialIndex(&material)];
    // A group outside the five-entry table counts as having no technique, and `technique` is then
    // left untouched.
    if (passGroup >= 5 || m.techniqueByGroup[passGroup] < 0) return false;
    const auto t = static_cast<size_t>(m.techniqueByGroup[passGroup]);
    // Materials or groups that name the same index get the same id, so they compare as one
    // technique.
    technique->id = &techniques[t];
    technique->solidSortIndex = techniques[t].solidSortIndex;
    return true;
  }
  bool BeginTechnique(const void* technique, uint32_t, uint32_t, uint32_t, uint32_t* passCount) override {
    // Casts the id back to the entry, so it must be one that FindTechnique gave out.
    active_ = static_cast<const FakeTechnique*>(technique);
    *passCount = active_->passes;
    log.push_back("begin " + active_->name);
    return true;
  }
  bool BeginPass(uint32_t pass) override {
    log.push_back("pass " + std::to_string(pass));
    return true;
  }
  void EndPass() override { log.push_back("endpass"); }
  void EndTechnique() override {
    // The name is read before the pointer is cleared; calling this without a begun technique would
    // dereference null.
    log.push_back("end " + active_->name);
    active_ = nullptr;
  }
  bool UsesConstant(BatchConstant constant) override {
    // Every constant except the node array is reported as used, whether or not a technique is
    // begun.
    return constant != BatchConstant::kModelObjectNodes || (active_ != nullptr && active_->usesNodes);
  }
  bool SamplesFrameMap(BatchFrameMap map) override {
    if (active_ == nullptr) return false;
    switch (map) {
      case BatchFrameMap::kCurrent:
        return active_->samplesCurrent;
      case BatchFrameMap::kForcedCurrent:
        return active_->samplesForced;
      case BatchFrameMap::kCurrentDiscard:
        return active_->samplesDiscard;
    }
    return false;
  }
  void SetDrawContext(const CViewState* view) override {
    log.push_back(view != nullptr ? "context" : "nocontext");
  }
  void SetConstant(BatchConstant constant, const float* values, uint32_t count) override {
    sets.push_back({constant, std::vector<float>(values, values + count)});
    // The log holds only the enumerator's number; the values are in `sets`, in the same order as
    // the "const" lines.
    log.push_back("const " + std::to_string(static_cast<uint32_t>(constant)));
  }
  bool ApplyMaterial(CMaterialBinding& material, const CSceneObject* object, bool withOverrides) override {
    const size_t m = MaterialIndex(&material);
    // The suffix needs the flag, an object and that object's own overrides: material "a" on object
    // "b" logs "apply a +b", otherwise just "apply a".
    const bool overrides = withOverrides && object != nullptr && Object(object).info.hasOverrides;
    log.push_back("apply " + materials[m].name + (overrides ? " +" + Object(object).name : ""));
    return materials[m].animated;
  }
  void ApplyAnimatedTextures(CMaterialBinding& material, const CSceneObject*) override {
    log.push_back("animate " + materials[MaterialIndex(&material)].name);
  }
  void SetDepthBias(float bias, float slopeScale) override {
    // std::to_string prints six decimals, so a bias of 0.001 and a slope of 2 log as "bias
    // 0.001000 2.000000".
    log.push_back("bias " + std::to_string(bias) + " " + std::to_string(slopeScale));
  }
  bool IsFrameMapStale() override { return stale; }
  // Neither this nor the query above is logged, and ResolveFrameCopy leaves the flag alone, so
  // only this call resets it.
  void ClearFrameMapStale() override { stale = false; }
  void ResolveFrameCopy(uint32_t mode) override { log.push_back("resolve " + std::to_string(mode)); }
  void CommitChanges() override {}
  bool BeginSkinningPose(const CSceneObject& object, BatchSkinningPose* pose) override {
    const FakeObject& o = Object(&object);
    // A refused pose takes no lock, so EndSkinningPose belongs only after a true result; balanced
    // calls bring `poseLocks` back to 0.
    if (o.current.empty()) return false;
    pose->current = o.current.data();
    pose->stored = o.stored.data();
    pose->nodeCount = static_cast<uint32_t>(o.current.size());
    ++poseLocks;
    return true;
  }
  void EndSkinningPose(const CSceneObject&) override { --poseLocks; }
  const uint8_t* GetSkinningNodes(const CMeshData&, const MeshDrawRecord&) override {
    // One list serves every part, whichever record is asked about.
    return skinningNodes.data();
  }
  void DrawMeshPart(const CMeshData&, const MeshDrawRecord& part) override {
    // The index comes from pointer subtraction, so the record must be an element of `parts`, as
    // GetMeshPart returns, and not a copy.
    log.push_back("draw part " + std::to_string(&part - parts.data()));
  }
  void DrawCustomObject(const CSceneObject& object, COcclusionQuerySlot*, const Vec3&) override {
    log.push_back("draw " + Object(&object).name);
  }

  std::vector<FakeTechnique> techniques;
  std::vector<FakeMaterial> materials;
  std::vector<FakeObject> objects;
  std::vector<MeshDrawRecord> parts;
  std::vector<uint8_t> skinningNodes;
  std::map<size_t, bool> loaded;
  bool allLoaded = true;
  bool stale = false;
  int poseLocks = 0;
  std::vector<std::string> log;
  std::vector<ConstantSet> sets;

 private:
  // Size and alignment are both 64, so array neighbours lie exactly 64 bytes apart and ascend with
  // the index.
  struct alignas(64) Thing {
    unsigned char bytes[64];
  };
  size_t MaterialIndex(const CMaterialBinding* m) const {
    // Subtracting Thing pointers counts elements, not bytes: an address 192 bytes into the storage
    // is material 3.
    return static_cast<size_t>(reinterpret_cast<const Thing*>(m) - materialStorage_);
  }
  const FakeObject& Object(const CSceneObject* o) const {
    return objects[static_cast<size_t>(reinterpret_cast<const Thing*>(o) - objectStorage_)];
  }
  Thing materialStorage_[kMaxThings];
  Thing handleStorage_[kMaxThings];
  Thing objectStorage_[kMaxThings];
  Thing meshStorage_;
  Thing meshHandleStorage_;
  // Set from BeginTechnique to EndTechnique and null otherwise, which makes SamplesFrameMap answer
  // false between techniques.
  const FakeTechnique* active_ = nullptr;
};

}  // namespace qv::test
