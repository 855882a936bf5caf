// The engine's own objects behind the faces the game module hands back to IEnginePhysics. The
// faces are pure interfaces, so the game may pass objects of its own making: only the engine's
// objects are recognised (by their dynamic type); anything else reads as null.
//
// Threads: any (pure lookups).
#pragma once

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"

namespace qv {

inline CPhysicsShape* EngineShape(IPhysicsShape* shape) { return dynamic_cast<CPhysicsShape*>(shape); }
inline CPhysicsRigidBody* EngineBody(IPhysicsRigidBody* body) { return dynamic_cast<CPhysicsRigidBody*>(body); }

}  // namespace qv
