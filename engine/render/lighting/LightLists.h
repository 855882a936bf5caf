// The deferred light lists of a view: which visible lights the lighting pass draws, each with its
// screen rectangle, in an order that needs the stencil buffer cleared only between lights whose
// rectangles overlap.
//
// - LightEntry: the sort key (the light's first setting byte), whether the light covers the whole
//   screen, whether the stencil is cleared after it, its screen rectangle (pixels, 16 bits each)
//   and the light.
// - Two process-wide lists: the first holds the lights whose list selector is set, the second all
//   others. BuildLightLists refills both for each view: every visible light that ShouldDrawLight
//   passes, sorted by key, each run of equal keys partitioned (PartitionLightRun).
// - ComputeLightScreenRect: the corners of the light's volume (the same volume the lighting pass
//   draws) through the view's world-to-pixel matrix. A corner at w < 0.001 (behind or at the eye)
//   or one whose pixel is not a finite number gives the whole screen (0, 0, 65535, 65535) and the
//   answer true; otherwise the bounds of the corners' pixels, each clamped to 0..65535.
// - PartitionLightRun: full-screen entries go to the front of the run, each followed by a stencil
//   clear; the rest is cut greedily into groups of mutually non-overlapping rectangles, the stencil
//   cleared after each group. The last entry of the run always clears.
//
// Threads: render thread only (the lists are process-wide and rebuilt by each view's opaque stage).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CSceneLight;
class CSceneObject;
struct RenderSceneParams;

struct LightScreenRect {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t right = 0;
  uint16_t bottom = 0;
};

inline constexpr LightScreenRect kWholeScreenLightRect{0, 0, 65535, 65535};

struct LightEntry {
  uint8_t key = 0;
  uint8_t fullScreen = 0;
  uint8_t stencilClear = 1;
  uint8_t spare = 0;
  LightScreenRect rect;
  CSceneLight* light = nullptr;
};

using LightList = std::vector<LightEntry>;

// The two process-wide lists (made on first use).
LightList& GetFirstLightList();
LightList& GetSecondLightList();

// Rectangles overlap when each starts before the other ends, on both axes.
bool LightRectsOverlap(const LightScreenRect& a, const LightScreenRect& b);

// The corners of a light's volume in world space (at most 12); none for an unknown type.
uint32_t LightVolumeCorners(const CSceneLight& light, Vec3 (&corners)[12]);

bool ComputeLightScreenRect(const Matrix4& worldToPixel, const CSceneLight& light, LightScreenRect& rect);

void PartitionLightRun(std::span<LightEntry> run);
// Sorts by key (ascending) and partitions each run of equal keys.
void OrderLightList(LightList& list);

// What a view gives the list builder.
struct LightListView {
  const RenderSceneParams* params = nullptr;  // the scene parameters (light detail level, bloom)
  Vec3 eye;
  Matrix4 worldToPixel;
};

// Empties both lists and fills them from the visible objects (lights are those of kind 1).
void BuildLightLists(const LightListView& view, std::span<CSceneObject* const> objects, LightList& first,
                     LightList& second);

}  // namespace qv
