// Records what the translucent passes write into their three constants.
#pragma once

#include <array>
#include <vector>

#include "engine/render/translucent/TranslucentLighting.h"

namespace qv::test {

struct RecordingTranslucentConstants final : ITranslucentConstants {
  // Wraps the faces because a plain array can't be a vector's element.
  struct Cube {
    Vec4 faces[kTranslucentCubeFaces];
  };
  void SetObjectColor(const Vec4& colour) override { objectColours.push_back(colour); }
  void SetObjectLightColor(const Vec4& colour) override { lightColours.push_back(colour); }
  void SetLightCube(const Vec4 (&faces)[kTranslucentCubeFaces]) override {
    Cube cube;
    // Copied face by face, since the parameter refers to the caller's own array, which may change
    // after the call.
    for (uint32_t i = 0; i < kTranslucentCubeFaces; ++i) cube.faces[i] = faces[i];
    cubes.push_back(cube);
  }
  // False when no cube was written, so a pass that skips the constant can't look white. The
  // comparison is exact and includes the fourth value.
  bool LastCubeIsWhite() const {
    if (cubes.empty()) return false;
    for (const Vec4& f : cubes.back().faces) {
      if (f.x != 1.0f || f.y != 1.0f || f.z != 1.0f || f.w != 1.0f) return false;
    }
    return true;
  }

  std::vector<Vec4> objectColours;
  std::vector<Vec4> lightColours;
  std::vector<Cube> cubes;
};

// A vector's four values, for whole comparisons.
inline std::array<float, 4> Values(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace qv::test
