/*
 * Describes each light by the unit shape it is drawn with and tests whether the eye touches that
 * volume. Drawing data starts at LightVolumeShapeOf, whose result MapUnitVolumePoint applies to
 * the corners from UnitVolumeCorners; LightObjectToWorld then carries those points into the world.
 * Shapes leave out the transform's scale, so the matrix and the eye tests each apply it
 * themselves. EyeInsideLightVolume picks a sphere, box or cone test by light type and reads the
 * light directly, except for spots, which go through the shape.
 */
#include "engine/render/lighting/LightVolumes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/scene/SceneLights.h"

namespace qv {
namespace {

// The unit shapes' corners, as UnitShapes.cpp writes them.
constexpr float kA = 0.6616f;
// The corner length is sqrt(0.6616² + 1.0705²), about 1.2584, which must stay in step with
// kLightSphereCornerScale or the eye tests no longer match the drawn sphere.
constexpr float kB = 1.0705f;
const Vec3 kSphereCorners[12] = {
    {-kA, 0, kB}, {kA, 0, kB},   {-kA, 0, -kB}, {kA, 0, -kB}, {0, kB, kA},  {0, kB, -kA},
    {0, -kB, kA}, {0, -kB, -kA}, {kB, kA, 0},   {-kB, kA, 0}, {kB, -kA, 0}, {-kB, -kA, 0},
};
const Vec3 kBoxCorners[8] = {
    {-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
};
const Vec3 kSplitBoxCorners[12] = {
    {-1, 1, 1},  {1, 1, 1},  {-1, -1, 1}, {1, -1, 1}, {-1, 1, 0},   {1, 1, 0},
    {-1, -1, 0}, {1, -1, 0}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
};

// The eye in the light's frame, in world units (rotation undone, scale kept).
Vec3 EyeInLightFrame(const Vec3& eye, const ScaledTransform& t) {
  // The conjugate undoes the rotation only for a unit quaternion. Since scale stays in the result,
  // callers multiply their sizes by it before comparing.
  return t.rotation.Conjugate().RotateVector(eye - t.position);
}

}  // namespace

LightVolumeShape LightVolumeShapeOf(const CSceneLight& light) {
  LightVolumeShape shape;
  const float range = light.GetRange();
  switch (light.GetLightType()) {
    case kSceneLightPoint:
    case kSceneLightCubeProjector:
      shape.kind = LightVolumeKind::kSphere;
      shape.halfDims = Vec3{range, range, range};
      break;
    case kSceneLightDirectional: {
      // The cast is unchecked, so the reported light type must match the concrete class; the other
      // casts here rely on the same rule.
      const Vec3& size = static_cast<const CSceneDirectionalLight&>(light).GetBoxSize();
      shape.kind = LightVolumeKind::kBox;
      // Width and height already count as half extents, while z is a full length: a size of (4, 3,
      // 20) gives (4, 3, 10).
      shape.halfDims = Vec3{size.x, size.y, size.z * 0.5f};
      shape.boxFromOrigin = true;
      break;
    }
    case kSceneLightSpotProjector: {
      const auto& spot = static_cast<const CSceneSpotProjector&>(light);
      shape.kind = LightVolumeKind::kCone;
      // Angles are in radians from the axis to the side plane, so the half width at depth d is d
      // times the tangent.
      shape.tanX = std::tan(spot.GetConeAngles()[0]);
      shape.tanY = std::tan(spot.GetConeAngles()[1]);
      shape.nearZ = std::max(spot.GetNearDistance(), kSpotLeastNear);
      shape.range = range;
      shape.halfDims = Vec3{shape.tanX, shape.tanY, shape.nearZ};
      break;
    }
    case kSceneLightStaticVolume:
      shape.kind = LightVolumeKind::kBox;
      shape.halfDims = static_cast<const CSceneStaticLightVolume&>(light).GetHalfSize();
      break;
    default:
      break;
  }
  return shape;
}

// The pointer refers to constant static arrays that the caller must not free.
uint32_t UnitVolumeCorners(LightVolumeKind kind, const Vec3** corners) {
  switch (kind) {
    case LightVolumeKind::kSphere:
      *corners = kSphereCorners;
      return 12;
    case LightVolumeKind::kBox:
      *corners = kBoxCorners;
      return 8;
    case LightVolumeKind::kCone:
      *corners = kSplitBoxCorners;
      return 12;
    default:
      *corners = nullptr;
      return 0;
  }
}

Vec3 MapUnitVolumePoint(const LightVolumeShape& shape, const Vec3& v) {
  const Vec3& h = shape.halfDims;
  switch (shape.kind) {
    case LightVolumeKind::kCone: {
      // With near 1 and range 9, unit z of -1, 0 and 1 gives depths 1, 5 and 9.
      const float d = shape.nearZ + (v.z + 1.0f) * 0.5f * (shape.range - shape.nearZ);
      return Vec3{v.x * d * shape.tanX, v.y * d * shape.tanY, d};
    }
    case LightVolumeKind::kBox:
      // Adding 1 shifts the box forward: with h.z = 10, unit z from -1 to 1 covers 0 to 20.
      if (shape.boxFromOrigin) return Vec3{v.x * h.x, v.y * h.y, (v.z + 1.0f) * h.z};
      return Vec3{v.x * h.x, v.y * h.y, v.z * h.z};
    default:
      return Vec3{v.x * h.x, v.y * h.y, v.z * h.z};
  }
}

Matrix3x4 LightObjectToWorld(const CSceneLight& light) {
  const ScaledTransform& t = light.GetTransform();
  Matrix3x4 m = t.rotation.ToMatrix3x4();
  const float p[3] = {t.position.x, t.position.y, t.position.z};
  for (int row = 0; row < 3; ++row) {
    // Scale touches only the rotation columns; the position is already in world units.
    for (int column = 0; column < 3; ++column) m.m[row][column] *= t.scale;
    m.m[row][3] = p[row];
  }
  return m;
}

Matrix3x4 InverseTransformMatrix(const ScaledTransform& transform) {
  ScaledTransform inverse = transform;
  // Tested before Invert because a zero scale has no reciprocal.
  if (transform.scale == 0.0f) {
    Matrix3x4 zero;
    for (auto& row : zero.m) std::fill(std::begin(row), std::end(row), 0.0f);
    return zero;
  }
  inverse.Invert();
  Matrix3x4 m = inverse.rotation.ToMatrix3x4();
  const float p[3] = {inverse.position.x, inverse.position.y, inverse.position.z};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) m.m[row][column] *= inverse.scale;
    m.m[row][3] = p[row];
  }
  return m;
}

