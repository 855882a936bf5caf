// The ranges a rigid body holds what it is given to, from whichever side it comes (creation, the
// game module's setters, replicated updates, save records).
#pragma once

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

}  // namespace qv
