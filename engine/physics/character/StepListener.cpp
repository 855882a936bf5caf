#include "engine/physics/character/StepListener.h"

namespace qv {

bool CharacterStepTest(const StepTestInput& input) {
  if (!(input.stepHeight > 0)) return true;
  const btScalar d = input.contactNormal.dot(input.up);
  if (d <= 0.01f || d >= input.cosMaximumSlope) return false;
  if (!input.convexShape) return true;
  const btScalar height = (input.contactPoint - input.lowestPoint).dot(input.up);
  // The character floats its keep distance above what it stands on, farther along a slope.
  const btScalar margin = (input.cosMaximumSlope + 1) * input.keepDistance;
  return !(input.stepHeight - margin > height) || input.surfaceRisesAboveStepHeight;
}

}  // namespace qv
