#include "engine/resource/objres/WorldPhysicsData.h"

namespace qv {

CollisionElement* CWorldPhysicsData::GetElement(uint32_t index) const {
  return index < elementCount_ && elements_ != nullptr ? elements_[index] : nullptr;
}

ICollisionShape* CWorldPhysicsData::GetShape(uint32_t index) const {
  return index < elementCount_ && shapes_ != nullptr ? shapes_[index] : nullptr;
}

namespace {
IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>& DataList() {
  static IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag> list;
  return list;
}
}  // namespace

void AddWorldPhysicsData(CWorldPhysicsData* data) {
  if (data != nullptr) DataList().PushBack(*data);
}

void RemoveWorldPhysicsData(CWorldPhysicsData* data) {
  if (data != nullptr) IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>::Remove(*data);
}

CWorldPhysicsData* FindWorldPhysicsData(uint32_t key) {
  for (CWorldPhysicsData& data : DataList()) {
    if (data.GetKey() == key) return &data;
  }
  return nullptr;
}

}  // namespace qv
