/*
 * Builds shapes out of other shapes: one child moved by a placement, a list of children, and a
 * child paired with a bounding shape. LoadNested reads the parts from a stream, recursing through
 * CreateShapeFromStream with a greater depth, and ends in Build, which clears the old state and
 * fills in the new. The Bullet compounds point at shapes that belong to the children, so the
 * children must be held as long as the compound is.
 */
#include "engine/physics/shapes/CompositeShapes.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/shapes/MassProperties.h"
#include "engine/physics/shapes/ShapeFactory.h"
#include "engine/physics/shapes/ShapeFields.h"
#include "engine/physics/system/PhysicsUnits.h"

namespace qv {
namespace {

// Room given around each child's box in a list's extents, in kit units.
constexpr float kListExtentsTolerance = 0.1f;

// A finite placement whose position lies inside any world.
bool PlacementInRange(const RigidTransform& t) {
  // The rotation is listed too, because the range test at the end looks at the position alone and
  // would let a NaN rotation through.
  const float values[] = {t.position.x, t.position.y, t.position.z,
                          t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  // Multiplying by 0.01 turns engine units into kit units, so a position of 250 is tested as 2.5.
  return std::abs(t.position.x) * 0.01f <= kMaxKitCoordinate && std::abs(t.position.y) * 0.01f <= kMaxKitCoordinate &&
         std::abs(t.position.z) * 0.01f <= kMaxKitCoordinate;
}

}  // namespace

// ---- transform ----

void CPhysicsTransformShape::Clear() {
  // The compound holds plain pointers to the child's Bullet shape, so it goes before the reference
  // to the child is dropped.
  compound_.reset();
  child_ = ShapeRef();
  placement_ = RigidTransform();
  massProperties_ = ShapeMassProperties::Identity();
}

bool CPhysicsTransformShape::LoadNested(IStreamIn& stream, int depth) {
  Clear();
  RigidTransform placement;
  if (!ReadRigidTransform(stream, placement)) return false;
  if (!PlacementInRange(placement)) {
    SetShapeError("a transform shape's position is out of range");
    return false;
  }
  ShapeRef child(CreateShapeFromStream(stream, depth + 1));
  if (!child) return false;
  return Build(placement, std::move(child));
}

bool CPhysicsTransformShape::Build(const RigidTransform& placement, ShapeRef child) {
  Clear();
  if (!child || !PlacementInRange(placement)) return false;
  placement_ = placement;
  child_ = std::move(child);
  const btTransform kitPlacement = ToKitTransform(placement_);
  // A child without a kit shape still gives a valid transform shape: compound_ stays null, while
  // the mass properties are worked out as usual.
  if (btCollisionShape* childShape = child_->GetKitShape()) {
    compound_ = std::make_unique<btCompoundShape>(false, 1);
    compound_->addChildShape(kitPlacement, childShape);
  }
  const PlacedMassProperties part{child_->MassProperties(), child_->GetMass(), kitPlacement};
  massProperties_ = CombineMassProperties({&part, 1});
  return true;
}

void CPhysicsTransformShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  if (child_) child_->Describe(visitor, RigidTransform::Compose(transform, placement_));
}

// ---- list ----

void CPhysicsListShape::Clear() {
  compound_.reset();
  children_.clear();
  massProperties_ = ShapeMassProperties::Identity();
  extents_ = {};
  mass_ = volume_ = 0.0f;
}

bool CPhysicsListShape::LoadNested(IStreamIn& stream, int depth) {
  Clear();
  uint32_t count = 0;
  if (!ReadU32(stream, count)) {
    SetShapeError("the stream ends inside a list shape");
    return false;
  }
  // Each child takes at least its type id.
  if (!CountFits(stream, count, 4, "a list shape's child count exceeds its stream")) return false;
  // Children gather in a local vector, so a failure halfway leaves the list as Clear left it, with
  // no partial content.
  std::vector<ShapeRef> children;
  children.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ShapeRef child(CreateShapeFromStream(stream, depth + 1));
    if (!child) return false;
    children.push_back(std::move(child));
  }
  return Build(std::move(children));
}

