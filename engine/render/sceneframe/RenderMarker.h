// A named group around a stage or pass of the scene pipeline: opened when constructed, closed when
// destroyed, so every return path closes what it opened. The device turns the groups into its own
// markers: the null device logs them in its call log (a test reads the pass trace from it), the GL
// device opens debug groups that GL debuggers show. With "Render.Debug.LogMarkers" on, every group
// is also printed to the console. Without a device nothing happens.
//
// Names are static strings in dotted form: "Lighting.PointLight", "Post.Bloom.Downsample0",
// "Shadows.Cascade1".
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/console/RenderConsoleVars.h"

namespace qv {

class CRenderMarker {
 public:
  explicit CRenderMarker(const char* name);
  ~CRenderMarker();
  CRenderMarker(const CRenderMarker&) = delete;
  CRenderMarker& operator=(const CRenderMarker&) = delete;

 private:
  bool open_ = false;
};

// Groups opened since start, with or without a device (the frame statistics count a view's passes
// by it).
uint64_t GetRenderMarkerCount();

// "Render.Debug.LogMarkers": render-thread bool, default off.
CRenderConsoleVarBool& GetLogMarkersConsoleVar();

}  // namespace qv
