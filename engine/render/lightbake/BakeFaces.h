// The static-light-volume bake's six faces and what each face's texels contribute to the six
// incoming directions of a record.
//
// A record holds the light arriving from -X, -Y, -Z, +X, +Y, +Z (BakeDirection). Each of the six
// 90-degree views sees some of that light; a texel's view ray is split over the three world axes
// by the absolute value of its components, each part going to the positive or negative direction
// of its axis by the component's sign. The sums let the bake divide each direction's accumulated
// colour by the total weight that fed it.
//
// Threads: pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

enum BakeDirection : uint8_t {
  kBakeNegX = 0,
  kBakeNegY = 1,
  kBakeNegZ = 2,
  kBakePosX = 3,
  kBakePosY = 4,
  kBakePosZ = 5,
};
inline constexpr uint32_t kBakeDirectionCount = 6;

// A face's view direction and up vector.
struct BakeFace {
  Vec3 direction;
  Vec3 up;
};
// In order: -X, -Y, -Z, +X, +Y, +Z (the record's order).
const std::array<BakeFace, 6>& GetBakeFaceTable();

// One texel's share of each world axis (16 bytes).
struct FaceTexel {
  float weights[3] = {0.0f, 0.0f, 0.0f};
  uint8_t directions[3] = {0, 0, 0};
};
static_assert(sizeof(FaceTexel) == 16);

// The texel of a unit direction: weight |component|, direction 3 + axis when the component is
// above 0, else axis.
FaceTexel MakeFaceTexel(const Vec3& direction);

// The normalised world direction through texel (column, row) of a face of `faceSize` texels
// (>= 2): in the view's frame the point runs from (-1, 1, 1) at the top-left texel to (1, -1, 1)
// at the bottom-right in faceSize - 1 steps (rows top-down, as read back), then the face's
// rotation turns it into the world.
Vec3 FaceTexelDirection(uint32_t faceSize, uint32_t column, uint32_t row, const Quaternion& rotation);

// A face's texels, row by row, and the sum of their weights per direction.
struct FaceTexels {
  std::vector<FaceTexel> texels;
  float sums[kBakeDirectionCount] = {};
};
// False when the records cannot be allocated.
bool BuildFaceTexels(uint32_t faceSize, const Quaternion& rotation, FaceTexels& out);

}  // namespace qv
