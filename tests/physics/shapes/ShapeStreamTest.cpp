// Shapes read from the shape stream, one table row per shape: what the writer's bytes give for
// type, mass, volume, extents and the geometry described to a visitor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tests/physics/shapes/ShapeTestSupport.h"

namespace qv {
namespace {

using test::RecordingVisitor;
using test::ShapeFrom;
using test::StreamOver;
using tools::ShapeStreamWriter;

// A magnitude below 0.005 would round to zero anyway, so it is replaced by plain 0. Without that,
// a tiny negative result of a rotation would print as "-0.00" and fail the string comparison
// against "0.00".
std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", std::abs(v) < 0.005f ? 0.0f : v);
  return text;
}
std::string Triple(const Vec3& v) { return "(" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + ")"; }

// One line per call: kind, place, size, mass, material.
std::vector<std::string> Described(const CPhysicsShape& shape, const RigidTransform& transform = {}) {
  RecordingVisitor visitor;
  shape.Describe(visitor, transform);
  std::vector<std::string> lines;
  for (const auto& call : visitor.calls) {
    std::string line = call.kind + " ";
    // A capsule arrives as two points already in place, with no transform, so its ends are printed
    // instead of a position. For the other kinds just the position of the transform is printed: a
    // wrong rotation would not show in their lines.
    if (call.kind == "capsule") {
      line += Triple(call.a) + "-" + Triple(call.b) + " r" + Num(call.radius);
    } else {
      line += "at " + Triple(call.transform.position);
      if (call.kind == "box") line += " half " + Triple(call.a);
      if (call.kind == "sphere") line += " r" + Num(call.radius);
      if (call.kind == "hull") line += " n" + std::to_string(call.vertices.size());
    }
    line += " m" + Num(call.mass) + " t" + Num(call.material);
    lines.push_back(line);
  }
  return lines;
}

RigidTransform At(float x, float y, float z) { return {{x, y, z}, {}}; }

// Two triangles covering a flat 2 by 3 rectangle in the y = 0 plane. A flat mesh encloses nothing,
// so reading back a volume of 7 shows that the stored number is used and not one computed from the
// vertices. The vertices are in kit units, 100 shape units each, which is why the table expects
// extents of 200, 0 and 300.
tools::MeshShapeDesc Quad() {
  tools::MeshShapeDesc mesh;
  mesh.mass = 0;
  mesh.material = 4;
  mesh.volume = 7;
  mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.treeCode = {1, 2, 3, 4, 5};
  return mesh;
}

// A cube with corners at ±0.5 kit units. Its mass, volume, centre and inertia deliberately
// disagree with its geometry, so a loader that recomputed them would be caught. Expected extents
// are 51: 0.5 * 100 for the corner plus the radius of 1, which is not scaled.
tools::ConvexShapeDesc Cube() {
  tools::ConvexShapeDesc convex;
  convex.mass = 5;
  convex.material = 2;
  convex.volume = 123;
  convex.radius = 1;
  convex.massProperties.centerOfMass = {0.1f, 0.2f, 0.3f};
  convex.massProperties.inertia = {1, 2, 3, 2, 4, 5, 3, 5, 6};
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) convex.vertices.push_back({x, y, z});
  convex.planes = {{1, 0, 0, -0.5f}, {-1, 0, 0, -0.5f}};
  return convex;
}

// One row: the callback writes a complete shape including its children, and the other fields are
// what the loaded shape must report. An empty described list means that the shape makes no visitor
// call at all.
struct ShapeCase {
  const char* name;
  std::function<void(ShapeStreamWriter&)> write;
  uint32_t type;
  float mass;
  float volume;
  Vec3 extents;
  std::vector<std::string> described;
};

