#include "engine/resource/objres/WorldPhysicsData.h"

#include <algorithm>
#include <utility>

#include "engine/physics/shapes/ShapeFields.h"

namespace qv {

CWorldPhysicsData::~CWorldPhysicsData() { RemoveWorldPhysicsData(this); }

uint16_t CWorldPhysicsData::AddElement(CollisionElement element, CPhysicsShape* shape,
                                       const RigidTransform& transform) {
  if (shape != nullptr) shape->AddRef();
  elements_.push_back(Element{std::move(element), ShapeRef(shape), ShapeSetEntry{transform, InvertRigid(transform)}});
  return static_cast<uint16_t>(elements_.size() - 1);
}

void CWorldPhysicsData::AddName(uint32_t nameHash, uint16_t elementIndex) {
  const auto at = std::lower_bound(names_.begin(), names_.end(), nameHash,
                                   [](const Name& name, uint32_t hash) { return name.hash < hash; });
  names_.insert(at, Name{nameHash, elementIndex});
}

CollisionElement* CWorldPhysicsData::GetElement(uint32_t index) {
  return index < elements_.size() ? &elements_[index].record : nullptr;
}

CPhysicsShape* CWorldPhysicsData::GetShape(uint32_t index) const {
  return index < elements_.size() ? elements_[index].shape.get() : nullptr;
}

const ShapeSetEntry* CWorldPhysicsData::GetShapeRecord(uint32_t index) const {
  return index < elements_.size() ? &elements_[index].shapeRecord : nullptr;
}

uint16_t CWorldPhysicsData::FindElementIndex(uint32_t nameHash) const {
  const auto at = std::lower_bound(names_.begin(), names_.end(), nameHash,
                                   [](const Name& name, uint32_t hash) { return name.hash < hash; });
  return at != names_.end() && at->hash == nameHash ? at->index : kNoCollisionElement;
}

namespace {
IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>& DataList() {
  static IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag> list;
  return list;
}
}  // namespace

void AddWorldPhysicsData(CWorldPhysicsData* data) {
  if (data != nullptr && !data->ListNode<WorldPhysicsListTag>::IsLinked()) DataList().PushBack(*data);
}

void RemoveWorldPhysicsData(CWorldPhysicsData* data) {
  if (data != nullptr && data->ListNode<WorldPhysicsListTag>::IsLinked())
    IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>::Remove(*data);
}

CWorldPhysicsData* FindWorldPhysicsData(uint32_t key) {
  for (CWorldPhysicsData& data : DataList()) {
    if (data.GetKey() == key) return &data;
  }
  return nullptr;
}

}  // namespace qv
