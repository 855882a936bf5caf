#include "tools/scenegen/CratePrefab.h"

#include "engine/core/string/NameHash.h"
#include "tools/meshbuild/MeshContent.h"
#include "tools/scenegen/SceneParts.h"

namespace qv::tools {

namespace {

constexpr float kSide = 2.0f * kCrateHalfSide;

// Two crates side by side along x on the floor, the third on top over their middle.
const Vec3 kCrateCentres[kCrateCount] = {
    {-kCrateHalfSide, kCrateHalfSide, 0.0f},
    {kCrateHalfSide, kCrateHalfSide, 0.0f},
    {0.0f, kSide + kCrateHalfSide, 0.0f},
};

}  // namespace

void CrateStackBounds(Vec3& boundsMin, Vec3& boundsMax) {
  boundsMin = Vec3{-kSide, 0.0f, -kCrateHalfSide};
  boundsMax = Vec3{kSide, 2.0f * kSide, kCrateHalfSide};
}

PrefabContent MakeCratePrefab(const std::string& resourceName) {
  MeshContent mesh;
  const Vec3 half{kCrateHalfSide, kCrateHalfSide, kCrateHalfSide};
  for (const Vec3& centre : kCrateCentres) {
    AppendBoxPart(mesh, Vec3{centre.x - half.x, centre.y - half.y, centre.z - half.z},
                  Vec3{centre.x + half.x, centre.y + half.y, centre.z + half.z});
  }
  Vec3 stackMin;
  Vec3 stackMax;
  CrateStackBounds(stackMin, stackMax);
  AppendBoxPart(mesh, stackMin, stackMax);

  PrefabContent prefab;
  prefab.partKey = ComputeNameHash(resourceName.c_str());
  prefab.geometry = PrefabGeometryFromMesh(mesh);
  prefab.materials = {kCrateMaterial};
  // The coarse node: the one box, with the crates as its finer node.
  PrefabLod coarse;
  coarse.partValue = 0;
  coarse.firstPart = kCrateCount;
  coarse.partCount = 1;
  coarse.nextFiner = 0;
  coarse.distance = kCrateDetailDistance;
  prefab.parts.push_back(coarse);
  PrefabLod fine;
  fine.firstPart = 0;
  fine.partCount = kCrateCount;
  prefab.groups.push_back(fine);
  return prefab;
}

}  // namespace qv::tools
