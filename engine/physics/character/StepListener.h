// The step listener of a character: which steep contacts block the character like a wall, and
// which ones are low enough to be stepped onto.
//
// The proxy asks about each contact that faces up but is steeper than the character's maximum
// slope; a true answer gives that contact an extra vertical plane (the character cannot walk up
// it), a false one leaves it to the plane solver, which lets the character slide up over the edge.
//
// A low contact alone does not make a step: a round bottom touches a slope of angle a at
// radius x (1 - cos a) above its lowest point, however long the slope goes on. So a steep contact
// is a step only where its surface ends within the step height; the proxy looks for the surface
// at the step height above the lowest point and hands the answer in.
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
  // The contact's surface still rises, steeper than the maximum slope, at the step height above
  // the lowest point (a slope or a face too tall to step onto).
  bool surfaceRisesAboveStepHeight = false;
};

// True unless the contact is not steep at all (a wall or a walkable floor), or lies low enough
// below the step height on a surface that ends below it, so that it can be climbed.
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
