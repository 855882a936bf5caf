#include "tools/worldgeo/RandomGeometry.h"

#include <cmath>

namespace qv::tools {

uint32_t GeometryRandom::Next() {
  // xorshift32 then a multiply: cheap, and good enough to scatter geometry.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_ * 0x2545F491u;
}

float GeometryRandom::Uniform(float lo, float hi) {
  const float unit = static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f);
  return lo + (hi - lo) * unit;
}

std::vector<ElementPolygonDesc> RandomElementPolygons(GeometryRandom& random, uint32_t polygonCount, float halfSize,
                                                      uint16_t firstId) {
  std::vector<ElementPolygonDesc> polygons;
  polygons.reserve(polygonCount);
  uint16_t id = firstId;
  // Five sixths of the polygons in boxes, one box per cell of a cubic grid.
  const uint32_t boxes = polygonCount * 5 / 36;
  uint32_t cells = 1;
  while (cells * cells * cells < boxes) ++cells;
  const float cell = 2.0f * halfSize / static_cast<float>(cells);
  // Each column, row and layer of the grid draws its own slab, shared by its boxes: a box face
  // then lies in the plane of other faces or clear of every other box, and cuts none of them.
  std::vector<float> slabLo(3 * cells);
  std::vector<float> slabHi(3 * cells);
  for (uint32_t k = 0; k < 3 * cells; ++k) {
    const float corner = -halfSize + cell * static_cast<float>(k % cells);
    slabLo[k] = corner + random.Uniform(0.05f, 0.4f) * cell;
    slabHi[k] = corner + random.Uniform(0.6f, 0.95f) * cell;
  }
  for (uint32_t b = 0; b < boxes; ++b) {
    const uint32_t x = b % cells;
    const uint32_t y = cells + (b / cells) % cells;
    const uint32_t z = 2 * cells + b / (cells * cells);
    auto box = BoxPolygons({slabLo[x], slabLo[y], slabLo[z]}, {slabHi[x], slabHi[y], slabHi[z]}, id);
    id = static_cast<uint16_t>(id + 6);
    polygons.insert(polygons.end(), box.begin(), box.end());
  }
  // Triangles facing every way make up the rest.
  const float reach = 0.12f * cell;
  while (polygons.size() < polygonCount) {
    const Vec3 a{random.Uniform(-halfSize, halfSize), random.Uniform(-halfSize, halfSize),
                 random.Uniform(-halfSize, halfSize)};
    const Vec3 b{a.x + random.Uniform(-reach, reach), a.y + random.Uniform(-reach, reach), a.z + random.Uniform(-reach, reach)};
    const Vec3 c{a.x + random.Uniform(-reach, reach), a.y + random.Uniform(-reach, reach), a.z + random.Uniform(-reach, reach)};
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    if (std::sqrt(nx * nx + ny * ny + nz * nz) < 0.05f * reach * reach) continue;  // too thin to have a plane
    polygons.push_back(ElementPolygonDesc{{a, b, c}, id++, 0});
  }
  return polygons;
}

}  // namespace qv::tools
