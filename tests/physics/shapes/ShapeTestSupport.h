// Helpers of the shape tests: streams over writer bytes and a visitor that records its calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/shapes/Shapes.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::test {

// An empty vector may return any pointer from data(), so null is passed explicitly together with
// the size of 0.
inline StreamInPtr StreamOver(const std::vector<uint8_t>& bytes) {
  return StreamInPtr(CreateMemoryStreamIn(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// The result is null when the bytes do not load, so tests assert it before use. The stream is gone
// on return; a test that checks the read position has to open its own with StreamOver.
inline ShapeRef ShapeFrom(const std::vector<uint8_t>& bytes) {
  StreamInPtr stream = StreamOver(bytes);
  return ShapeRef(CreateShapeFromStream(*stream));
}

// One record serves each kind of call. Fields that a kind does not supply keep their defaults, so
// read them according to the kind.
struct VisitorCall {
  std::string kind;
  RigidTransform transform;
  Vec3 a;  // half extents, or the capsule's first point
  Vec3 b;  // the capsule's second point
  float radius = 0;
  float mass = 0;
  float material = 0;
  std::vector<Vec3> vertices;
};

// Calls are kept in the order they arrive, which lets tests compare the order of a list's children
// as well.
class RecordingVisitor : public IShapeVisitor {
 public:
  void Sphere(const RigidTransform& transform, float radius, float mass, float material) override {
    calls.push_back({"sphere", transform, {}, {}, radius, mass, material, {}});
  }
  void Capsule(const Vec3& first, const Vec3& second, float radius, float mass, float material) override {
    calls.push_back({"capsule", {}, first, second, radius, mass, material, {}});
  }
  void Box(const RigidTransform& transform, const Vec3& halfExtents, float mass, float material) override {
    calls.push_back({"box", transform, halfExtents, {}, 0, mass, material, {}});
  }
  void Hull(const RigidTransform& transform, uint32_t count, const Vec3* vertices, float mass,
            float material) override {
    // The vertices are copied out of the caller's array, so the record does not depend on that
    // array after the call.
    calls.push_back({"hull", transform, {}, {}, 0, mass, material, {vertices, vertices + count}});
  }
  std::vector<VisitorCall> calls;
};

}  // namespace qv::test