bool CPhysicsListShape::Build(std::vector<ShapeRef> children) {
  Clear();
  for (const ShapeRef& child : children) {
    if (!child) return false;
  }
  children_ = std::move(children);
  compound_ = std::make_unique<btCompoundShape>(true, static_cast<int>(children_.size()));
  std::vector<PlacedMassProperties> parts;
  btVector3 low(0, 0, 0), high(0, 0, 0);  // the box holds the origin
  for (const ShapeRef& child : children_) {
    mass_ += child->GetMass();
    volume_ += child->GetVolume();
    parts.push_back({child->MassProperties(), child->GetMass(), btTransform::getIdentity()});
    btCollisionShape* shape = child->GetKitShape();
    // A child without a kit shape counts toward mass and volume but adds nothing to the box or the
    // compound.
    if (shape == nullptr) continue;
    btVector3 childLow, childHigh;
    shape->getAabb(btTransform::getIdentity(), childLow, childHigh);
    const btVector3 tolerance(kListExtentsTolerance, kListExtentsTolerance, kListExtentsTolerance);
    low.setMin(childLow - tolerance);
    high.setMax(childHigh + tolerance);
    // A nested compound is flattened: its parts go in directly with their own transforms, which
    // still hold because list children sit at identity. The parts belong to the nested shape,
    // which children_ keeps.
    if (shape->isCompound()) {
      auto* nested = static_cast<btCompoundShape*>(shape);
      for (int c = 0; c < nested->getNumChildShapes(); ++c) {
        compound_->addChildShape(nested->getChildTransform(c), nested->getChildShape(c));
      }
    } else {
      compound_->addChildShape(btTransform::getIdentity(), shape);
    }
  }
  // A single child box from 1 to 2 on an axis gives low 0 and high 2 + 0.1 = 2.1, so half is 1.05
  // kit units and the extent is 105 engine units.
  const btVector3 half = (high - low) * 0.5f * 100.0f;
  extents_ = {half.x(), half.y(), half.z()};
  massProperties_ = CombineMassProperties(parts);
  return true;
}

void CPhysicsListShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  for (const ShapeRef& child : children_) child->Describe(visitor, transform);
}

// ---- bounding volume ----

void CPhysicsBvShape::Clear() {
  bounding_ = ShapeRef();
  child_ = ShapeRef();
  massProperties_ = ShapeMassProperties::Identity();
}

bool CPhysicsBvShape::LoadNested(IStreamIn& stream, int depth) {
  Clear();
  ShapeRef bounding(CreateShapeFromStream(stream, depth + 1));
  if (!bounding) return false;
  ShapeRef child(CreateShapeFromStream(stream, depth + 1));
  if (!child) return false;
  // Build refuses the same case, but without a message, so the test is made here first to set the
  // error.
  if (!bounding->HasKitShape() || !child->HasKitShape()) {
    SetShapeError("a bounding-volume shape's parts have no physics shape");
    return false;
  }
  return Build(std::move(bounding), std::move(child));
}

bool CPhysicsBvShape::Build(ShapeRef bounding, ShapeRef child) {
  Clear();
  if (!bounding || !child || !bounding->HasKitShape() || !child->HasKitShape()) return false;
  bounding_ = std::move(bounding);
  child_ = std::move(child);
  // Mass properties come from the child alone; the bounding shape adds nothing.
  massProperties_ = child_->MassProperties();
  return true;
}

float CPhysicsBvShape::GetMass() const {
  if (child_) return child_->GetMass();
  return bounding_ ? bounding_->GetMass() : 0.0f;
}

float CPhysicsBvShape::GetVolume() const {
  if (child_) return child_->GetVolume();
  return bounding_ ? bounding_->GetVolume() : 0.0f;
}

void CPhysicsBvShape::GetExtents(Vec3& out) const {
  // The child's box is preferred, then the bounding shape's; a cleared shape answers 1 on each
  // axis.
  if (child_ && child_->HasKitShape()) {
    out = GenericExtents(child_->GetKitShape());
  } else if (bounding_ && bounding_->HasKitShape()) {
    out = GenericExtents(bounding_->GetKitShape());
  } else {
    out = {1.0f, 1.0f, 1.0f};
  }
}

void CPhysicsBvShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  if (child_) child_->Describe(visitor, transform);
}

}  // namespace qv
