// Collision shapes: reference-counted engine objects that each own a Bullet collision shape and
// the values a rigid body takes from its shape (mass, volume, mass properties, extents, and a
// material value passed through to shape visitors).
//
// Contract
// - Made by CreateShapeFromStream from the shape stream (a u32 type id, then the type's fields),
//   by the shape-parameter code, and by CShapeSet for a world's collision data. Used by rigid
//   bodies, phantoms and the world's collision data, which add references.
// - Lengths are engine units (a hundredth of a Bullet unit) except where a field says kit units;
//   mass properties stay in kit units, as Bullet takes them.
// - Stream input is outside input (world data, model files, the game module): every count is
//   bounded by the bytes left, composites nest at most kMaxShapeDepth deep, mesh indices are
//   checked against the vertex count, and non-finite or absurd values are refused. A refused
//   shape is null with the reason in LastShapeError.
// - Threads: shapes are made on the resource-loading thread or the physics thread and handed to
//   the physics thread through resource finalisation. The reference count is not atomic: after
//   the hand-over only the physics thread adds or releases references, and a shape is shared
//   between threads only while no thread changes its count. Bullet shapes are used on the
//   physics thread only.
#pragma once

#include "engine/physics/shapes/CompositeShapes.h"
#include "engine/physics/shapes/HullShapes.h"
#include "engine/physics/shapes/MassProperties.h"
#include "engine/physics/shapes/MeshShape.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/shapes/PrimitiveShapes.h"
#include "engine/physics/shapes/ShapeFactory.h"
#include "engine/physics/shapes/ShapeFields.h"
#include "engine/physics/shapes/ShapeMassProperties.h"
#include "engine/physics/shapes/ShapeSet.h"
