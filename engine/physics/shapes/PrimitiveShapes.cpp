/*
 * Reads box, sphere and capsule fields from a stream, builds the matching Bullet shape and hands
 * the geometry back to callers. A load starts by clearing the object, checks the fields while they
 * are still in engine units, then scales them by 0.01 to kit units for Bullet and the mass
 * properties. Volumes, extents and visitor calls use engine units again. A refused load clears a
 * second time, so no half-filled shape remains.
 */
#include "engine/physics/shapes/PrimitiveShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/shapes/MassProperties.h"
#include "engine/physics/shapes/ShapeFields.h"
#include "engine/physics/system/PhysicsUnits.h"

namespace qv {
namespace {

// In kit units, so 0.5 engine units. LengthsInRange checks magnitude only and lets zero and
// negative lengths through; this floor turns them into a small positive size.
constexpr float kMinKitLength = 0.005f;

}  // namespace

// ---- box ----

void CPhysicsBoxShape::Clear() {
  box_.reset();
  massProperties_ = ShapeMassProperties::Identity();
  halfExtents_ = {0, 0, 0};
  radius_ = mass_ = volume_ = material_ = 0.0f;
}

bool CPhysicsBoxShape::LoadNested(IStreamIn& stream, int) {
  Clear();
  float radius = 0;
  Vec3 half;
  if (!ReadFinite(stream, mass_) || !ReadFinite(stream, material_) || !ReadFinite(stream, radius) ||
      !ReadFiniteVec3(stream, half) || !LengthsInRange({radius, half.x, half.y, half.z})) {
    // The reads write straight into mass_ and material_, so a later refusal must reset them.
    Clear();
    return false;
  }
  halfExtents_ = {std::max(kMinKitLength, half.x * 0.01f), std::max(kMinKitLength, half.y * 0.01f),
                  std::max(kMinKitLength, half.z * 0.01f)};
  // Unlike the half extents, the radius may be zero; a negative one becomes zero.
  radius_ = std::max(radius * 0.01f, 0.0f);
  // Half extents of 50 with radius 5 give a core of 0.5 and an outer size of 0.55 kit units.
  const btVector3 outer = halfExtents_ + btVector3(radius_, radius_, radius_);
  // The constructor takes its default margin out of the extents and setMargin puts it back, so
  // the outer surface stays at half extents + radius with the core at the half extents.
  box_ = std::make_unique<btBoxShape>(outer);
  box_->setMargin(radius_);
  massProperties_ = BoxMassProperties(outer, mass_);
  volume_ = 8.0f * half.x * half.y * half.z;
  return true;
}

// The core without the radius, whereas Describe reports the outer surface.
void CPhysicsBoxShape::GetExtents(Vec3& out) const { out = FromKitUnits(halfExtents_); }

void CPhysicsBoxShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  visitor.Box(transform, FromKitUnits(halfExtents_ + btVector3(radius_, radius_, radius_)), mass_, material_);
}

// ---- sphere ----

void CPhysicsSphereShape::Clear() {
  sphere_.reset();
  massProperties_ = ShapeMassProperties::Identity();
  mass_ = volume_ = material_ = 0.0f;
}

bool CPhysicsSphereShape::LoadNested(IStreamIn& stream, int) {
  Clear();
  float radius = 0;
  if (!ReadFinite(stream, radius) || !ReadFinite(stream, mass_) || !ReadFinite(stream, material_) ||
      !LengthsInRange({radius})) {
    Clear();
    return false;
  }
  const float kitRadius = std::max(kMinKitLength, radius * 0.01f);
  sphere_ = std::make_unique<btSphereShape>(kitRadius);
  massProperties_ = SphereMassProperties(kitRadius, mass_);
  // Going back from the clamped radius keeps the volume in step with the sphere built: a radius of
  // 0.2 counts as 0.5.
  const float r = kitRadius * 100.0f;
  volume_ = 4.1887903f * r * r * r;
  return true;
}

// Half the radius on each axis, as the engine has always reported it for spheres.
void CPhysicsSphereShape::GetExtents(Vec3& out) const {
  // A radius of 40 reports 20; an empty shape reports zero because KitRadius is then 0.
  const float half = KitRadius() * 100.0f / 2.0f;
  out = {half, half, half};
}

void CPhysicsSphereShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  visitor.Sphere(transform, KitRadius() * 100.0f, mass_, material_);
}

// ---- capsule ----

void CPhysicsCapsuleShape::Clear() {
  capsule_.reset();
  massProperties_ = ShapeMassProperties::Identity();
  points_[0] = points_[1] = {0, 0, 0};
  radius_ = mass_ = volume_ = material_ = 0.0f;
}

bool CPhysicsCapsuleShape::LoadNested(IStreamIn& stream, int) {
  Clear();
  float radius = 0;
  Vec3 first, second;
  if (!ReadFinite(stream, mass_) || !ReadFinite(stream, material_) || !ReadFinite(stream, radius) ||
      !ReadFiniteVec3(stream, first) || !ReadFiniteVec3(stream, second) ||
      !LengthsInRange({radius, first.x, first.y, first.z, second.x, second.y, second.z})) {
    Clear();
    return false;
  }
  radius_ = std::max(kMinKitLength, radius * 0.01f);
  points_[0] = ToKitUnits(first);
  points_[1] = ToKitUnits(second);
  const btVector3 gap = points_[1] - points_[0];
  // Points within 0.001 kit units on all three axes count as coincident. The second is then moved
  // by 0.01 on each axis, so the segment has a direction.
  if (std::abs(gap.x()) < 0.001f && std::abs(gap.y()) < 0.001f && std::abs(gap.z()) < 0.001f) {
    points_[1] += btVector3(0.01f, 0.01f, 0.01f);
  }
  const btScalar radii[2] = {radius_, radius_};
  capsule_ = std::make_unique<btMultiSphereShape>(points_, radii, 2);
  massProperties_ = CapsuleMassProperties(points_[0], points_[1], radius_, mass_);
  const float r = radius_ * 100.0f;
  // Measured between the points as read, before the nudge, so coincident points leave just the
  // sphere's volume. Radius 10 and length 100 give about 31416 + 4189 = 35605.
  const float length = first.Distance(second);
  volume_ = std::numbers::pi_v<float> * r * r * length + 1.3333334f * std::numbers::pi_v<float> * r * r * r;
  return true;
}

void CPhysicsCapsuleShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  // Converted to engine units first, because the transform's translation is in those units.
  visitor.Capsule(transform.TransformPoint(FromKitUnits(points_[0])),
                  transform.TransformPoint(FromKitUnits(points_[1])), radius_ * 100.0f, mass_, material_);
}

}  // namespace qv
