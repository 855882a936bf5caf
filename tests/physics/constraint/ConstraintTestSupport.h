// Helpers of the constraint tests: a writer of constraint records and a simulation with a fixed
// world body at the origin.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/physics/constraint/Constraints.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv::test {

class ConstraintRecord {
 public:
  explicit ConstraintRecord(uint32_t type) { U32(type); }
  ConstraintRecord& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ConstraintRecord& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  ConstraintRecord& Floats(std::initializer_list<float> values) {
    for (float f : values) F32(f);
    return *this;
  }
  ConstraintRecord& V(const Vec3& v) { return Floats({v.x, v.y, v.z}); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  CPhysicsConstraintData* Read() const {
    StreamInPtr stream(CreateMemoryStreamIn(bytes_.data(), static_cast<uint32_t>(bytes_.size())));
    return ReadConstraintData(*stream);
  }

 private:
  std::vector<uint8_t> bytes_;
};

struct DataDeleter {
  void operator()(CPhysicsConstraintData* d) const {
    if (d != nullptr) d->Release();
  }
};
using DataPtr = std::unique_ptr<CPhysicsConstraintData, DataDeleter>;

struct ConstraintDeleter {
  void operator()(CPhysicsConstraint* c) const {
    if (c != nullptr) c->Release();
  }
};
using ConstraintPtr = std::unique_ptr<CPhysicsConstraint, ConstraintDeleter>;

// A fixed world body (a small box at the origin, colliding with nothing) set as the simulation's
// world body.
struct WorldWithBody {
  WorldWithBody()
      : worldShape(BoxShape({10, 10, 10}, 0.0f)), ballShape(SphereShape(10)), rodShape(BoxShape({50, 10, 10})) {
    RigidBodyDesc desc = DescOf(simulation, worldShape.get());
    desc.fixed = 1;
    world = MakeBody(desc);
    simulation.SetWorldBody(world.get());
  }
  ~WorldWithBody() { simulation.SetWorldBody(nullptr); }

  // A 1 kg ball at the position, colliding with nothing.
  BodyPtr Ball(const Vec3& position) { return MakeBody(DescOf(simulation, ballShape.get(), position)); }

  // A 1 kg rod 100 units long along x, centred at the position.
  BodyPtr Rod(const Vec3& position) { return MakeBody(DescOf(simulation, rodShape.get(), position)); }

  void StepFor(float seconds, float frame = 1.0f / 60.0f) {
    for (float t = 0; t < seconds; t += frame) simulation.Step(frame, frame, 4);
  }

  CPhysicsSimulation simulation;
  ShapeRef worldShape;
  ShapeRef ballShape;
  ShapeRef rodShape;
  BodyPtr world;
};

inline Vec3 PositionOf(const CPhysicsRigidBody& body) {
  RigidTransform t;
  body.GetTransform(t);
  return t.position;
}

inline float Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace qv::test