Matrix3x4 MultiplyAffine3x4(const Matrix3x4& a, const Matrix3x4& b) {
  Matrix3x4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The unstored bottom row counts as (0, 0, 0, 1), so only the last column picks up a's
      // translation. The product applies b first, then a.
      float sum = column == 3 ? a.m[row][3] : 0.0f;
      for (int k = 0; k < 3; ++k) sum += a.m[row][k] * b.m[k][column];
      out.m[row][column] = sum;
    }
  }
  return out;
}

bool EyeInsideBox(const Vec3& eye, float radius, const ScaledTransform& box, const Vec3& halfSize) {
  const Vec3 local = EyeInLightFrame(eye, box);
  const float s = std::fabs(box.scale);
  // Absolute values keep the limits positive for mirrored sizes or scales. Widening each axis
  // separately errs towards inside: past a box corner, an eye slightly farther away than the
  // radius still passes.
  return std::fabs(local.x) <= std::fabs(halfSize.x) * s + radius &&
         std::fabs(local.y) <= std::fabs(halfSize.y) * s + radius &&
         std::fabs(local.z) <= std::fabs(halfSize.z) * s + radius;
}

bool EyeInsideSphere(const Vec3& eye, float radius, const Vec3& centre, float sphereRadius) {
  const float reach = radius + sphereRadius;
  // Comparing squares avoids a root, and spheres that just touch count as meeting.
  return (eye - centre).LengthSquared() <= reach * reach;
}

bool EyeInsideSpotCone(const Vec3& eye, float radius, const CSceneLight& spot) {
  const LightVolumeShape shape = LightVolumeShapeOf(spot);
  const ScaledTransform& t = spot.GetTransform();
  const float s = std::fabs(t.scale);
  const Vec3 local = EyeInLightFrame(eye, t);
  const float range = shape.range * s;
  if (!EyeInsideSphere(eye, radius, t.position, range)) return false;
  // Near and range are lengths and take the scale; the tangents are ratios, which uniform scaling
  // leaves alone.
  if (local.z < shape.nearZ * s - radius || local.z > range + radius) return false;
  // Each side plane through the apex: the distance of the eye beyond it is at most the radius.
  const float beyondX =
      (std::fabs(local.x) - local.z * shape.tanX) / std::sqrt(1.0f + shape.tanX * shape.tanX);
  // Dividing by the plane normal's length makes this a true distance: tangent 0.75, |y| = 5 and z
  // = 4 give (5 - 3) / 1.25 = 1.6. Negative means within the plane.
  const float beyondY =
      (std::fabs(local.y) - local.z * shape.tanY) / std::sqrt(1.0f + shape.tanY * shape.tanY);
  return beyondX <= radius && beyondY <= radius;
}

bool EyeInsideLightVolume(const Vec3& eye, float radius, const CSceneLight& light) {
  const ScaledTransform& t = light.GetTransform();
  switch (light.GetLightType()) {
    case kSceneLightPoint:
      return EyeInsideSphere(eye, radius, t.position,
                             light.GetRange() * std::fabs(t.scale) * kLightSphereCornerScale);
    case kSceneLightCubeProjector: {
      // The light is drawn as the sphere shape but tested as a rotated cube, which encloses all
      // its corners and so errs towards inside.
      const float h = light.GetRange() * kLightSphereCornerScale;
      return EyeInsideBox(eye, radius, t, Vec3{h, h, h});
    }
    case kSceneLightSpotProjector:
      return EyeInsideSpotCone(eye, radius, light);
    case kSceneLightDirectional: {
      const Vec3& size = static_cast<const CSceneDirectionalLight&>(light).GetBoxSize();
      ScaledTransform centred = t;
      // EyeInsideBox expects a centred box, so the centre moves forward by half the scaled length.
      // Length 20 at scale 2 moves it 20 units, and the scaled half length of 20 then covers 0 to
      // 40.
      centred.position = t.position + (size.z * 0.5f * t.scale) * t.rotation.GetForward();
      return EyeInsideBox(eye, radius, centred, Vec3{size.x, size.y, size.z * 0.5f});
    }
    case kSceneLightStaticVolume:
      return EyeInsideBox(eye, radius, t, static_cast<const CSceneStaticLightVolume&>(light).GetHalfSize());
    // Types without a volume, which LightVolumeShapeOf leaves as kNone, never contain the eye.
    default:
      return false;
  }
}

}  // namespace qv
