// Area culling: after a view's walk has listed what it can see, entries that would cover too few
// pixels to matter are dropped before any batch is made for them. Section parts are measured
// against the section threshold, prefab instances and scene objects against the object threshold,
// both in square pixels:
// - parts, instances and box-bounded objects: ProjectedBoxArea below the threshold drops;
// - sphere-bounded objects: radius x k / max(1, (centre - eye)·axis) <= sqrt(threshold / pi)
//   drops (the depth along the view axis, never below 1, so an object at or behind the eye is
//   measured at distance 1);
// - objects with neither bounds kind are kept.
// A section threshold of 0.001 or less turns part culling off (instances and objects are still
// culled). Dropping swaps the last kept entry into the dropped one's place and tests that place
// again: lists lose their order but are never reallocated.
//
// The thresholds are the render-thread copies of two console variables, "Vis.AreaCull.Section"
// and "Vis.AreaCull.Object" (default 40 each); a negative value counts as 0, which culls nothing.
//
// Threads: render thread (the lists are the render thread's; the variables are set on the main
// thread and reach the render copies by posted updates).
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CSceneObject;
struct ContentInstance;
struct ContentItem;

inline constexpr float kAreaCullDefaultThreshold = 40.0f;
// Section thresholds at or below this leave section parts alone.
inline constexpr float kAreaCullSectionMinimum = 0.001f;

CRenderConsoleVarFloat& GetAreaCullSectionConsoleVar();
CRenderConsoleVarFloat& GetAreaCullObjectConsoleVar();

struct AreaCullThresholds {
  float section = kAreaCullDefaultThreshold;
  float object = kAreaCullDefaultThreshold;
};

// The render copies of the two variables, each raised to at least 0.
AreaCullThresholds ReadAreaCullThresholds();

// What the measures need of the view.
struct AreaCullView {
  Vec3 eye;
  Vec3 axis;                   // unit view direction
  float pixelsPerUnit = 0.0f;  // half the view width in pixels / the view's horizontal size value
};

// Each answers the kept count; the kept entries are the first ones of the array.
uint32_t AreaCullParts(const AreaCullView& view, float sectionThreshold, ContentItem** parts, uint32_t count);
uint32_t AreaCullInstances(const AreaCullView& view, float objectThreshold, ContentInstance** instances,
                           uint32_t count);
uint32_t AreaCullObjects(const AreaCullView& view, float objectThreshold, CSceneObject** objects,
                         uint32_t count);

// True when the entry passes (is kept) under the threshold. Parts are measured whatever the
// threshold: AreaCullParts and the callers check kAreaCullSectionMinimum.
bool PartPassesAreaCull(const AreaCullView& view, float sectionThreshold, const ContentItem& part);
bool InstancePassesAreaCull(const AreaCullView& view, float objectThreshold, const ContentInstance& instance);
bool ObjectPassesAreaCull(const AreaCullView& view, float objectThreshold, const CSceneObject& object);

// Keeps the entries `keep` accepts at the front and answers their count: a dropped entry swaps
// places with the last candidate and the same place is tested again. No entry is lost or copied
// twice; the order is not kept.
template <typename T, typename Keep>
uint32_t KeepBySwap(T* entries, uint32_t count, Keep&& keep) {
  uint32_t i = 0;
  while (i < count) {
    if (keep(entries[i])) {
      ++i;
    } else {
      --count;
      std::swap(entries[i], entries[count]);
    }
  }
  return count;
}

}  // namespace qv
