/*
 * Loads a counted list of placed shapes and hands them out by index. Shapes and entries sit in two
 * vectors that grow together, so one index serves both. The set holds a reference to each non-null
 * shape until Clear, which Load also runs first.
 */
#include "engine/physics/shapes/ShapeSet.h"

#include "engine/physics/shapes/ShapeFactory.h"
#include "engine/physics/shapes/ShapeFields.h"

namespace qv {
namespace {

// A placement (28 bytes) and at least a type id.
constexpr uint64_t kMinEntryBytes = 32;

}  // namespace

bool CShapeSet::Load(IStreamIn& stream) {
  Clear();
  uint32_t count = 0;
  if (!ReadU32(stream, count)) {
    SetShapeError("the stream ends before a shape set's count");
    return false;
  }
  if (!CountFits(stream, count, kMinEntryBytes, "a shape set's count exceeds its stream")) return false;
  shapes_.reserve(count);
  entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ShapeSetEntry entry;
    if (!ReadRigidTransform(stream, entry.transform)) {
      Clear();
      return false;
    }
    entry.inverse = entry.transform;
    entry.inverse.Invert();
    entries_.push_back(entry);
    // A null is stored as well; skipping it would shift later shapes away from their entries.
    shapes_.push_back(CreateShapeFromStream(stream));
  }
  return true;
}

bool CShapeSet::Get(uint32_t index, CPhysicsShape*& shape, const ShapeSetEntry*& entry) const {
  if (index >= shapes_.size()) {
    // The caller's pointer must come in null or holding a reference, which is given up here.
    if (shape != nullptr) shape->Release();
    shape = nullptr;
    entry = nullptr;
    return false;
  }
  shape = shapes_[index];
  if (shape != nullptr) shape->AddRef();
  // Points into the set's own vector, so it is valid only until the next Load or Clear.
  entry = &entries_[index];
  return true;
}

void CShapeSet::Clear() {
  for (CPhysicsShape* shape : shapes_) {
    if (shape != nullptr) shape->Release();
  }
  shapes_.clear();
  entries_.clear();
}

}  // namespace qv
