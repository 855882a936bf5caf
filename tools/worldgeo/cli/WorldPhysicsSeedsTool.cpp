// qv-worldphysics-seeds FOLDER: writes sample world collision data sub-resources to
// FOLDER/<name>.bin (the world-physics fuzz target's seed corpus).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/physics/ShapeStreamWriter.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace {

using qv::Vec3;
using qv::tools::WorldModelDesc;
using qv::tools::WorldPhysicsDesc;

// Bit 0 of flags picks the second BoxShape argument: 0 when it is set, as for the ground, and 1
// when it is clear, as for the crate. Only half reaches the shape, so callers must keep it in step
// with the polygons themselves.
WorldModelDesc Model(std::string name, uint32_t flags, std::vector<qv::tools::ElementPolygonDesc> polygons,
                     const Vec3& half) {
  WorldModelDesc model;
  model.name = std::move(name);
  model.flags = flags;
  model.polygons = std::move(polygons);
  model.shape = qv::tools::BoxShape(half, flags & 1 ? 0.0f : 1.0f);
  return model;
}

// A shape of every kind the shape stream has: a list of the primitives and a placed convex, a mesh
// inside a bounding volume, and a type id without a shape (kept as none).
std::vector<std::vector<uint8_t>> EveryShape() {
  using qv::tools::ShapeStreamWriter;
  ShapeStreamWriter list;
  // The count covers direct children only: box, sphere, capsule, cylinder, and the transform
  // together with the convex it places. Adding or removing a child means changing this 5.
  list.ListHeader(5);
  list.Box(1, 0, 0.5f, {1, 2, 3});
  list.Sphere(2, 1, 0);
  list.Capsule(1, 0, 1, {0, 0, 0}, {0, 4, 0});
  list.Cylinder(qv::tools::CylinderShapeDesc{1, 0, 2, 6, 3, 8, qv::RigidTransform(Vec3{0, 1, 0}, qv::Quaternion{})});
  list.TransformHeader(qv::RigidTransform(Vec3{5, 0, 5}, qv::Quaternion{0, 0.6f, 0, 0.8f}));
  qv::tools::ConvexShapeDesc convex;
  convex.mass = 1;
  convex.vertices = {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}};
  // Each plane is an outward normal and a distance. The first three faces pass through the origin,
  // so their distance is 0; the slanted one has normal 1/sqrt(3) per axis, and the corner (0.1, 0,
  // 0) gives 0.1 * 0.57735 = 0.0577.
  convex.planes = {{0, 0, -1, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}, {0.57735f, 0.57735f, 0.57735f, 0.0577f}};
  list.Convex(convex);
  ShapeStreamWriter bounded;
  bounded.BoundingVolumeHeader();
  bounded.Box(0, 0, 0, {0.2f, 0.1f, 0.2f});
  qv::tools::MeshShapeDesc mesh;
  mesh.vertices = {{0, 0, 0}, {0.2f, 0, 0}, {0.2f, 0, 0.2f}, {0, 0, 0.2f}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.treeCode = {1, 2, 3, 4};
  bounded.Mesh(mesh);
  return {list.Take(), bounded.Take(), {9, 0, 0, 0}};
}

// A failed open leaves the stream in a failed state and turns the write into a no-op, so the one
// check after it reports both cases. The folder must already exist, since ofstream does not create
// directories.
bool Write(const std::string& folder, const char* name, const WorldPhysicsDesc& desc) {
  const std::vector<uint8_t> bytes = qv::tools::WriteWorldPhysics(desc);
  const std::string path = folder + "/" + name + ".bin";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "qv-worldphysics-seeds: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv-worldphysics-seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  WorldPhysicsDesc empty;
  WorldPhysicsDesc box;
  box.models.push_back(Model("crate", 0, qv::tools::BoxPolygons({-1, -1, -1}, {1, 1, 1}), {1, 1, 1}));
  WorldPhysicsDesc arena;
  // The half extents are half the polygon box: 200 x 2 x 200 gives 100, 1, 100.
  arena.models.push_back(
      Model("ground", 1, qv::tools::BoxPolygons({-100, -2, -100}, {100, 0, 100}), {100, 1, 100}));
  arena.models.push_back(Model("ramp", 0, qv::tools::RampPolygons({0, 0, 0}, {20, 10, 8}, 10), {10, 5, 4}));
  arena.models.push_back(Model("", 1, {qv::tools::WallPolygon({-50, 0, -20}, {50, 0, -20}, 30, 20)}, {50, 15, 1}));
  WorldPhysicsDesc shapes;
  const std::vector<std::vector<uint8_t>> every = EveryShape();
  for (size_t i = 0; i < every.size(); ++i) {
    WorldModelDesc model =
        Model("shaped" + std::to_string(i), 0, qv::tools::BoxPolygons({-1, -1, -1}, {1, 1, 1}), {1, 1, 1});
    // Replaces the box shape that Model built, while the box polygons stay.
    model.shape = every[i];
    shapes.models.push_back(model);
  }
  bool ok = Write(folder, "empty", empty);
  // &= does not short-circuit, so a failed file still lets the later ones be written, and the exit
  // code becomes 1.
  ok &= Write(folder, "shapes", shapes);
  ok &= Write(folder, "box", box);
  ok &= Write(folder, "arena", arena);
  return ok ? 0 : 1;
}
