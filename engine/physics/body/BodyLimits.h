// The ranges a rigid body holds what it is given to, from whichever side it comes (its shape at
// creation, the game module's setters, replicated updates, save records).
#pragma once

#include <LinearMath/btVector3.h>

namespace qv {

// Material: friction 0..kBodyMaxFriction and restitution 0..1. Creation, the setters and
// replicated updates hold values to these ranges (NaN gives 0); a save record outside them is
// refused, which a body's own save never is.
inline constexpr float kBodyMaxFriction = 1000.0f;
inline constexpr float kBodyMaxRestitution = 1.0f;

float ClampFriction(float friction);
float ClampRestitution(float restitution);
bool IsFrictionInRange(float friction);
bool IsRestitutionInRange(float restitution);

// Mass properties, kit units. Shapes carry any finite mass and whatever mass properties their
// stream or their parts give (a list whose masses nearly cancel has a centre far outside it and a
// negative or non-finite tensor); a body holds them to what Bullet steps without NaN:
//   - mass kMinBodyMass..kMaxBodyMass. Above about 1.45e7 kg Bullet takes the inverse mass for
//     zero on every axis (btVector3::fuzzyZero) and drops the body's contacts with fixed bodies,
//     so it sinks through the ground; below a float's range the inverse overflows.
//   - each element of the diagonal inertia from mass x kMinInertiaPerMass (a sphere of the
//     smallest radius shapes take, 0.005, has 0.4 r^2 = 1e-5 per unit of mass) to
//     kMaxBodyInertia. Bullet's gyroscopic term solves a 3x3 system in the inertia whose terms
//     overflow a float between 1e11 and 1e12 at the spin Bullet allows in a 60 Hz step; a diagonal
//     of 0 (Bullet's locked axis) or one whose inverse overflows gives the rolling-resistance rows
//     a zero or infinite denominator; a negative one spins the body up without end.
//   - the centre of mass within kMaxKitCoordinate (PhysicsUnits.h) on each axis.
inline constexpr float kMinBodyMass = 1.0e-3f;
inline constexpr float kMaxBodyMass = 1.0e7f;
inline constexpr float kMinInertiaPerMass = 1.0e-5f;
inline constexpr float kMaxBodyInertia = 1.0e9f;

// 0 (no mass: the body cannot move) for a mass that is not above 0 or not a number; else the mass
// held to its range.
float BoundBodyMass(float mass);
// The diagonal inertia of a body of the given (bounded) mass, each element held to its range (not
// a number counts as too small).
btVector3 BoundBodyInertia(const btVector3& diagonal, float mass);
// Each axis held to kMaxKitCoordinate; not a number gives 0.
btVector3 BoundCenterOfMass(const btVector3& center);

}  // namespace qv
