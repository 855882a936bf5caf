// The loaded world collision data ("ObjRes.WorldPhysics" records) by object-resource name hash
// (see ObjectResources.h).
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

struct CollisionElement;
struct WorldPhysicsListTag;

// A counted collision shape.
class ICollisionShape {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~ICollisionShape() = default;
};

// One world's collision elements; entry i of the shapes belongs to element i. The arrays belong
// to whoever built the data.
class CWorldPhysicsData : public ListNode<WorldPhysicsListTag> {
 public:
  CWorldPhysicsData() = default;
  CWorldPhysicsData(uint32_t key, uint32_t elementCount, CollisionElement* const* elements,
                    ICollisionShape* const* shapes)
      : key_(key), elementCount_(elementCount), elements_(elements), shapes_(shapes) {}
  CWorldPhysicsData(const CWorldPhysicsData&) = delete;
  CWorldPhysicsData& operator=(const CWorldPhysicsData&) = delete;

  uint32_t GetKey() const { return key_; }
  uint32_t GetElementCount() const { return elementCount_; }
  // Null past the count.
  CollisionElement* GetElement(uint32_t index) const;
  ICollisionShape* GetShape(uint32_t index) const;

 private:
  uint32_t key_ = 0;
  uint32_t elementCount_ = 0;
  CollisionElement* const* elements_ = nullptr;
  ICollisionShape* const* shapes_ = nullptr;
};

// The loaded records; a record leaves the list when it is destroyed.
void AddWorldPhysicsData(CWorldPhysicsData* data);
void RemoveWorldPhysicsData(CWorldPhysicsData* data);
// The record whose key matches, or null.
CWorldPhysicsData* FindWorldPhysicsData(uint32_t key);

}  // namespace qv
