// The Bullet shape each stream shape holds has the stream's geometry: rays cast down onto it in a
// Bullet collision world hit its top where the fields put it (kit units).
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <functional>
#include <memory>

#include "tests/physics/shapes/ShapeTestSupport.h"

namespace qv {
namespace {

using test::ShapeFrom;
using tools::ShapeStreamWriter;

// The height at which a ray straight down through (x, z) first meets the shape, or a value
// below -100 when it misses.
float TopAt(btCollisionShape* shape, float x, float z) {
  // The world keeps pointers to the dispatcher, broadphase and configuration, so they are declared
  // first and, with destruction in reverse order, outlive it.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  btCollisionObject object;
  object.setCollisionShape(shape);
  world.addCollisionObject(&object);
  world.updateAabbs();
  const btVector3 from(x, 100, z), to(x, -100, z);
  btCollisionWorld::ClosestRayResultCallback hit(from, to);
  world.rayTest(from, to, hit);
  // The object is destroyed before the world, whose destructor walks the objects it still holds,
  // so it must be taken out first.
  world.removeCollisionObject(&object);
  return hit.hasHit() ? hit.m_hitPointWorld.y() : -1000.0f;
}

TEST(BulletShapeTest, RaysMeetTheGeometryTheStreamGives) {
  struct Case {
    const char* name;
    std::function<void(ShapeStreamWriter&)> write;
    float x, z;
    float top;  // -1000: a miss
  };
  // Shape lengths in the stream are divided by 100 to give kit units: the first box has half
  // height 20 and radius 2, so its top is at (20 + 2) / 100 = 0.22, and its side at x = 0.52
  // leaves x = 0.6 a miss.
  const Case cases[] = {
      {"box top is half extent + radius", [](ShapeStreamWriter& w) { w.Box(1, 0, 2, {50, 20, 10}); }, 0.3f, 0.05f, 0.22f},
      {"box beside", [](ShapeStreamWriter& w) { w.Box(1, 0, 2, {50, 20, 10}); }, 0.6f, 0, -1000},
      {"sphere", [](ShapeStreamWriter& w) { w.Sphere(50, 1, 0); }, 0, 0, 0.5f},
      {"capsule top", [](ShapeStreamWriter& w) { w.Capsule(1, 0, 10, {0, 0, 0}, {0, 100, 0}); }, 0, 0, 1.1f},
      {"capsule lying", [](ShapeStreamWriter& w) { w.Capsule(1, 0, 10, {-100, 0, 0}, {100, 0, 0}); }, 0.9f, 0, 0.1f},
      {"transform moves its child",
       [](ShapeStreamWriter& w) {
         w.TransformHeader({{300, 50, 0}, {}});
         w.Sphere(10, 1, 0);
       },
       3, 0, 0.6f},
      {"list child",
       [](ShapeStreamWriter& w) {
         w.ListHeader(2);
         w.Sphere(10, 1, 0);
         // The ray at z = 2 passes the sphere at the origin and meets this second child, so the
         // list must keep its children's placements.
         w.TransformHeader({{0, 0, 200}, {}});
         w.Box(1, 0, 0, {10, 30, 10});
       },
       0, 2, 0.3f},
      {"bounding volume collides as its child",
       [](ShapeStreamWriter& w) {
         w.BoundingVolumeHeader();
         // The first sphere is the bound and would be hit at 5; the expected 0.1 is the top of the
         // second sphere, the child.
         w.Sphere(500, 1, 0);
         w.Sphere(10, 1, 0);
       },
       0, 0, 0.1f},
      {"cylinder cap", [](ShapeStreamWriter& w) {
         tools::CylinderShapeDesc c;
         c.coneLength = 30;
         c.shaftLength = 60;
         c.radius = 20;
         c.sides = 16;
         w.Cylinder(c);
       }, 0.1f, 0, 0.9f},
      {"mesh, short indices", [](ShapeStreamWriter& w) {
         tools::MeshShapeDesc mesh;
         // Mesh vertices are already in kit units. The sheet rises as y = z / 3, so z = 1.5 gives
         // 0.5.
         mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 1, 3}, {0, 1, 3}};
         mesh.indices = {0, 1, 2, 0, 2, 3};
         w.Mesh(mesh);
       }, 1, 1.5f, 0.5f},
      {"mesh, wide indices", [](ShapeStreamWriter& w) {
         tools::MeshShapeDesc mesh;
         // 70000 vertices exceed what a 16-bit index can name, and the triangle uses the last two,
         // so indices cut to 16 bits would pick the filler points at (9, 9, 9). The triangle's
         // plane is y = z.
         mesh.vertices.assign(70000, {9, 9, 9});
         mesh.vertices[0] = {0, 0, 0};
         mesh.vertices[69998] = {2, 0, 0};
         mesh.vertices[69999] = {0, 2, 2};
         mesh.indices = {0, 69998, 69999};
         w.Mesh(mesh);
       }, 0.5f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    ShapeStreamWriter w;
    c.write(w);
    const ShapeRef shape = ShapeFrom(w.Data());
    ASSERT_TRUE(shape) << c.name << ": " << LastShapeError();
    EXPECT_NEAR(TopAt(shape->GetKitShape(), c.x, c.z), c.top, 2e-3f) << c.name;
  }
}

}  // namespace
}  // namespace qv