// The box radius of 2 counts in some results and not in others. A plain box has volume 8 * 50 * 20
// * 10 = 80000 and extents of 50, 20, 10, both without it, while the described half extents of 52,
// 22, 12 include it. Capsule extents are the farthest reach from the origin on each axis: an end
// at y = 100 with radius 10 gives 110. A sphere reports half its radius, 25 for 50.
TEST(ShapeStreamTest, EachTypeReadsItsFields) {
  const float pi = std::numbers::pi_v<float>;
  const ShapeCase cases[] = {
      {"box", [](ShapeStreamWriter& w) { w.Box(10, 3, 2, {50, 20, 10}); }, kShapeBox, 10, 80000, {50, 20, 10},
       {"box at (0.00,0.00,0.00) half (52.00,22.00,12.00) m10.00 t3.00"}},
      {"tiny box keeps 0.005 kit units", [](ShapeStreamWriter& w) { w.Box(1, 0, -5, {0.1f, 0.2f, 0.3f}); },
       kShapeBox, 1, 8 * 0.1f * 0.2f * 0.3f, {0.5f, 0.5f, 0.5f},
       {"box at (0.00,0.00,0.00) half (0.50,0.50,0.50) m1.00 t0.00"}},
      {"sphere", [](ShapeStreamWriter& w) { w.Sphere(50, 4, 9); }, kShapeSphere, 4, 4.1887903f * 125000,
       {25, 25, 25}, {"sphere at (0.00,0.00,0.00) r50.00 m4.00 t9.00"}},
      {"sphere of 0.1 is measured at 0.5", [](ShapeStreamWriter& w) { w.Sphere(0.1f, 1, 0); }, kShapeSphere, 1,
       4.1887903f * 0.125f, {0.25f, 0.25f, 0.25f}, {"sphere at (0.00,0.00,0.00) r0.50 m1.00 t0.00"}},
      {"capsule", [](ShapeStreamWriter& w) { w.Capsule(2, 1, 10, {0, 0, 0}, {0, 100, 0}); }, kShapeCapsule, 2,
       pi * 100 * 100 + 1.3333334f * pi * 1000, {10, 110, 10},
       {"capsule (0.00,0.00,0.00)-(0.00,100.00,0.00) r10.00 m2.00 t1.00"}},
      {"capsule of coincident points is nudged", [](ShapeStreamWriter& w) { w.Capsule(2, 1, 10, {5, 5, 5}, {5, 5, 5}); },
       kShapeCapsule, 2, 1.3333334f * pi * 1000, {16, 16, 16},
       {"capsule (5.00,5.00,5.00)-(6.00,6.00,6.00) r10.00 m2.00 t1.00"}},
      {"convex", [](ShapeStreamWriter& w) { w.Convex(Cube()); }, kShapeConvex, 5, 123, {51, 51, 51}, {}},
      {"mesh", [](ShapeStreamWriter& w) { w.Mesh(Quad()); }, kShapeMesh, 0, 7, {200, 0, 300}, {}},
      {"transform",
       [](ShapeStreamWriter& w) {
         // The header comes first and the wrapped shape follows it directly in the stream. Mass
         // and volume are the child's own, while the x extent becomes 100 + 52 = 152, here with
         // the box radius included.
         w.TransformHeader(At(100, 0, 0));
         w.Box(10, 3, 2, {50, 20, 10});
       },
       kShapeTransform, 10, 80000, {152, 22, 12},
       {"box at (100.00,0.00,0.00) half (52.00,22.00,12.00) m10.00 t3.00"}},
      {"list",
       [](ShapeStreamWriter& w) {
         // The count tells the reader how many shapes follow, so it must match what is written
         // next. A transform and its sphere together are one child, which makes two here. Masses
         // add up to 10 + 1 = 11, and the volumes are summed likewise.
         w.ListHeader(2);
         w.Box(10, 3, 0, {50, 20, 10});
         w.TransformHeader(At(300, 0, 0));
         w.Sphere(10, 1, 5);
       },
       kShapeList, 11, 80000 + 4.1887903f * 1000, {190, 30, 20},
       {"box at (0.00,0.00,0.00) half (50.00,20.00,10.00) m10.00 t3.00",
        "sphere at (300.00,0.00,0.00) r10.00 m1.00 t5.00"}},
      {"empty list", [](ShapeStreamWriter& w) { w.ListHeader(0); }, kShapeList, 0, 0, {0, 0, 0}, {}},
      {"bounding volume",
       [](ShapeStreamWriter& w) {
         // Two shapes follow the header: first the bound, then the shape it encloses. Mass,
         // volume, extents and description are expected from the box alone, so swapping the two
         // writes would fail the row.
         w.BoundingVolumeHeader();
         w.Sphere(100, 1, 0);
         w.Box(10, 3, 2, {50, 20, 10});
       },
       kShapeBoundingVolume, 10, 80000, {52, 22, 12},
       {"box at (0.00,0.00,0.00) half (52.00,22.00,12.00) m10.00 t3.00"}},
      {"cylinder",
       [](ShapeStreamWriter& w) {
         // A cone holds a third of the cylinder around it, so 30 of cone length counts as 10 in
         // the volume: pi * 20² * (10 + 60). The hull has one apex and two rings of four, 9
         // vertices, and reaches y = 30 + 60 = 90.
         tools::CylinderShapeDesc c;
         c.mass = 3;
         c.material = 6;
         c.coneLength = 30;
         c.shaftLength = 60;
         c.radius = 20;
         c.sides = 4;
         w.Cylinder(c);
       },
       kShapeCylinder, 3, pi * 400 * (10 + 60), {20, 90, 20}, {"hull at (0.00,0.00,0.00) n9 m3.00 t6.00"}},
      {"cylinder of two sides has three",
       [](ShapeStreamWriter& w) {
         // Two sides are raised to three, giving 1 + 2 * 3 = 7 vertices. The z extent follows from
         // the triangle: its corners lie at 120 degree steps, and 0.5 * sin(120°) is about 0.43.
         tools::CylinderShapeDesc c;
         c.coneLength = 0;
         c.shaftLength = 10;
         c.radius = 0.1f;  // measured at 0.5, its volume from the given radius
         c.sides = 2;
         w.Cylinder(c);
       },
       kShapeCylinder, 0, pi * 0.01f * 10, {0.5f, 10, 0.43f}, {"hull at (0.00,0.00,0.00) n7 m0.00 t0.00"}},
  };
  for (const ShapeCase& c : cases) {
    // Names the row in failure output, since the expectations below are shared by the whole table.
    SCOPED_TRACE(c.name);
    ShapeStreamWriter writer;
    c.write(writer);
    StreamInPtr stream = StreamOver(writer.Data());
    // The reference wrapper takes over the one reference the new shape is born with, which is why
    // the count checked below is 1 and not 2.
    ShapeRef shape(CreateShapeFromStream(*stream));
    ASSERT_TRUE(shape) << LastShapeError();
    // The read position matters because children are stored back to back. A type that left bytes
    // unread or took too many would make the next shape in a list start at the wrong place.
    EXPECT_EQ(stream->Tell(), writer.Data().size()) << "every field is read";
    EXPECT_EQ(shape->GetType(), c.type);
    EXPECT_TRUE(shape->HasKitShape());
    EXPECT_EQ(shape->RefCount(), 1u);
    EXPECT_FLOAT_EQ(shape->GetMass(), c.mass);
    // The tolerance grows with the volume, as floats near 500000 cannot be held to a fixed small
    // error. The constant part keeps it above zero for the empty list, whose volume is 0.
    EXPECT_NEAR(shape->GetVolume(), c.volume, std::abs(c.volume) * 1e-5f + 1e-5f);
    Vec3 extents;
    shape->GetExtents(extents);
    EXPECT_NEAR(extents.x, c.extents.x, 0.01f);
    EXPECT_NEAR(extents.y, c.extents.y, 0.01f);
    EXPECT_NEAR(extents.z, c.extents.z, 0.01f);
    EXPECT_EQ(Described(*shape), c.described);
  }
}

