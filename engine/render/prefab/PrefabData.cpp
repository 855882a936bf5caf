// A loaded prefab's queries: counts, groups, instances, materials, the level-of-detail walk and
// the run ranges the gathering and shadow walks draw.
#include "engine/render/prefab/Prefab.h"

namespace qv {

const CGeometryChunk& CPrefabData::GetChunk() const { return chunk_; }
uint32_t CPrefabData::GetGroupCount() const { return groupCount_; }
uint32_t CPrefabData::GetPartSlotCount() const { return partSlotCount_; }
uint32_t CPrefabData::GetMaterialCount() const { return materialCount_; }
uint32_t CPrefabData::GetInstanceCount() const { return instanceCount_; }
const PrefabLodGroup& CPrefabData::GetGroup(uint32_t index) const { return groups_[index]; }
const PrefabInstance& CPrefabData::GetInstance(uint32_t index) const { return instances_[index]; }

ResourceHandle* CPrefabData::GetMaterial(uint32_t slot) const {
  return slot < materialCount_ ? materials_[slot].Get() : nullptr;
}

uint32_t CPrefabData::SelectGroup(uint32_t root, float metric) const {
  if (root >= groupCount_) return kPrefabNoGroup;
  uint32_t at = root;
  // Chains were checked for cycles at load; the step bound only keeps a fault from hanging.
  for (uint32_t steps = 0; steps < groupCount_; ++steps) {
    const PrefabLodGroup& group = groups_[at];
    if (group.finer == kPrefabNoGroup || !(metric <= group.finerDistance)) break;
    at = group.finer;
  }
  return at;
}

PrefabPartRun CPrefabData::GetViewRun(const PrefabLodGroup& group) {
  return {group.runEnds[2], group.runEnds[3]};
}

PrefabPartRun CPrefabData::GetShadowRun(const PrefabLodGroup& group, uint32_t level) {
  if (level > 2) return {group.firstPart, group.firstPart};
  return {group.firstPart, group.runEnds[level]};
}

PrefabPartRun CPrefabData::GetChildRange(const PrefabLodGroup& group) {
  return {group.firstChild, uint32_t{group.firstChild} + group.childCount};
}

uint32_t CPrefabData::GetDataSize() const { return chunk_.vertexBytes + chunk_.indexBytes; }

}  // namespace qv
