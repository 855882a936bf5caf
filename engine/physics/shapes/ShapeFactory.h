// Making shapes from the shape stream: a u32 type id, then the type's fields.
#pragma once

#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

// Whether the type id has a shape class.
bool IsShapeType(uint32_t type);

// An empty shape of the type (one reference), or null for an id that has no shape.
CPhysicsShape* CreateShapeOfType(uint32_t type);

// Reads the type id and the shape's fields. Null when the id has no shape (the stream then stands
// right after the id) or the fields are refused (LastShapeError says why; the stream's position
// is then wherever reading stopped).
CPhysicsShape* CreateShapeFromStream(IStreamIn& stream);

// As CreateShapeFromStream for a child met by a composite at the given depth (top shape 0).
// Deeper than kMaxShapeDepth is refused before the id is read.
CPhysicsShape* CreateShapeFromStream(IStreamIn& stream, int depth);

}  // namespace qv
