// Capsules dropped from 1.9 m onto the edges and vertices of a static triangle mesh never pass
// through it, at the substep lengths the sides step with: a 60 Hz frame, the server's 45 Hz
// physics rate, and the longer substeps of slow frames. Nor does a thin plate let fall flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>

#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv::test {
namespace {

constexpr int kCells = 6;           // a side of the mesh's grid
constexpr float kCell = 100.0f;     // engine units
constexpr float kRadius = 12.0f;    // the sample game's capsule
constexpr float kHalfShaft = 18.0f;
constexpr float kDropHeight = 190.0f;
constexpr int kDropsPerRow = 25;
constexpr int kLoweredDropsPerRow = 200;  // one in about 60 went through before such meshes were seen

// A grid of kCells x kCells squares, each split by a diagonal that alternates from square to
// square, so its vertices meet four or eight triangles. Bumpy: vertex heights of 0 to 15 units
// make every edge a fold, some convex and some concave. Lowered: placed by a transform shape
// kLowered units down, so the body's shape is a compound holding the mesh away from its origin.
constexpr float kLowered = 100.0f;

ShapeRef GridMesh(bool bumpy, bool lowered) {
  tools::MeshShapeDesc mesh;
  const float origin = -0.5f * kCells * kCell;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      const float height = bumpy ? 5.0f * static_cast<float>((7 * x + 3 * z) % 4) : 0.0f;
      mesh.vertices.push_back(0.01f * Vec3{origin + x * kCell, height, origin + z * kCell});  // kit units
    }
  auto at = [](int x, int z) { return static_cast<uint32_t>(z * (kCells + 1) + x); };
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      const uint32_t a = at(x, z), b = at(x + 1, z), c = at(x, z + 1), d = at(x + 1, z + 1);
      if ((x + z) % 2 == 0) {
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});  // diagonal b-c
      } else {
        mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});  // diagonal a-d
      }
    }
  tools::ShapeStreamWriter writer;
  if (lowered) writer.TransformHeader({{0, -kLowered, 0}, {}});
  writer.Mesh(mesh);
  return ShapeOf(writer);
}

ShapeRef DropCapsule() {
  tools::ShapeStreamWriter w;
  w.Capsule(6.0f, 0, kRadius, {0, -kHalfShaft, 0}, {0, kHalfShaft, 0});
  return ShapeOf(w);
}

struct Drop {
  Vec3 position;
  Quaternion rotation;
};

// Drop i of a row: in turn over a vertex, a grid line along x, one along z and a diagonal, at a
// point of an inner square and a turn spread uniformly over all turns, from a fixed seed.
std::vector<Drop> Drops(uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Drop> drops;
  for (int i = 0; i < count; ++i) {
    const int x = 1 + static_cast<int>(random() % (kCells - 2));
    const int z = 1 + static_cast<int>(random() % (kCells - 2));
    const float along = unit(random) * kCell;
    Vec3 p{(x - 0.5f * kCells) * kCell, kDropHeight, (z - 0.5f * kCells) * kCell};
    switch (i % 4) {
      case 1:
        p.x += along;
        break;
      case 2:
        p.z += along;
        break;
      case 3:
        p.x += along;
        p.z += (x + z) % 2 == 0 ? kCell - along : along;
        break;
      default:
        break;
    }
    const float u = unit(random), a = 2 * SIMD_PI * unit(random), b = 2 * SIMD_PI * unit(random);
    const float s = std::sqrt(1 - u), t = std::sqrt(u);
    drops.push_back({p, Quaternion{s * std::sin(a), s * std::cos(a), t * std::sin(b), t * std::cos(b)}});
  }
  return drops;
}

// Drops a body of `shape` from `start` onto the fixed `mesh`, one substep per frame of 1 / hertz
// seconds for `frames` frames, and answers the lowest height its centre reached.
float LowestCentre(const ShapeRef& mesh, const ShapeRef& shape, const Drop& start, int hertz, int frames) {
  CPhysicsSimulation simulation;
  RigidBodyDesc groundDesc = DescOf(simulation, mesh.get());
  groundDesc.fixed = 1;
  groundDesc.collides = 1;
  groundDesc.layer = 2;
  const BodyPtr ground = MakeBody(groundDesc);
  RigidBodyDesc desc = DescOf(simulation, shape.get(), start.position);
  desc.rotation = start.rotation;
  desc.collides = 1;
  desc.layer = 2;
  const BodyPtr body = MakeBody(desc);
  const float frame = 1.0f / static_cast<float>(hertz);
  float lowest = start.position.y;
  for (int f = 0; f < frames; ++f) {
    simulation.Step(frame, frame, 1);
    RigidTransform placement;
    body->GetTransform(placement);
    lowest = std::min(lowest, placement.position.y);
  }
  return lowest;
}

