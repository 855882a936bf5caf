/*
 * Builds Bullet convex hulls from stream fields: one shape takes its points as stored, in kit
 * units, the other generates them in engine units and converts them. Both loads clear the shape
 * first, then read and check under one `ok` flag, so the first failure stops further reads. The
 * hull is made only after all the input has passed; on failure the shape is cleared again and the
 * caller gets false.
 */
#include "engine/physics/shapes/HullShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Quaternion.h"
#include "engine/physics/shapes/MassProperties.h"
#include "engine/physics/shapes/ShapeFields.h"
#include "engine/physics/system/PhysicsUnits.h"

namespace qv {
namespace {

constexpr uint64_t kVertexBytes = 12;
constexpr uint64_t kPlaneBytes = 16;

// The points must not be empty, since the first one is dereferenced; both callers see to that.
// Bullet copies the points, so the vector may go afterwards. The stride is a whole btVector3, not
// three floats.
std::unique_ptr<btConvexHullShape> MakeHull(const std::vector<btVector3>& points, float margin) {
  auto hull = std::make_unique<btConvexHullShape>(points.front().m_floats, static_cast<int>(points.size()),
                                                  static_cast<int>(sizeof(btVector3)));
  hull->setMargin(margin);
  return hull;
}

bool ReadKitPoint(IStreamIn& stream, btVector3& out) {
  Vec3 v;
  if (!ReadFiniteVec3(stream, v)) return false;
  if (std::abs(v.x) > kMaxKitCoordinate || std::abs(v.y) > kMaxKitCoordinate || std::abs(v.z) > kMaxKitCoordinate) {
    SetShapeError("a shape vertex is out of range");
    return false;
  }
  out = btVector3(v.x, v.y, v.z);
  return true;
}

}  // namespace

// ---- convex ----

void CPhysicsConvexShape::Clear() {
  hull_.reset();
  massProperties_ = ShapeMassProperties::Identity();
  mass_ = volume_ = material_ = 0.0f;
}

bool CPhysicsConvexShape::LoadNested(IStreamIn& stream, int) {
  Clear();
  float radius = 0;
  uint32_t vertexCount = 0, planeCount = 0;
  bool ok = ReadFinite(stream, mass_) && ReadFinite(stream, material_);
  ok = ok && ReadShapeMassProperties(stream, massProperties_) == 0;
  ok = ok && ReadFinite(stream, volume_) && ReadFinite(stream, radius) && LengthsInRange({radius});
  if (ok && (!ReadU32(stream, vertexCount) || !ReadU32(stream, planeCount))) {
    SetShapeError("the stream ends inside a convex shape");
    ok = false;
  }
  // Both counts are checked before anything is allocated, so a short stream cannot ask for a huge
  // vector. The sum is taken in 64 bits to keep it from wrapping: 8 vertices and 6 planes need 8 *
  // 12 + 6 * 16 = 192 bytes.
  ok = ok && CountFits(stream, vertexCount, kVertexBytes, "a convex shape's vertex count exceeds its stream") &&
       CountFits(stream, uint64_t{vertexCount} * kVertexBytes + uint64_t{planeCount} * kPlaneBytes, 1,
                 "a convex shape's plane count exceeds its stream");
  if (ok && vertexCount == 0) {
    SetShapeError("a convex shape has no vertices");
    ok = false;
  }
  std::vector<btVector3> points(ok ? vertexCount : 0);
  for (size_t i = 0; ok && i < points.size(); ++i) ok = ReadKitPoint(stream, points[i]);
  // Reading the planes also moves the stream to the end of this shape, where a composite goes on
  // with its next child.
  for (uint32_t i = 0; ok && i < planeCount; ++i) {
    float plane[4];
    for (float& value : plane) ok = ok && ReadFinite(stream, value);
  }
  if (!ok) {
    Clear();
    return false;
  }
  // The radius is in engine units and the margin in kit units: a radius of 4 gives a margin of
  // 0.04. A negative radius gives none.
  hull_ = MakeHull(points, std::max(radius * 0.01f, 0.0f));
  return true;
}

// ---- cylinder ----

void CPhysicsCylinderShape::Clear() {
  hull_.reset();
  vertices_.clear();
  massProperties_ = ShapeMassProperties::Identity();
  mass_ = volume_ = material_ = 0.0f;
}

bool CPhysicsCylinderShape::LoadNested(IStreamIn& stream, int) {
  Clear();
  float coneLength = 0, shaftLength = 0, radius = 0;
  uint32_t sides = 0;
  RigidTransform placement;
  bool ok = ReadFinite(stream, mass_) && ReadFinite(stream, material_) && ReadFinite(stream, coneLength) &&
            ReadFinite(stream, shaftLength) && ReadFinite(stream, radius);
  if (ok && !ReadU32(stream, sides)) {
    SetShapeError("the stream ends inside a cylinder shape");
    ok = false;
  }
  ok = ok && ReadRigidTransform(stream, placement);
  if (ok && sides > kMaxSides) {
    SetShapeError("a cylinder shape has too many sides");
    ok = false;
  }
  // The rings are at least 0.5 engine units in radius; the volume further down uses the radius as
  // it was read.
  const float usedRadius = std::max(0.5f, radius);
  for (float length : {coneLength, shaftLength, usedRadius, placement.position.x, placement.position.y,
                       placement.position.z, coneLength + shaftLength}) {
    // Written as a negated comparison so that NaN is refused too. The sum of the two lengths is in
    // the list because it places the far ring, and it can be out of range when each length alone
    // is not.
    if (ok && !(std::abs(length * 0.01f) <= kMaxKitCoordinate)) {
      SetShapeError("a cylinder shape's size is out of range");
      ok = false;
    }
  }
  if (!ok) {
    Clear();
    return false;
  }
  // Three sides are the fewest that enclose an area, so smaller counts are raised: the smallest
  // cloud has 2 * 3 + 1 = 7 points.
  sides = std::max(sides, 3u);

  // The columns of the rotation matrix are the placement's axes as seen from the shape's space.
  const Matrix3x4 axes = placement.rotation.ToMatrix3x4();
  const Vec3 x{axes.m[0][0], axes.m[1][0], axes.m[2][0]};
  const Vec3 y{axes.m[0][1], axes.m[1][1], axes.m[2][1]};
  const Vec3 z{axes.m[0][2], axes.m[1][2], axes.m[2][2]};
  const Vec3& p = placement.position;
  const Vec3 ring0 = p + coneLength * y;
  const Vec3 ring1 = p + (coneLength + shaftLength) * y;
  std::vector<Vec3> offsets(sides);
  for (uint32_t k = 0; k < sides; ++k) {
    // With 4 sides, k = 1 gives a quarter turn, so that offset lies along z. Both rings use the
    // same offsets, which keeps their corners lined up.
    const float angle = static_cast<float>(k) * 6.2831855f / static_cast<float>(sides);
    offsets[k] = (std::cos(angle) * usedRadius) * x + (std::sin(angle) * usedRadius) * z;
  }
  // The tip comes first, then the near ring, then the far one: side k has its corners at 1 + k and
  // 1 + sides + k.
  vertices_.reserve(2 * sides + 1);
  vertices_.push_back(p);
  for (const Vec3& offset : offsets) vertices_.push_back(ring0 + offset);
  for (const Vec3& offset : offsets) vertices_.push_back(ring1 + offset);

  std::vector<btVector3> points;
  points.reserve(vertices_.size());
  for (const Vec3& v : vertices_) points.push_back(ToKitUnits(v));
  hull_ = MakeHull(points, 0.0f);
  // Mass properties come from the kit-unit points, while the volume is in cubic engine units and
  // is that of the round solid, not of the n-sided hull. Radius 3, cone 3 and shaft 9 give pi * 9
  // * (1 + 9), about 282.7.
  massProperties_ = ConvexHullMassProperties(points, mass_);
  volume_ = std::numbers::pi_v<float> * radius * radius * (coneLength / 3.0f + shaftLength);
  return true;
}

// The vertices go out in the shape's own space with the transform beside them, so applying it is
// up to the visitor.
void CPhysicsCylinderShape::Describe(IShapeVisitor& visitor, const RigidTransform& transform) const {
  visitor.Hull(transform, static_cast<uint32_t>(vertices_.size()), vertices_.data(), mass_, material_);
}

}  // namespace qv
