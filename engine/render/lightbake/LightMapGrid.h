// The light-bake tool's work on the processor: the plane and in-plane frame of a polygon, the
// splat of a rendered view of it into a lightmap grid through its texture coordinates, the
// dilation that fills empty cells from their neighbours, and the pixels of the finished lightmap.
//
// The grid is row-major, `width` cells per row. A cell accumulates colour x weight and the weight;
// its colour is colour / weight.
//
// Threads: pure functions over the caller's grid, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math/Vec.h"

namespace qv {

// A polygon vertex as the tool takes it: position, then texture coordinates.
struct LightBakeVertex {
  Vec3 position;
  float u = 0.0f;
  float v = 0.0f;
};
static_assert(sizeof(LightBakeVertex) == 20);

struct LightMapCell {
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha
  float weight = 0.0f;
};

struct LightMapGrid {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<LightMapCell> cells;

  // False (grid empty) for a side under 2 (the bilinear splat needs a cell on each side) or when
  // the cells cannot be allocated.
  bool Create(uint32_t w, uint32_t h);
  void Clear();
  LightMapCell& At(uint32_t x, uint32_t y) { return cells[static_cast<size_t>(y) * width + x]; }
  const LightMapCell& At(uint32_t x, uint32_t y) const { return cells[static_cast<size_t>(y) * width + x]; }
};

// Newell's method: the normalised sum over the edges; a zero sum (collinear or coincident points)
// gives the normal (0, 1, 0) and distance 0; otherwise distance = normal . mean of the vertices.
struct PolygonPlane {
  Vec3 normal;
  float distance = 0.0f;
};
PolygonPlane ComputeNewellPlane(const LightBakeVertex* vertices, uint32_t count);

// The view that looks straight at a polygon: a1 the first edge's direction, a2 = a1 x normal, both
// normalised; the polygon's extent along them; the camera at the rectangle's centre plus
// (-normal) x `distance`, looking along -normal with up -a2. The view's depth range is taken
// relative to that position, so the slab it sees does not depend on `distance`.
struct PolygonView {
  Vec3 axis1;
  Vec3 axis2;
  Vec3 position;
  Vec3 lookDirection;
  Vec3 up;
  float halfExtent1 = 0.0f;
  float halfExtent2 = 0.0f;
};
PolygonView ComputePolygonView(const LightBakeVertex* vertices, uint32_t count, const PolygonPlane& plane,
                               float distance);

// What a splat needs of the view that was rendered: the camera position and its right and up axes
// (world), the half extents along them, and the read-back (`size` x `size` pixels, bytes B, G, R, A,
// rows top-down `rowBytes` apart).
struct SplatSource {
  Vec3 origin;
  Vec3 right;
  Vec3 up;
  float halfRight = 1.0f;
  float halfUp = 1.0f;
  const uint8_t* pixels = nullptr;
  uint32_t size = 0;
  uint32_t rowBytes = 0;
};

// For each fan triangle (vertex 0, i, i + 1): each render pixel (u, v) = (column, row) / size inside
// it (barycentric weights, from signed areas over the triangle's own, all >= 0) adds its colour,
// each byte through `table` in red, green, blue, alpha order, at the interpolated lightmap position
// (texture coordinates x grid size) with bilinear weights over the cells (floor x, floor y) to
// (+1, +1); the cell is kept inside the grid (0 .. side - 2) and the fractions inside 0..1.
void SplatReadBack(LightMapGrid& grid, const SplatSource& source, const LightBakeVertex* vertices,
                   uint32_t count, const float table[256]);

// One pass: each cell of weight <= 0 with neighbours (left, right, up, down) of weight > 0 becomes
// their summed colour / summed weight with weight -1; then every weight becomes its absolute value,
// so cells filled by this pass feed the next one only. Answers whether the pass filled any cell (a
// pass that filled none leaves every later pass with nothing to do).
bool DilateLightMap(LightMapGrid& grid);

// The 32-bit colour of a cell (blue, green, red, alpha from low to high): colour / weight when the
// weight is above 0 (else 0), each channel raised to `power`, times 255, truncated, at most 255.
uint32_t LightMapPixel(const LightMapCell& cell, float power);

}  // namespace qv