struct DropRow {
  bool bumpy;
  int hertz;  // one substep per frame of 1 / hertz seconds
  bool lowered = false;
  int only = -1;  // when set, just this drop of the row's sequence (one that went through before)
};

void PrintTo(const DropRow& row, std::ostream* os) {
  *os << (row.bumpy ? "bumpy" : "flat") << (row.lowered ? " lowered" : "") << " mesh at " << row.hertz << " Hz";
  if (row.only >= 0) *os << ", drop " << row.only;
}

class MeshDropTest : public ::testing::TestWithParam<DropRow> {};

TEST_P(MeshDropTest, NoCapsulePassesThroughAnEdgeOrAVertex) {
  const DropRow row = GetParam();
  const ShapeRef mesh = GridMesh(row.bumpy, row.lowered);
  const ShapeRef capsule = DropCapsule();
  const float frame = 1.0f / static_cast<float>(row.hertz);
  // The fall takes 0.62 s (0.77 s lowered); a body that went through is well below the mesh 0.4 s
  // later.
  const int frames = static_cast<int>(std::ceil(1.2f / frame));
  int passed = 0;
  const std::vector<Drop> drops = Drops(static_cast<uint32_t>(row.hertz) * 2 + (row.bumpy ? 1 : 0),
                                        row.only >= 0 ? row.only + 1
                                        : row.lowered ? kLoweredDropsPerRow
                                                      : kDropsPerRow);
  for (size_t i = row.only >= 0 ? static_cast<size_t>(row.only) : 0; i < drops.size(); ++i) {
    // The mesh lies at heights 0 and above (-kLowered lowered): a centre below is on the wrong side.
    const float surface = row.lowered ? -kLowered : 0.0f;
    const float lowest = LowestCentre(mesh, capsule, drops[i], row.hertz, frames);
    if (lowest < surface) {
      ++passed;
      ADD_FAILURE() << "drop " << i << " at (" << drops[i].position.x << ", " << drops[i].position.z
                    << ") went through, its centre down to y " << lowest;
    }
  }
  EXPECT_EQ(passed, 0) << "of " << drops.size();
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshDropTest,
                         ::testing::Values(DropRow{false, 60}, DropRow{false, 45}, DropRow{false, 30},
                                           DropRow{false, 20}, DropRow{true, 60}, DropRow{true, 45},
                                           DropRow{true, 30}, DropRow{true, 20}, DropRow{false, 30, true},
                                           DropRow{true, 20, true}, DropRow{true, 20, false, 42}),
                         [](const ::testing::TestParamInfo<DropRow>& info) {
                           return std::string(info.param.bumpy ? "Bumpy" : "Flat") +
                                  (info.param.lowered ? "Lowered" : "") + "At" +
                                  std::to_string(info.param.hertz) + "Hz" +
                                  (info.param.only >= 0 ? "Drop" + std::to_string(info.param.only) : "");
                         });

// A thin plate, 2 units thick, laid flat a little above the mesh and let fall: it lands and stays
// on the mesh at the slower step rates too, wherever it meets the grid.
TEST(MeshDrop, ThinPlateStaysOnTheMesh) {
  struct PlateRow {
    int hertz;
    float x, z;  // where the plate's centre starts, 5 units above the mesh
  };
  const PlateRow rows[] = {{20, 0, 23}, {20, 50, 23}, {20, 37, 23}, {30, 0, 23}, {30, 50, 23}};
  const ShapeRef mesh = GridMesh(false, false);
  const ShapeRef plate = BoxShape({100, 1, 100});
  for (const PlateRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.hertz << " Hz from (" << row.x << ", " << row.z << ")");
    const float lowest = LowestCentre(mesh, plate, {{row.x, 6, row.z}, {}}, row.hertz, 2 * row.hertz);
    // Its centre rests 1 unit up; below the mesh, it is on the wrong side.
    EXPECT_GT(lowest, 0.0f);
  }
}

// A small box, 20 x 10 x 30 units, let fall 5 units onto the flat mesh at 20 Hz: it tips as it
// lands across the grid's edges and then rests on the mesh, wherever it meets the grid.
TEST(MeshDrop, SmallBoxStaysOnTheMesh) {
  const float starts[] = {0, 37, 50};  // the box's centre x; z is 23, y 10
  const ShapeRef mesh = GridMesh(false, false);
  const ShapeRef box = BoxShape({10, 5, 15});
  for (const float x : starts) {
    SCOPED_TRACE(::testing::Message() << "from x " << x);
    const float lowest = LowestCentre(mesh, box, {{x, 10, 23}, {}}, 20, 40);
    // Its centre rests 5 units up; below the mesh, it is on the wrong side.
    EXPECT_GT(lowest, 0.0f);
  }
}

}  // namespace
}  // namespace qv::test

