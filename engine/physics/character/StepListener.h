// The step listener of a character: which steep contacts block the character like a wall, and
// which ones are low enough to be stepped onto.
//
// The proxy asks about each contact that faces up but is steeper than the character's maximum
// slope; a true answer gives that contact an extra vertical plane (the character cannot walk up
// it), a false one leaves it to the plane solver, which lets the character slide up over the edge.
// Kit units throughout.
#pragma once

#include <LinearMath/btVector3.h>

namespace qv {

struct StepTestInput {
  btScalar stepHeight;       // 0 switches the listener off
  btScalar cosMaximumSlope;  // the proxy's cosine of its maximum slope
  btScalar keepDistance;     // the proxy's keep distance
  btVector3 up;              // unit
  btVector3 contactNormal;   // out of the obstacle
  btVector3 contactPoint;    // on the obstacle
  bool convexShape;          // the character's shape
  btVector3 lowestPoint;     // the shape's supporting vertex along -up, at the character's position
};

// True unless the contact is not steep at all (a wall or a walkable floor) or lies low enough
// below the step height to be climbed.
bool CharacterStepTest(const StepTestInput& input);

class CharacterStepListener {
 public:
  explicit CharacterStepListener(btScalar stepHeight) : stepHeight_(stepHeight) {}
  btScalar StepHeight() const { return stepHeight_; }
  bool IsActive() const { return stepHeight_ > 0; }

 private:
  btScalar stepHeight_;
};

}  // namespace qv
