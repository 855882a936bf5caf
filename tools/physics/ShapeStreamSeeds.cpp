/*
 * Builds a fixed table of named byte streams, each paired with the result expected from loading
 * it. Every entry passes a small lambda to Seed, which runs it on a fresh ShapeStreamWriter and
 * takes the bytes. Accepted shapes come first, mostly built from the shared sample descriptions,
 * and refused ones start from the same calls with a count, index, id or number changed. The writer
 * checks nothing, which is what lets the refused streams be written at all.
 */
#include "tools/physics/ShapeStreamSeeds.h"

#include <functional>

#include "tools/physics/ShapeStreamWriter.h"

namespace qv::tools {
namespace {

// The loads flag is recorded, not tested here; whoever loads the bytes compares the outcome with
// it. shapeSet tells which reader the flag speaks of, since a set starts with a count and not with
// a type id.
ShapeStreamSeed Seed(std::string name, bool loads, const std::function<void(ShapeStreamWriter&)>& write,
                     bool shapeSet = false) {
  ShapeStreamWriter w;
  write(w);
  return {std::move(name), w.Take(), loads, shapeSet};
}

// Vertices 0 to 3 are the base corners and 4 is the apex. The 18 indices make four sides and then
// two base triangles, so 4 is the highest valid index.
MeshShapeDesc Pyramid() {
  MeshShapeDesc mesh;
  mesh.mass = 0;
  mesh.material = 1;
  mesh.volume = 0.5f;
  mesh.radius = 1;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 1, 0.5f}};
  mesh.indices = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2};
  mesh.treeCode = {0x10, 0x20, 0x30, 0x40};
  return mesh;
}

// The loops give the eight corners of a cube with side 1, which agrees with the volume of 1; z
// changes fastest.
ConvexShapeDesc Cube() {
  ConvexShapeDesc convex;
  convex.mass = 5;
  convex.volume = 1;
  convex.radius = 1;
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) convex.vertices.push_back({x, y, z});
  convex.planes = {{1, 0, 0, -0.5f}, {-1, 0, 0, -0.5f}, {0, 1, 0, -0.5f}};
  return convex;
}

CylinderShapeDesc Cylinder(uint32_t sides) {
  CylinderShapeDesc c;
  c.mass = 2;
  c.coneLength = 20;
  c.shaftLength = 50;
  c.radius = 15;
  c.sides = sides;
  c.placement = {{10, 0, 0}, {0, 0, 0.70710677f, 0.70710677f}};
  return c;
}

}  // namespace

