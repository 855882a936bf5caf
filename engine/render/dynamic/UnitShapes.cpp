/*
 * Fills caller-provided memory with fixed geometry: unit shapes as floats, their triangles as
 * 16-bit indices, and a repeating index pattern for quads. Each write starts where the last one
 * ended, so the order of the calls alone produces the offsets and start indices that the header's
 * shape constants state. Reordering or resizing a table means changing those constants too.
 */
#include "engine/render/dynamic/UnitShapes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qv {
namespace {

// The icosahedron whose faces touch the unit sphere.
constexpr float kA = 0.6616f;
// A corner lies sqrt(0.6616^2 + 1.0705^2), about 1.258, from the centre; an icosahedron's faces
// lie at about 0.795 of that, so they enclose the unit sphere instead of cutting into it.
constexpr float kB = 1.0705f;
// cos and sin of 22.5 degrees: the cylinder's eight points sit at 22.5 + k x 45 degrees.
constexpr float kC = 0.92387953f;
constexpr float kS = 0.38268343f;

constexpr float kQuad[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

constexpr float kSphere[12][3] = {
    {-kA, 0, kB}, {kA, 0, kB},   {-kA, 0, -kB}, {kA, 0, -kB}, {0, kB, kA},  {0, kB, -kA},
    {0, -kB, kA}, {0, -kB, -kA}, {kB, kA, 0},   {-kB, kA, 0}, {kB, -kA, 0}, {-kB, -kA, 0},
};

constexpr float kBox[8][3] = {
    {-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
};

// Points at 157.5, 112.5, 67.5, 22.5, -22.5, -67.5, -112.5, -157.5 degrees.
constexpr float kCircle[8][2] = {{-kC, kS}, {-kS, kC}, {kS, kC},   {kC, kS},
                                 {kC, -kS}, {kS, -kC}, {-kS, -kC}, {-kC, -kS}};

constexpr float kSplitBox[12][3] = {
    {-1, 1, 1},  {1, 1, 1},  {-1, -1, 1}, {1, -1, 1}, {-1, 1, 0},   {1, 1, 0},
    {-1, -1, 0}, {1, -1, 0}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
};

// clang-format off
// Three indices a triangle.
constexpr uint16_t kSphereIndices[60] = {
    1, 4, 0,   4, 9, 0,   4, 5, 9,   8, 5, 4,   1, 8, 4,   1, 10, 8,  10, 3, 8,  8, 3, 5,   3, 2, 5,  3, 7, 2,
    3, 10, 7,  10, 6, 7,  6, 11, 7,  6, 0, 11,  6, 1, 0,   10, 1, 6,  11, 0, 9,  2, 11, 9,  5, 2, 9,  11, 2, 7,
};

constexpr uint16_t kBoxIndices[36] = {
    1, 0, 2,  3, 1, 2,  5, 4, 0,  1, 5, 0,  3, 2, 6,  7, 3, 6,  0, 4, 6,  2, 0, 6,  3, 7, 5,  1, 3, 5,
    6, 4, 5,  6, 5, 7,
};

// The first 30 indices equal the box's, but here vertices 4 to 7 lie at z = 0, so they cover only
// the upper half; the rest add the lower walls and the bottom.
constexpr uint16_t kSplitBoxIndices[60] = {
    1, 0, 2,  3, 1, 2,  5, 4, 0,   1, 5, 0,    3, 2, 6,   7, 3, 6,   0, 4, 6,   2, 0, 6,  3, 7, 5,  1, 3, 5,
    9, 8, 4,  5, 9, 4,  7, 6, 10,  11, 7, 10,  4, 8, 10,  6, 4, 10,  7, 11, 9,  5, 7, 9,  10, 8, 9, 10, 9, 11,
};
// clang-format on

uint8_t* PutFloats(uint8_t* out, const float* values, size_t count) {
  std::memcpy(out, values, count * sizeof(float));
  return out + count * sizeof(float);
}

// Top fan, bottom fan, then the side quads: the cylinder's 32 triangles.
uint16_t* PutCylinderIndices(uint16_t* out) {
  for (uint16_t i = 0; i < 8; ++i) {
    *out++ = i;
    *out++ = 8;
    *out++ = static_cast<uint16_t>((i + 1) % 8);
  }
  // Each triangle runs the other way round from the top fan, so that both caps face outwards: i =
  // 0 gives 0, 8, 1 above and 10, 17, 9 here.
  for (uint16_t i = 0; i < 8; ++i) {
    *out++ = static_cast<uint16_t>(9 + (i + 1) % 8);
    *out++ = 17;
    *out++ = static_cast<uint16_t>(9 + i);
  }
  for (uint16_t i = 0; i < 8; ++i) {
    const uint16_t next = static_cast<uint16_t>((i + 1) % 8);
    *out++ = i;
    *out++ = next;
    *out++ = static_cast<uint16_t>(9 + i);
    *out++ = static_cast<uint16_t>(9 + i);
    *out++ = next;
    *out++ = static_cast<uint16_t>(9 + next);
  }
  return out;
}

}  // namespace

void WriteUnitShapeVertices(uint8_t* out) {
  out = PutFloats(out, &kQuad[0][0], 8);
  out = PutFloats(out, &kSphere[0][0], 36);
  out = PutFloats(out, &kBox[0][0], 24);
  // The z = 1 end must come first: the index code takes 0 to 7 as the top ring with centre 8, and
  // 9 to 16 as the bottom ring with centre 17.
  for (float z : {1.0f, -1.0f}) {
    for (const auto& point : kCircle) {
      const float v[3] = {point[0], point[1], z};
      out = PutFloats(out, v, 3);
    }
    const float centre[3] = {0, 0, z};
    out = PutFloats(out, centre, 3);
  }
  PutFloats(out, &kSplitBox[0][0], 36);
}

void WriteUnitShapeIndices(uint16_t* out) {
  out = std::copy(std::begin(kSphereIndices), std::end(kSphereIndices), out);
  out = std::copy(std::begin(kBoxIndices), std::end(kBoxIndices), out);
  out = PutCylinderIndices(out);
  std::copy(std::begin(kSplitBoxIndices), std::end(kSplitBoxIndices), out);
}

void WriteQuadIndices(uint16_t* out, uint32_t quadCount) {
  for (uint32_t k = 0; k < quadCount; ++k) {
    // For k = 1 the indices are 4, 6, 7 and 4, 5, 6. Sixteen bits reach vertex 65535, so quadCount
    // may be at most 16384; the next quad would wrap to vertex 0.
    const auto first = static_cast<uint16_t>(4 * k);
    *out++ = first;
    *out++ = static_cast<uint16_t>(first + 2);
    *out++ = static_cast<uint16_t>(first + 3);
    *out++ = first;
    *out++ = static_cast<uint16_t>(first + 1);
    *out++ = static_cast<uint16_t>(first + 2);
  }
}

}  // namespace qv
