// The tile plan of a tiled capture: a large perspective image drawn tile by tile into one square
// target, each tile supersampled n x n and drawn with a guard border of e output pixels on every
// side that is cut away, so effects that reach across the tile's edge see their neighbours.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>

namespace qv {

struct TilePlan {
  uint32_t supersampling = 0;  // n: target pixels per output pixel along each axis
  uint32_t border = 0;         // e: guard border in output pixels
  uint32_t tile = 0;           // t = 1024 / n: the tile's edge in output pixels, border included
  uint32_t targetEdge = 0;     // t x n: the square target's edge in pixels
  uint32_t inner = 0;          // b = t - 2e: the output pixels one tile adds along each axis
};

// False for n < 1, or when the tile leaves fewer than 2 inner pixels (t < 2e + 2).
bool MakeTilePlan(uint32_t supersampling, uint32_t border, TilePlan* plan);

// The number of tiles along an extent (starts 0, b, 2b, ... below it).
uint32_t CountTiles(uint32_t extent, uint32_t inner);
// The output pixels the tile starting at `start` contributes: b, or what remains of the extent.
uint32_t TileSpan(uint32_t extent, uint32_t inner, uint32_t start);

}  // namespace qv
