// The placed shapes of a world's collision data.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

struct ShapeSetEntry {
  RigidTransform transform;
  RigidTransform inverse;
};

class CShapeSet {
 public:
  CShapeSet() = default;
  CShapeSet(const CShapeSet&) = delete;
  CShapeSet& operator=(const CShapeSet&) = delete;
  ~CShapeSet() { Clear(); }

  // Stream: u32 count C, then C times a placement and a shape. A shape that cannot be made is
  // kept as null. False (the set empty) when the count cannot fit in the stream or the stream
  // ends inside a placement.
  bool Load(IStreamIn& stream);

  // For an index below the count: the shape with a reference added (null for a slot whose shape
  // could not be made) and its entry; true. Otherwise the out shape is released and cleared, the
  // entry set to null, and false.
  bool Get(uint32_t index, CPhysicsShape*& shape, const ShapeSetEntry*& entry) const;

  void Clear();
  uint32_t Count() const { return static_cast<uint32_t>(shapes_.size()); }

 private:
  std::vector<CPhysicsShape*> shapes_;
  std::vector<ShapeSetEntry> entries_;
};

}  // namespace qv