// Transforms must be applied from the inside out. The capsule end (10,0,0) is turned by the
// child's rotation to (0,10,0), moved by its offset to (100,10,0), then lifted by the caller to
// (100,10,1000). The sphere has no transform of its own and gets just the caller's.
TEST(ShapeStreamTest, DescribePlacesGeometryByTheCallersTransform) {
  ShapeStreamWriter w;
  w.ListHeader(2);
  w.TransformHeader({{100, 0, 0}, {0, 0, 0.70710677f, 0.70710677f}});  // 90° about z
  w.Capsule(1, 0, 5, {0, 0, 0}, {10, 0, 0});
  w.Sphere(5, 1, 0);
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  EXPECT_EQ(Described(*shape, At(0, 0, 1000)),
            (std::vector<std::string>{"capsule (100.00,0.00,1000.00)-(100.00,10.00,1000.00) r5.00 m1.00 t0.00",
                                      "sphere at (0.00,0.00,1000.00) r5.00 m1.00 t0.00"}));
}

// Bullet works in kit units, a hundredth of the shape units. The radius of 2 becomes a margin of
// 0.02 that is added around the half extents, so the outer size on x is 0.50 + 0.02 = 0.52.
TEST(ShapeStreamTest, BoxKeepsItsRadiusOutsideTheHalfExtentsInBullet) {
  ShapeStreamWriter w;
  w.Box(1, 0, 2, {50, 20, 10});
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  auto* box = static_cast<btBoxShape*>(shape->GetKitShape());
  EXPECT_NEAR(box->getMargin(), 0.02f, 1e-6f);
  const btVector3 outer = box->getHalfExtentsWithMargin();
  EXPECT_NEAR(outer.x(), 0.52f, 1e-6f);
  EXPECT_NEAR(outer.y(), 0.22f, 1e-6f);
  EXPECT_NEAR(outer.z(), 0.12f, 1e-6f);
}

