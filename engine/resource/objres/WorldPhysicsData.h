// The loaded world collision data ("ObjRes.WorldPhysics" records) by object-resource name hash
// (see ObjectResources.h).
//
// For now the data is built in memory by whoever makes it (tests, tools): per element its record
// (flags and box, and the BSP when the caller read one with CollisionElement::Read into blocks it
// keeps alive), its collision shape and the shape's placement in model space with that
// placement's inverse (the shape record, as CShapeSet keeps it), and a name-hash table sorted
// for binary search. The resource loader replaces this when it arrives.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/shapes/ShapeSet.h"
#include "engine/resource/objres/CollisionElement.h"

namespace qv {

struct WorldPhysicsListTag;

// Element flag bit 0: collision-only geometry that never moves.
inline constexpr uint16_t kCollisionElementStatic = 0x1;
inline constexpr uint16_t kNoCollisionElement = 0xFFFF;

// One world's collision elements.
class CWorldPhysicsData : public ListNode<WorldPhysicsListTag> {
 public:
  CWorldPhysicsData() = default;
  explicit CWorldPhysicsData(uint32_t key) : key_(key) {}
  CWorldPhysicsData(const CWorldPhysicsData&) = delete;
  CWorldPhysicsData& operator=(const CWorldPhysicsData&) = delete;
  ~CWorldPhysicsData();

  // Appends an element whose shape (a reference is taken; may be null) sits at `transform` in
  // model space; returns its index. Element pointers stay valid until the next AddElement.
  uint16_t AddElement(CollisionElement element, CPhysicsShape* shape, const RigidTransform& transform);
  // Enters a name hash for an element (the table stays sorted by hash).
  void AddName(uint32_t nameHash, uint16_t elementIndex);

  uint32_t GetKey() const { return key_; }
  uint32_t GetElementCount() const { return static_cast<uint32_t>(elements_.size()); }
  // Null past the count.
  CollisionElement* GetElement(uint32_t index);
  CPhysicsShape* GetShape(uint32_t index) const;
  const ShapeSetEntry* GetShapeRecord(uint32_t index) const;
  // The element index of a name hash (binary search), or kNoCollisionElement.
  uint16_t FindElementIndex(uint32_t nameHash) const;

 private:
  struct Element {
    CollisionElement record;
    ShapeRef shape;
    ShapeSetEntry shapeRecord;
  };
  struct Name {
    uint32_t hash;
    uint16_t index;
  };
  uint32_t key_ = 0;
  std::vector<Element> elements_;
  std::vector<Name> names_;
};

// The loaded records; a record leaves the list when it is destroyed.
void AddWorldPhysicsData(CWorldPhysicsData* data);
void RemoveWorldPhysicsData(CWorldPhysicsData* data);
// The record whose key matches, or null.
CWorldPhysicsData* FindWorldPhysicsData(uint32_t key);

}  // namespace qv
