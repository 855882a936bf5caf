/*
 * Cuts a large image into overlapping tiles: MakeTilePlan fixes the tile's size, and its inner
 * width is the step by which CountTiles and TileSpan cover an extent.
 */
#include "engine/render/capture/TilePlan.h"

namespace qv {

namespace {
// The square target's edge is this many pixels whatever the supersampling.
constexpr uint32_t kTargetPixels = 1024;
}  // namespace

bool MakeTilePlan(uint32_t supersampling, uint32_t border, TilePlan* plan) {
  if (supersampling < 1 || plan == nullptr) return false;
  const uint32_t tile = kTargetPixels / supersampling;
  // Summed in 64 bits so that a huge border cannot wrap round and pass. A supersampling above 1024
  // makes the tile 0, which is refused here too.
  if (uint64_t{tile} < 2 * uint64_t{border} + 2) return false;
  plan->supersampling = supersampling;
  plan->border = border;
  plan->tile = tile;
  // The division above rounds down, so the edge can fall short of 1024: a supersampling of 3 gives
  // a tile of 341 and an edge of 1023.
  plan->targetEdge = tile * supersampling;
  plan->inner = tile - 2 * border;
  return true;
}

uint32_t CountTiles(uint32_t extent, uint32_t inner) {
  if (inner == 0) return 0;
  return static_cast<uint32_t>((uint64_t{extent} + inner - 1) / inner);
}

uint32_t TileSpan(uint32_t extent, uint32_t inner, uint32_t start) {
  if (start >= extent) return 0;
  return extent - start < inner ? extent - start : inner;
}

}  // namespace qv
