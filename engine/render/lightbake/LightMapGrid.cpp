/*
 * Turns rendered views of a polygon into lightmap pixels. A polygon's plane gives the frame of a
 * view that faces it, the read-back of that view is splatted triangle by triangle into cells that
 * accumulate weighted colour, dilation fills cells no pixel reached, and the pixel conversion
 * divides the weight out again. The grid is the only state the steps share, so it must have been
 * created before a splat. Dilation belongs after the last splat, because a filled cell has weight
 * 1 and would mix with colour added later.
 */
#include "engine/render/lightbake/LightMapGrid.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qv {

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct RenderPoint {
  float x, y;    // render coordinates, 0..1 across the view
  float lx, ly;  // lightmap position in cells
};

// Twice the signed area of triangle a, b, c; the sign follows the winding. SplatTriangle only
// divides one result by another, so the factor of two cancels.
float SignedArea(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Spreads one pixel over a 2 x 2 block of cells with weights that sum to 1. At x = 1.25 column 1
// gets 0.75 and column 2 gets 0.25. In a grid 4 wide, x = 3.5 has its column clamped from 3 to 2
// and its fraction from 1.5 to 1, so column 3 takes everything.
void AddBilinear(LightMapGrid& grid, float x, float y, const float colour[4]) {
  // A NaN would pass through the clamps, and converting it to an unsigned index is undefined.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  // The subtraction is unsigned and needs sides of at least 2, which SplatReadBack checks before
  // any triangle is drawn.
  const float maxColumn = static_cast<float>(grid.width - 2);
  const float maxRow = static_cast<float>(grid.height - 2);
  const float cx = std::clamp(fx0, 0.0f, maxColumn);
  const float cy = std::clamp(fy0, 0.0f, maxRow);
  const float fx = std::clamp(x - cx, 0.0f, 1.0f);
  const float fy = std::clamp(y - cy, 0.0f, 1.0f);
  const uint32_t column = static_cast<uint32_t>(cx);
  const uint32_t row = static_cast<uint32_t>(cy);
  const float weights[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
  const uint32_t dx[4] = {0, 1, 0, 1};
  const uint32_t dy[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    LightMapCell& cell = grid.At(column + dx[k], row + dy[k]);
    for (int c = 0; c < 4; ++c) cell.colour[c] += colour[c] * weights[k];
    cell.weight += weights[k];
  }
}

void SplatTriangle(LightMapGrid& grid, const SplatSource& source, const RenderPoint& a, const RenderPoint& b,
                   const RenderPoint& c, const float table[256]) {
  const float area = SignedArea(a.x, a.y, b.x, b.y, c.x, c.y);
  // Written as a negated comparison so that a NaN area is refused along with a zero one; the
  // weights below divide by it.
  if (!(std::fabs(area) > 0.0f) || !std::isfinite(area)) return;
  const float step = 1.0f / static_cast<float>(source.size);
  for (uint32_t row = 0; row < source.size; ++row) {
    const float v = static_cast<float>(row) * step;
    const uint8_t* line = source.pixels + static_cast<size_t>(row) * source.rowBytes;
    for (uint32_t column = 0; column < source.size; ++column) {
      const float u = static_cast<float>(column) * step;
      // Dividing by the triangle's own signed area makes the weights positive inside it for either
      // winding.
      const float wa = SignedArea(u, v, b.x, b.y, c.x, c.y) / area;
      const float wb = SignedArea(a.x, a.y, u, v, c.x, c.y) / area;
      const float wc = SignedArea(a.x, a.y, b.x, b.y, u, v) / area;
      // Zero weights pass, so a pixel exactly on the edge between two fan triangles is added by
      // both, to colour and weight alike.
      if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
      const float sum = wa + wb + wc;
      if (!(sum > 0.0f)) continue;
      const float x = (wa * a.lx + wb * b.lx + wc * c.lx) / sum;
      const float y = (wa * a.ly + wb * b.ly + wc * c.ly) / sum;
      const uint8_t* p = line + static_cast<size_t>(column) * 4;  // B, G, R, A
      const float colour[4] = {table[p[2]], table[p[1]], table[p[0]], table[p[3]]};
      AddBilinear(grid, x, y, colour);
    }
  }
}

}  // namespace

bool LightMapGrid::Create(uint32_t w, uint32_t h) {
  width = height = 0;
  cells.clear();
  if (w < 2 || h < 2) return false;
  try {
    cells.assign(static_cast<size_t>(w) * h, LightMapCell{});
  } catch (const std::exception&) {
    return false;
  }
  // The sides are set only once the cells exist, so after a failed allocation they stay 0 and
  // SplatReadBack turns the grid away.
  width = w;
  height = h;
  return true;
}

void LightMapGrid::Clear() { std::fill(cells.begin(), cells.end(), LightMapCell{}); }

// The length of the summed vector is twice the polygon's area. The unit square (0,0,0), (0,0,1),
// (1,0,1), (1,0,0) sums to (0, 2, 0), which gives the normal (0, 1, 0).
PolygonPlane ComputeNewellPlane(const LightBakeVertex* vertices, uint32_t count) {
  PolygonPlane plane;
  Vec3 sum;
  Vec3 mean;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3& p = vertices[i].position;
    // The modulo closes the outline with the edge from the last vertex to the first.
    const Vec3& q = vertices[(i + 1) % count].position;
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
    mean = mean + p;
  }
  const float length = std::sqrt(sum.LengthSquared());
  if (!(length > 0.0f) || !std::isfinite(length)) {
    plane.normal = Vec3{0.0f, 1.0f, 0.0f};
    plane.distance = 0.0f;
    return plane;
  }
  plane.normal = sum.Divide(length);
  plane.distance = Dot(plane.normal, mean.Divide(static_cast<float>(count)));
  return plane;
}

