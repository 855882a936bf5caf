// Constraints and actions: joints between two rigid bodies and per-substep callbacks on one body.
//
// Who calls it: the engine physics interface (for the game module) and model physics. Constraint
// data is made first, from arguments (Make*Constraint) or from a constraint stream
// (ReadConstraintData, outside input: model files and the game module), and then instanced between
// two bodies of one simulation by AddConstraint. Data may be wrapped in a breakable constraint,
// which switches the instance off when the solver needs more than its threshold, reports the break
// once to a callback and can be repaired. An action calls its callback with the body and the
// substep's length after every substep of its simulation. The game module holds data, breakable
// wrappers and joints through their faces (ConstraintFace.h), which name no Bullet type.
//
// Units: pivots are given in engine units in the origin frame of their own body and stored x 0.01
// (kit units); axes are body-space directions; angles are radians.
//
// How the kinds map onto Bullet (ConstraintInstance.cpp):
//   ball and socket -> btPoint2PointConstraint;
//   stiff spring    -> CStiffSpringConstraint, a one-row constraint holding the pivots' distance;
//   hinge           -> btHingeConstraint on the two axes;
//   limited hinge   -> btHingeConstraint on frames built from axis and perpendicular axis, with
//                      the angle limits, and friction as a zero-speed motor of bounded impulse;
//   ragdoll         -> CRagdollConstraint, our own: pivots together, an asymmetric cone, plane
//                      and twist limits and friction (Bullet's cone-twist joint has a symmetric
//                      twist and no plane limits);
//   wheel           -> btGeneric6DofSpring2Constraint: free spin about the axle, travel along
//                      the suspension axis within its limits against a spring, everything else
//                      locked;
//   prismatic       -> btSliderConstraint: travel along the axis within its limits, no rotation,
//                      friction as a zero-speed linear motor of bounded force.
// Breaking uses Bullet's breaking impulse threshold (per solver row), polled after every substep.
//
// Threads: the side's thread. Action callbacks and break callbacks come from inside the step and
// must not add or remove world objects.
#pragma once

#include "engine/physics/constraint/BreakableConstraint.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/constraint/PhysicsAction.h"
#include "engine/physics/constraint/PhysicsConstraint.h"