// The vertex order is fixed: the apex, the ring where cone meets shaft at y = 30, then the end
// ring at y = 90. Each ring starts at +x and turns towards +z. The placement shifts x by 5, so the
// ring points on that axis are 5 + 20 = 25 and 5 - 20 = -15.
TEST(ShapeStreamTest, CylinderVerticesAreTheApexThenTwoRings) {
  tools::CylinderShapeDesc c;
  c.coneLength = 30;
  c.shaftLength = 60;
  c.radius = 20;
  c.sides = 4;
  c.placement = At(5, 0, 0);
  ShapeStreamWriter w;
  w.Cylinder(c);
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  const auto& v = static_cast<CPhysicsCylinderShape*>(shape.get())->Vertices();
  // Asserted and not just expected, because the loop below indexes nine vertices.
  ASSERT_EQ(v.size(), 9u);
  const Vec3 expected[] = {{5, 0, 0},    {25, 30, 0}, {5, 30, 20}, {-15, 30, 0}, {5, 30, -20},
                           {25, 90, 0}, {5, 90, 20}, {-15, 90, 0}, {5, 90, -20}};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(v[i].x, expected[i].x, 1e-4f) << i;
    EXPECT_NEAR(v[i].y, expected[i].y, 1e-4f) << i;
    EXPECT_NEAR(v[i].z, expected[i].z, 1e-4f) << i;
  }
}

// The radius of 0.1 would be 0.001 in kit units, below the smallest allowed 0.005, so it is
// raised. This is the same 0.5 shape units at which the table above measures such a sphere.
TEST(ShapeStreamTest, SphereOfTinyRadiusGetsTheSmallestKitRadius) {
  ShapeStreamWriter w;
  w.Sphere(0.1f, 1, 0);
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  EXPECT_FLOAT_EQ(static_cast<CPhysicsSphereShape*>(shape.get())->KitRadius(), 0.005f);
}

// With no children there is nothing to combine, and the inertia is then the identity matrix
// instead of zeros, although the mass is 0.
TEST(ShapeStreamTest, EmptyListHasIdentityMassProperties) {
  ShapeStreamWriter w;
  w.ListHeader(0);
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  const ShapeMassProperties& mp = shape->MassProperties();
  EXPECT_EQ(mp.centerOfMass, Vec3{});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(mp.inertia[r][c], r == c ? 1.0f : 0.0f);
}