// Reads vertices 0 and 1 unconditionally, so at least two are required.
PolygonView ComputePolygonView(const LightBakeVertex* vertices, uint32_t count, const PolygonPlane& plane,
                               float distance) {
  PolygonView view;
  view.axis1 = vertices[1].position - vertices[0].position;
  view.axis1.Normalize();
  view.axis2 = Cross(view.axis1, plane.normal);
  view.axis2.Normalize();
  // The bounds start at vertex 0 and not at zero, so a polygon far from the world origin still
  // gets a tight rectangle.
  float min1 = Dot(vertices[0].position, view.axis1);
  float max1 = min1;
  float min2 = Dot(vertices[0].position, view.axis2);
  float max2 = min2;
  for (uint32_t i = 1; i < count; ++i) {
    const float d1 = Dot(vertices[i].position, view.axis1);
    const float d2 = Dot(vertices[i].position, view.axis2);
    min1 = std::min(min1, d1);
    max1 = std::max(max1, d1);
    min2 = std::min(min2, d2);
    max2 = std::max(max2, d2);
  }
  // The rectangle's centre in the polygon's plane.
  const Vec3 centre = (0.5f * (min1 + max1)) * view.axis1 + (0.5f * (min2 + max2)) * view.axis2 +
                      plane.distance * plane.normal;
  view.position = centre + distance * (-plane.normal);
  view.lookDirection = -plane.normal;
  view.up = -view.axis2;
  view.halfExtent1 = 0.5f * (max1 - min1);
  view.halfExtent2 = 0.5f * (max2 - min2);
  return view;
}

void SplatReadBack(LightMapGrid& grid, const SplatSource& source, const LightBakeVertex* vertices,
                   uint32_t count, const float table[256]) {
  if (vertices == nullptr || count < 3 || source.pixels == nullptr || source.size == 0) return;
  if (grid.width < 2 || grid.height < 2) return;
  if (!(source.halfRight > 0.0f) || !(source.halfUp > 0.0f)) return;
  std::vector<RenderPoint> points(count);
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 d = vertices[i].position - source.origin;
    const float x = Dot(d, source.right) / source.halfRight;
    const float y = Dot(d, source.up) / source.halfUp;
    // Maps -1..1 to 0..1 and flips y because the rows run down: a vertex at +halfRight and +halfUp
    // lands at (1, 0), the top right corner.
    points[i] = {x * 0.5f + 0.5f, 1.0f - (y * 0.5f + 0.5f), vertices[i].u * static_cast<float>(grid.width),
                 vertices[i].v * static_cast<float>(grid.height)};
  }
  // Four vertices give the triangles (0, 1, 2) and (0, 2, 3); a fan like this covers a convex
  // polygon exactly.
  for (uint32_t i = 1; i + 1 < count; ++i)
    SplatTriangle(grid, source, points[0], points[i], points[i + 1], table);
}

bool DilateLightMap(LightMapGrid& grid) {
  const uint32_t w = grid.width;
  const uint32_t h = grid.height;
  bool filled = false;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      LightMapCell& cell = grid.At(x, y);
      if (cell.weight > 0.0f) continue;
      float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      float weight = 0.0f;
      auto take = [&](uint32_t nx, uint32_t ny) {
        const LightMapCell& n = grid.At(nx, ny);
        if (!(n.weight > 0.0f)) return;
        for (int c = 0; c < 4; ++c) colour[c] += n.colour[c];
        weight += n.weight;
      };
      if (x > 0) take(x - 1, y);
      if (x + 1 < w) take(x + 1, y);
      if (y > 0) take(x, y - 1);
      if (y + 1 < h) take(x, y + 1);
      if (!(weight > 0.0f)) continue;
      for (int c = 0; c < 4; ++c) cell.colour[c] = colour[c] / weight;
      // The negative weight hides this cell from the rest of the sweep. With weights 1, 0, 0 in a
      // row, the first pass fills only the middle cell and the second pass fills the last.
      cell.weight = -1.0f;
      filled = true;
    }
  }
  for (LightMapCell& cell : grid.cells) cell.weight = std::fabs(cell.weight);
  return filled;
}

uint32_t LightMapPixel(const LightMapCell& cell, float power) {
  uint32_t channels[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (cell.weight > 0.0f) {
    for (int c = 0; c < 4; ++c) {
      // The lower bound keeps a negative base out of pow, which would give NaN for a fractional
      // power.
      const float value = std::pow(std::max(cell.colour[c] / cell.weight, 0.0f), power) * 255.0f;
      // The range is settled before the cast, and a NaN fails both comparisons and becomes 0. With
      // power 1 a channel of 0.5 gives 127.5 and is stored as 127.
      channels[c] = value >= 255.0f ? 255u : (value > 0.0f ? static_cast<uint32_t>(value) : 0u);
    }
  }
  return channels[2] | (channels[1] << 8) | (channels[0] << 16) | (channels[3] << 24);
}

}  // namespace qv
