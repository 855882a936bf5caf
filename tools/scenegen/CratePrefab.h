// The prefab of crates: a stack of crates with two levels of detail, for the sample arena and the
// scene generator's "prefab crates".
//
// The prefab stands on y = 0 around its origin. Its geometry chunk holds, as draw records, the
// kCrateCount crates (draws 0 to 2: two side by side on the floor and one on top of them) and,
// last, one box around the whole stack (draw 3). Its one part record (part value 0, registered
// under the hash of the prefab's own resource name) is the coarse node, drawing the single box;
// closer than kCrateDetailDistance its finer node, the first further group, draws the crates.
// Neither places child prefabs; every draw uses the prefab's one material, kCrateMaterial.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math/Vec.h"
#include "tools/prefabbuild/PrefabWriter.h"

namespace qv::tools {

inline constexpr uint32_t kCrateCount = 3;
inline constexpr char kCrateMaterial[] = "materials\\arena\\crate.mat";
// Half the side of one crate, in world units.
inline constexpr float kCrateHalfSide = 30.0f;
// Below this distance (world units) the crates are drawn one by one.
inline constexpr float kCrateDetailDistance = 1500.0f;

// The stack's bounds around the prefab's origin.
void CrateStackBounds(Vec3& boundsMin, Vec3& boundsMax);

// The prefab; `resourceName` is the name it is loaded under (its parts' key is that name's hash).
PrefabContent MakeCratePrefab(const std::string& resourceName);

}  // namespace qv::tools