// The centre of mass in the stream is off the cube's middle and the inertia fits no such cube, so
// exact equality holds only if both are taken over unchanged.
TEST(ShapeStreamTest, StoredMassPropertiesAreKeptAsWritten) {
  ShapeStreamWriter w;
  w.Convex(Cube());
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  const ShapeMassProperties& mp = shape->MassProperties();
  EXPECT_EQ(mp.centerOfMass, (Vec3{0.1f, 0.2f, 0.3f}));
  const float rows[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(mp.inertia[r][c], rows[r][c]);
}

// An id with no shape behind it ends the read right after its four bytes. The sphere written next
// gives the reader something to overrun into, so a position of 4 proves that it stopped.
TEST(ShapeStreamTest, IdsWithoutShapeGiveNullAndStopAfterTheId) {
  for (uint32_t id : {0u, 9u, 11u, 12u, 0xffffffffu}) {
    ShapeStreamWriter w;
    w.U32(id);
    w.Sphere(10, 1, 0);
    StreamInPtr stream = StreamOver(w.Data());
    EXPECT_EQ(CreateShapeFromStream(*stream), nullptr) << id;
    EXPECT_EQ(stream->Tell(), 4u) << id;
  }
}

// The two counts lie on either side of the limit. With 65535 vertices the highest index, 65534,
// fits in 16 bits; with 70000 the highest is 69999 and needs the wide form. Both meshes use their
// last vertex, so a wrongly chosen width would damage a real triangle.
TEST(ShapeStreamTest, MeshIndicesAreWideFrom65536Vertices) {
  for (uint32_t vertexCount : {65535u, 70000u}) {
    tools::MeshShapeDesc mesh;
    mesh.vertices.resize(vertexCount);
    // Lays the vertices out as a grid 300 wide. Vertex n - 301 is thus the neighbour one row
    // before n - 1, in the same column.
    for (uint32_t i = 0; i < vertexCount; ++i) mesh.vertices[i] = {static_cast<float>(i % 300), 0, static_cast<float>(i / 300)};
    mesh.indices = {vertexCount - 1, 0, vertexCount - 301, 1, 2, 302, 5};  // a spare index is ignored
    ShapeStreamWriter w;
    w.Mesh(mesh);
    StreamInPtr stream = StreamOver(w.Data());
    ShapeRef shape(CreateShapeFromStream(*stream));
    ASSERT_TRUE(shape) << vertexCount << ": " << LastShapeError();
    EXPECT_EQ(stream->Tell(), w.Data().size());
    auto* meshShape = static_cast<CPhysicsMeshShape*>(shape.get());
    EXPECT_EQ(meshShape->WideIndices(), vertexCount >= 65536);
    // Seven indices make 7 / 3 = 2 whole triangles.
    EXPECT_EQ(meshShape->TriangleCount(), 2u);
  }
}

// With the build byte left out of the stream, the build type still reads as 1, and a missing tree
// code gives a byte count of 0. Neither absence is treated as a load error.
TEST(ShapeStreamTest, MeshTreeBlockWithoutCodeOrBuildByteStillLoads) {
  tools::MeshShapeDesc mesh = Quad();
  mesh.treeCode.clear();
  mesh.writeBuildType = false;
  ShapeStreamWriter w;
  w.Mesh(mesh);
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape) << LastShapeError();
  EXPECT_EQ(static_cast<CPhysicsMeshShape*>(shape.get())->TreeBlock().buildType, 1);
  EXPECT_EQ(static_cast<CPhysicsMeshShape*>(shape.get())->TreeBlock().byteCount, 0);
}

// A mesh without triangles is a valid load, so callers must check HasKitShape before asking for
// the kit shape. Its extents are 1 on each axis, not zero.
TEST(ShapeStreamTest, MeshWithoutTrianglesLoadsWithoutBulletShape) {
  tools::MeshShapeDesc mesh;
  mesh.indices = {};
  ShapeStreamWriter w;
  w.Mesh(mesh);
  const ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape) << LastShapeError();
  EXPECT_FALSE(shape->HasKitShape());
  Vec3 extents;
  shape->GetExtents(extents);
  EXPECT_EQ(extents, (Vec3{1, 1, 1}));
}

// Loading into an existing shape must first drop its old content. The mass falls from 4 to 0 and
// the sphere is gone, so nothing of the first load is added to the second.
TEST(ShapeStreamTest, ReloadingAShapeReplacesWhatItHeld) {
  ShapeStreamWriter first, second;
  first.ListHeader(1);
  first.Sphere(10, 4, 0);
  second.ListHeader(0);
  ShapeRef shape = ShapeFrom(first.Data());
  ASSERT_TRUE(shape);
  StreamInPtr stream = StreamOver(second.Data());
  uint32_t id = 0;
  // Load starts after the type id, which the creating function normally consumes to pick the
  // class. Calling Load directly therefore means skipping those four bytes here.
  stream->Read(&id, 4);
  ASSERT_TRUE(shape->Load(*stream));
  EXPECT_EQ(shape->GetMass(), 0.0f);
  EXPECT_TRUE(static_cast<CPhysicsListShape*>(shape.get())->Children().empty());
}

TEST(ShapeStreamTest, CompositesHoldTheirChildren) {
  ShapeStreamWriter w;
  w.TransformHeader(At(1, 2, 3));
  w.Sphere(10, 1, 0);
  ShapeRef shape = ShapeFrom(w.Data());
  ASSERT_TRUE(shape);
  CPhysicsShape* child = static_cast<CPhysicsTransformShape*>(shape.get())->Child();
  EXPECT_EQ(child->RefCount(), 1u);
  // The child pointer is borrowed from its parent. Taking a reference now, for a count of 2, keeps
  // the child alive when the parent is destroyed on the next line; the closing Release gives that
  // reference back.
  child->AddRef();
  shape = ShapeRef();  // the composite lets go of its reference
  EXPECT_EQ(child->RefCount(), 1u);
  child->Release();
}

}  // namespace
}  // namespace qv
