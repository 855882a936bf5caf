// The frame statistics of scene views: a view counter and 188 bytes of counts that each scene view
// clears and the frame pipeline fills. By default scene views count into a built-in record; a
// caller can redirect them into its own (SetFrameStatsTarget in SceneView.h).
//
// Threads: render thread only (the record is written while a scene view draws).
#pragma once

#include <cstdint>

namespace qv {

// What one scene view drew, in 47 counters (188 bytes).
struct SceneFrameCounts {
  uint32_t sections = 0;             // listed by the gathering
  uint32_t parts = 0;                // section parts listed
  uint32_t instances = 0;            // prefab instances listed
  uint32_t objects = 0;              // scene objects listed (drawables and lights)
  uint32_t countedSections = 0;      // listed sections that were in the frame
  uint32_t depthBatches = 0;         // batches of the depth pre-pass
  uint32_t gbufferBatches = 0;       // batches of the G-buffer pass
  uint32_t gbufferDrawn = 0;         // of those, drawn (a technique for the pass group)
  uint32_t gbufferStateChanges = 0;  // technique begins plus material applies of the G-buffer pass
  uint32_t firstListLights = 0;
  uint32_t secondListLights = 0;
  uint32_t shadowLights = 0;  // entries of the shadow-light table
  uint32_t opaqueStages = 0;  // views whose opaque stage ran (deferred layout)
  uint32_t fullPipeline = 0;  // views with translucent lists and sub-views
  uint32_t shadowStages = 0;  // views that drew shadows
  uint32_t fogOverlays = 0;
  uint32_t debugViews = 0;   // G-buffer or shadow-caster debug views drawn
  uint32_t clipPlanes = 0;   // views with user clip plane 0
  uint32_t passes = 0;       // named pass groups opened (RenderMarker.h)
  uint32_t draws = 0;        // device draw calls
  uint32_t lightsDrawn = 0;  // lights the deferred lighting drew, the outdoor light included
  uint32_t reserved[26] = {};
};
static_assert(sizeof(SceneFrameCounts) == 188);

struct SceneFrameStats {
  uint32_t views = 0;  // scene views counted into this record
  SceneFrameCounts counts;
};

}  // namespace qv
