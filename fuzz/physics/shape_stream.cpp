// The shape factory and the shape-set reader over arbitrary bytes. Beyond never crashing,
// reading out of bounds or allocating without bound: a made shape has one reference, the type id
// it was asked for, a stream position within the stream, finite mass, and a Bullet shape whose
// box can be taken; a mesh or convex shape's stored centre of mass and radius lie within the
// coordinate bound and its inertia has no negative element on the diagonal; an id without a shape
// leaves the stream right after the id; describing a shape reports only well-formed calls.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/physics/shapes/Shapes.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

class CheckingVisitor : public qv::IShapeVisitor {
 public:
  void Sphere(const qv::RigidTransform&, float radius, float, float) override { Check(radius > 0); }
  void Capsule(const qv::Vec3&, const qv::Vec3&, float radius, float, float) override { Check(radius > 0); }
  void Box(const qv::RigidTransform&, const qv::Vec3& half, float, float) override {
    Check(half.x > 0 && half.y > 0 && half.z > 0);
  }
  void Hull(const qv::RigidTransform&, uint32_t count, const qv::Vec3* vertices, float, float) override {
    Check(count >= 7 && count % 2 == 1 && vertices != nullptr);
  }
};

// The stored fields of a mesh or convex shape.
void CheckStoredMassPropertiesAndRadius(const qv::CPhysicsShape& shape) {
  const qv::ShapeMassProperties& properties = shape.MassProperties();
  for (float coordinate : {properties.centerOfMass.x, properties.centerOfMass.y, properties.centerOfMass.z})
    Check(std::fabs(coordinate) <= qv::kMaxKitCoordinate);
  for (int axis = 0; axis < 3; ++axis) Check(properties.inertia[axis][axis] >= 0.0f);
  if (const btCollisionShape* kit = shape.GetKitShape()) Check(kit->getMargin() <= qv::kMaxKitCoordinate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  {
    qv::StreamInPtr stream(qv::CreateMemoryStreamIn(size > 0 ? data : nullptr, static_cast<uint32_t>(size)));
    qv::CPhysicsShape* shape = qv::CreateShapeFromStream(*stream);
    Check(stream->Tell() <= stream->Size());
    uint32_t type = 0;
    if (size >= 4) std::memcpy(&type, data, 4);
    if (size >= 4 && !qv::IsShapeType(type)) Check(stream->Tell() == 4);
    if (shape != nullptr) {
      Check(shape->GetType() == type);
      Check(shape->RefCount() == 1);
      Check(std::isfinite(shape->GetMass()));
      if (type == qv::kShapeMesh || type == qv::kShapeConvex) CheckStoredMassPropertiesAndRadius(*shape);
      qv::Vec3 extents;
      shape->GetExtents(extents);
      if (btCollisionShape* kit = shape->GetKitShape()) {
        btVector3 low, high;
        kit->getAabb(btTransform::getIdentity(), low, high);
      }
      CheckingVisitor visitor;
      shape->Describe(visitor, qv::RigidTransform());
      shape->Release();
    }
  }
  {
    qv::StreamInPtr stream(qv::CreateMemoryStreamIn(size > 0 ? data : nullptr, static_cast<uint32_t>(size)));
    qv::CShapeSet set;
    set.Load(*stream);
    Check(stream->Tell() <= stream->Size());
    for (uint32_t i = 0; i <= set.Count(); ++i) {
      qv::CPhysicsShape* shape = nullptr;
      const qv::ShapeSetEntry* entry = nullptr;
      Check(set.Get(i, shape, entry) == (i < set.Count()));
      if (shape != nullptr) shape->Release();
    }
  }
  return 0;
}
