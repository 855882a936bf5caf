#include "engine/physics/body/BodyLimits.h"

namespace qv {
namespace {

float Clamp(float value, float maximum) {
  if (!(value > 0.0f)) return 0.0f;  // NaN too
  return value > maximum ? maximum : value;
}

bool InRange(float value, float maximum) { return value >= 0.0f && value <= maximum; }  // false for NaN

}  // namespace

float ClampFriction(float friction) { return Clamp(friction, kBodyMaxFriction); }
float ClampRestitution(float restitution) { return Clamp(restitution, kBodyMaxRestitution); }
bool IsFrictionInRange(float friction) { return InRange(friction, kBodyMaxFriction); }
bool IsRestitutionInRange(float restitution) { return InRange(restitution, kBodyMaxRestitution); }

}  // namespace qv