std::vector<ShapeStreamSeed> ShapeStreamSeeds() {
  std::vector<ShapeStreamSeed> seeds;
  seeds.push_back(Seed("mesh", true, [](ShapeStreamWriter& w) { w.Mesh(Pyramid()); }));
  seeds.push_back(Seed("mesh_no_build_byte", true, [](ShapeStreamWriter& w) {
    MeshShapeDesc mesh = Pyramid();
    mesh.treeCode.clear();
    // The build byte is the last thing Mesh writes, so leaving it out ends the stream right after
    // the zero tree-code length.
    mesh.writeBuildType = false;
    w.Mesh(mesh);
  }));
  seeds.push_back(Seed("box", true, [](ShapeStreamWriter& w) { w.Box(10, 3, 2, {50, 20, 10}); }));
  // Sphere takes its radius first, unlike Box and Capsule: this is radius 50, mass 4, material 9.
  seeds.push_back(Seed("sphere", true, [](ShapeStreamWriter& w) { w.Sphere(50, 4, 9); }));
  seeds.push_back(Seed("convex", true, [](ShapeStreamWriter& w) { w.Convex(Cube()); }));
  seeds.push_back(Seed("transform", true, [](ShapeStreamWriter& w) {
    w.TransformHeader({{100, 0, 0}, {0, 0.38268343f, 0, 0.9238795f}});
    w.Capsule(1, 0, 5, {0, 0, 0}, {0, 20, 0});
  }));
  seeds.push_back(Seed("list", true, [](ShapeStreamWriter& w) {
    w.ListHeader(3);
    w.Box(10, 3, 0, {50, 20, 10});
    // The transform and the sphere after it are one child together, so the list holds three
    // children although four shapes follow its header.
    w.TransformHeader({{300, 0, 0}, {}});
    w.Sphere(10, 1, 5);
    w.Cylinder(Cylinder(6));
  }));
  seeds.push_back(Seed("list_empty", true, [](ShapeStreamWriter& w) { w.ListHeader(0); }));
  seeds.push_back(Seed("capsule", true, [](ShapeStreamWriter& w) { w.Capsule(2, 1, 10, {0, 0, 0}, {0, 100, 0}); }));
  seeds.push_back(Seed("capsule_coincident", true, [](ShapeStreamWriter& w) { w.Capsule(2, 1, 10, {5, 5, 5}, {5, 5, 5}); }));
  seeds.push_back(Seed("bounding_volume", true, [](ShapeStreamWriter& w) {
    w.BoundingVolumeHeader();
    // The first shape is the bounding one and the second the child; swapping the calls would swap
    // their roles.
    w.Sphere(100, 1, 0);
    w.Convex(Cube());
  }));
  seeds.push_back(Seed("cylinder", true, [](ShapeStreamWriter& w) { w.Cylinder(Cylinder(8)); }));
  seeds.push_back(Seed("cylinder_two_sides", true, [](ShapeStreamWriter& w) { w.Cylinder(Cylinder(2)); }));
  seeds.push_back(Seed("id_9", false, [](ShapeStreamWriter& w) {
    w.U32(9);
    w.Sphere(10, 1, 0);
  }));
  seeds.push_back(Seed("id_11", false, [](ShapeStreamWriter& w) { w.U32(11); }));
  // Sixteen wrappers in turn: six transforms, five one-child lists and five bounding volumes. Each
  // pass leaves a child owed, which the next pass or the final box supplies.
  seeds.push_back(Seed("nested_16", true, [](ShapeStreamWriter& w) {
    for (int i = 0; i < 16; ++i) {
      if (i % 3 == 0) w.TransformHeader({{1, 0, 0}, {}});
      if (i % 3 == 1) w.ListHeader(1);
      if (i % 3 == 2) {
        w.BoundingVolumeHeader();
        w.Sphere(50, 1, 0);
      }
    }
    w.Box(1, 0, 0, {5, 5, 5});
  }));
  seeds.push_back(Seed("nested_too_deep", false, [](ShapeStreamWriter& w) {
    for (int i = 0; i < 40; ++i) w.ListHeader(1);
    w.Sphere(10, 1, 0);
  }));
  seeds.push_back(Seed("list_huge_count", false, [](ShapeStreamWriter& w) {
    // The count promises 4294967295 children but one follows, so a reader cannot rely on it to
    // size memory.
    w.ListHeader(0xffffffffu);
    w.Sphere(10, 1, 0);
  }));
  seeds.push_back(Seed("mesh_huge_counts", false, [](ShapeStreamWriter& w) {
    w.U32(1);
    // These 16 zero floats stand for mass and material, the 12 mass-property values, then volume
    // and radius. They must match the field order in Mesh for the next two words to land on the
    // vertex and index counts.
    for (int i = 0; i < 2 + 12 + 2; ++i) w.F32(0);
    w.U32(0xffffffffu);
    w.U32(0xffffffffu);
  }));
  seeds.push_back(Seed("mesh_bad_index", false, [](ShapeStreamWriter& w) {
    MeshShapeDesc mesh = Pyramid();
    // The pyramid has five vertices, so 5 is the first index out of range.
    mesh.indices[4] = 5;
    w.Mesh(mesh);
  }));
  seeds.push_back(Seed("cylinder_many_sides", false, [](ShapeStreamWriter& w) { w.Cylinder(Cylinder(0xffffffffu)); }));
  seeds.push_back(Seed("sphere_nan", false, [](ShapeStreamWriter& w) { w.Sphere(10, __builtin_nanf(""), 0); }));
  seeds.push_back(Seed("shape_set", true, [](ShapeStreamWriter& w) {
    w.U32(3);
    w.ShapeSetEntry({{100, 0, 0}, {}});
    w.Sphere(10, 1, 0);
    w.ShapeSetEntry({{0, 50, 0}, {0, 0.38268343f, 0, 0.9238795f}});
    w.Mesh(Pyramid());
    w.ShapeSetEntry({});
    // A bare id 9 ends the set, which is still marked as loading, while the id_9 stream above is
    // marked as refused.
    w.U32(9);
  }, true));
  seeds.push_back(Seed("shape_set_huge_count", false, [](ShapeStreamWriter& w) {
    w.U32(0x10000000u);
    w.ShapeSetEntry({});
    w.Sphere(10, 1, 0);
  }, true));
  return seeds;
}

}  // namespace qv::tools
