// The volume that drives a visibility walk: a point (the eye alone), a view (eye, axis, far
// distance and the near plane through the eye) or a sphere (a light's reach). The walk reads the
// eye for distances and portal sides, and the kind for the extra portal and sphere tests.
// A plain value; any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"

namespace qv {

enum class ViewVolumeKind : uint32_t { kPoint = 0, kView = 1, kSphere = 2 };

struct ViewVolume {
  ViewVolumeKind kind = ViewVolumeKind::kPoint;
  Vec3 eye;             // the point, the view's eye or the sphere's centre
  Vec3 axis;            // view: the unit view axis; sphere: the direction given
  float farDistance = 0.0f;
  float farSquared = 0.0f;
  Vec4 nearPlane;       // view: (axis, axis·eye)
  float radius = 0.0f;  // sphere
  Sphere sphere;        // sphere: the same centre and radius

  static ViewVolume InitPoint(const Vec3& eye);
  // `axis` is normalised here (a zero axis keeps (0, 0, 1)).
  static ViewVolume InitView(const Vec3& eye, const Vec3& axis, float farDistance);
  static ViewVolume InitSphere(const Vec3& centre, const Vec3& direction, float radius);
};

}  // namespace qv
