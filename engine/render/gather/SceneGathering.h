// GatherSceneObjects: the first step of every view. It fills the view's frame lists (the
// visibility walker's VisibilityFrameLists, which the frame pipeline holds) with what the view can
// see, in one of three ways:
// - a view with an explicit object list lists those of its objects that are placed, and nothing
//   else (no sections, parts or instances, no area culling);
// - otherwise a perspective view walks from the section holding its eye through the portals;
// - an orthographic view, or one whose eye no section holds, takes every enabled section its view
//   box touches (the walker's box query) instead.
// Both walks test against the five view planes after the near plane (the view volume itself
// carries the near test). A perspective view then drops what covers too few pixels (AreaCullLists,
// AreaCulling.h) when the area-culling switch is on; an orthographic view keeps everything, as its
// pixel scale does not fall with distance. A view without a usable pixel scale (not above 0, or
// not finite) is not area culled either.
//
// Threads: render thread only; the walker is the caller's (one walk at a time).
#pragma once

#include <cstdint>

#include "engine/render/gather/AreaCulling.h"

namespace qv {

class CVisibilityWalker;
struct GatherViewSettings;
struct VisibilityFrameLists;

// The lists' sizes after area culling.
struct AreaCullCounts {
  uint32_t parts = 0;
  uint32_t instances = 0;
  uint32_t objects = 0;
};

enum class GatherMode : uint32_t { kExplicitList, kEyeWalk, kBoxWalk };

struct GatherSceneResult {
  GatherMode mode = GatherMode::kEyeWalk;
  uint32_t countedSections = 0;  // listed sections that were in the frame (section flag bit 3)
  bool areaCulled = false;
  AreaCullCounts kept;  // the lists' sizes after area culling (set also when none ran)
};

GatherSceneResult GatherSceneObjects(const GatherViewSettings& view, CVisibilityWalker& walker,
                                     VisibilityFrameLists& lists);

// Drops the listed parts (only when the section threshold exceeds kAreaCullSectionMinimum),
// instances and objects that fail their area test, cuts each list to its kept count and answers
// the counts.
AreaCullCounts AreaCullLists(const GatherViewSettings& view, const AreaCullThresholds& thresholds,
                             VisibilityFrameLists& lists);

}  // namespace qv
