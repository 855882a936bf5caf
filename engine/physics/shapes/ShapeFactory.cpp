/*
 * Turns a type id from the stream into a shape object and lets that object read its own fields.
 * Loading recurses when a composite asks for a child, with the depth passed along. The error text
 * is shared by the whole recursion on a thread, so only the call at depth 0 clears it and prints a
 * refusal.
 */
#include "engine/physics/shapes/ShapeFactory.h"

#include <cstdio>

#include "engine/physics/shapes/CompositeShapes.h"
#include "engine/physics/shapes/HullShapes.h"
#include "engine/physics/shapes/MeshShape.h"
#include "engine/physics/shapes/PrimitiveShapes.h"
#include "engine/physics/shapes/ShapeFields.h"

namespace qv {

// The range test relies on the ids from kShapeMesh to kShapeBoundingVolume being contiguous; keep
// it in step with the switch below.
bool IsShapeType(uint32_t type) { return (type >= kShapeMesh && type <= kShapeBoundingVolume) || type == kShapeCylinder; }

CPhysicsShape* CreateShapeOfType(uint32_t type) {
  switch (type) {
    case kShapeMesh:
      return new CPhysicsMeshShape;
    case kShapeBox:
      return new CPhysicsBoxShape;
    case kShapeSphere:
      return new CPhysicsSphereShape;
    case kShapeConvex:
      return new CPhysicsConvexShape;
    case kShapeTransform:
      return new CPhysicsTransformShape;
    case kShapeList:
      return new CPhysicsListShape;
    case kShapeCapsule:
      return new CPhysicsCapsuleShape;
    case kShapeBoundingVolume:
      return new CPhysicsBvShape;
    case kShapeCylinder:
      return new CPhysicsCylinderShape;
    default:
      return nullptr;
  }
}

CPhysicsShape* CreateShapeFromStream(IStreamIn& stream) { return CreateShapeFromStream(stream, 0); }

CPhysicsShape* CreateShapeFromStream(IStreamIn& stream, int depth) {
  if (depth == 0) SetShapeError("");
  // Depth 16 is still accepted and 17 is refused.
  if (depth > kMaxShapeDepth) {
    SetShapeError("shapes nest too deep");
    return nullptr;
  }
  uint32_t type = 0;
  if (!ReadU32(stream, type)) {
    // ReadU32 sets no reason itself, so it is given here.
    SetShapeError("the stream ends before a shape's type id");
    return nullptr;
  }
  CPhysicsShape* shape = CreateShapeOfType(type);
  if (shape == nullptr) {
    SetShapeError("a shape type id has no shape");
    return nullptr;
  }
  if (!shape->LoadNested(stream, depth)) {
    // Gives up the one reference the new shape was created with.
    shape->Release();
    if (depth == 0) std::fprintf(stderr, "physics: a shape of type %u is refused: %s\n", type, LastShapeError());
    return nullptr;
  }
  if (depth == 0) SetShapeError("");
  return shape;
}

}  // namespace qv
