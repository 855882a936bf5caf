// Random collision geometry for oracle tests and benchmarks: an element's polygons as a cluster of
// closed boxes on a jittered grid with loose triangles between them, all inside a cube of the
// given half size around the origin. The same seed gives the same polygons on every platform
// (the generator draws from a fixed 32-bit mixer, not from the standard distributions).
//
// Boxes keep the writer's BSP small: their faces cut few other polygons, so few are filed on
// both sides of a split.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/worldgeo/ElementWriter.h"

namespace qv::tools {

// A small deterministic generator: uniform floats from a 32-bit state.
class GeometryRandom {
 public:
  explicit GeometryRandom(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next();
  float Uniform(float lo, float hi);  // [lo, hi)

 private:
  uint32_t state_;
};

// About `polygonCount` polygons (boxes of six faces, then triangles to make up the count), ids
// from `firstId` on.
std::vector<ElementPolygonDesc> RandomElementPolygons(GeometryRandom& random, uint32_t polygonCount, float halfSize,
                                                      uint16_t firstId = 0);

}  // namespace qv::tools
