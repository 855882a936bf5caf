// Bodies launched fast along a triangle mesh, flat or gently bumpy, stay on it and keep going:
// the edges between its triangles neither throw them up nor brake them.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv::test {
namespace {

constexpr int kCells = 30;        // a side of the mesh's grid
constexpr float kCell = 100.0f;   // engine units
constexpr float kStartX = -1200;  // where bodies are launched along +x
constexpr float kLaunchTime = 1.0f;

// A grid of kCells x kCells squares, each split by a diagonal that alternates from square to
// square; vertex heights of 0 to 3 bumps.
ShapeRef Grid(float bump) {
  tools::MeshShapeDesc mesh;
  const float origin = -0.5f * kCells * kCell;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      const float height = bump * static_cast<float>((7 * x + 3 * z) % 4);
      mesh.vertices.push_back(0.01f * Vec3{origin + x * kCell, height, origin + z * kCell});  // kit units
    }
  auto at = [](int x, int z) { return static_cast<uint32_t>(z * (kCells + 1) + x); };
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      const uint32_t a = at(x, z), b = at(x + 1, z), c = at(x, z + 1), d = at(x + 1, z + 1);
      if ((x + z) % 2 == 0) mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
      else mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
    }
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  return ShapeOf(writer);
}

enum class Kind { kSphere, kCapsule, kBox };

struct Body {
  ShapeRef shape;
  float restingHeight;  // of its centre above the surface
};

Body Make(Kind kind) {
  tools::ShapeStreamWriter w;
  switch (kind) {
    case Kind::kSphere:
      w.Sphere(12, 5.0f, 0);
      return {ShapeOf(w), 12};
    case Kind::kCapsule:  // lying across the way it is launched
      w.Capsule(6.0f, 0, 12, {-18, 0, 0}, {18, 0, 0});
      return {ShapeOf(w), 12};
    case Kind::kBox:
      w.Box(5.0f, 0, 0, {20, 10, 20});
      return {ShapeOf(w), 10};
  }
  return {};
}

struct SlideRow {
  const char* name;
  Kind kind;
  float speed;
  float bump;  // 0: flat; the highest vertex is three bumps up
};

TEST(MeshSlide, FastBodiesStayOnTheMeshAndKeepGoing) {
  const SlideRow rows[] = {
      {"sphere at 1000 on a flat mesh", Kind::kSphere, 1000, 0},
      {"sphere at 2000 on a flat mesh", Kind::kSphere, 2000, 0},
      {"capsule at 1000 on a flat mesh", Kind::kCapsule, 1000, 0},
      {"capsule at 2000 on a flat mesh", Kind::kCapsule, 2000, 0},
      {"box at 1000 on a flat mesh", Kind::kBox, 1000, 0},
      {"box at 2000 on a flat mesh", Kind::kBox, 2000, 0},
      {"sphere at 2000 on a bumpy mesh", Kind::kSphere, 2000, 2},
      {"capsule at 1000 on a bumpy mesh", Kind::kCapsule, 1000, 2},
      {"capsule at 2000 on a bumpy mesh", Kind::kCapsule, 2000, 2},
      {"box at 2000 on a bumpy mesh", Kind::kBox, 2000, 2},
  };
  for (const SlideRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ShapeRef mesh = Grid(row.bump);
    const Body made = Make(row.kind);
    CPhysicsSimulation simulation;
    RigidBodyDesc groundDesc = DescOf(simulation, mesh.get());
    groundDesc.fixed = 1;
    groundDesc.collides = 1;
    groundDesc.layer = 2;
    const BodyPtr ground = MakeBody(groundDesc);
    RigidBodyDesc desc = DescOf(simulation, made.shape.get(), {kStartX, 40, 17});
    desc.collides = 1;
    desc.layer = 2;
    const BodyPtr body = MakeBody(desc);
    const float frame = 1.0f / 60;
    for (int f = 0; f < 20; ++f) simulation.Step(frame, frame, 1);  // settles on the mesh
    body->SetLinearVelocity({row.speed, 0, 0});
    float highest = -1e9f;
    RigidTransform placement;
    for (int f = 0; f < static_cast<int>(kLaunchTime / frame); ++f) {
      simulation.Step(frame, frame, 1);
      body->GetTransform(placement);
      highest = std::max(highest, placement.position.y);
    }
    // Bumps and edges may lift it a little, never by its own height above the highest vertex.
    EXPECT_LE(highest, 3 * row.bump + 2 * made.restingHeight);
    // Friction and bumps slow it, but it travels well over half its launch speed's way.
    EXPECT_GE(placement.position.x - kStartX, 0.6f * row.speed * kLaunchTime);
  }
}

}  // namespace
}  // namespace qv::test
