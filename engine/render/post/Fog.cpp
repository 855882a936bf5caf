// Fog: the global fog constants and the fog overlay.
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassBackend.h"
#include "engine/render/post/PostSettings.h"

namespace qv {
namespace {

// Without a view record the far distance is 0, so the parameters of fog off become (0, 0, 0, 1).
float FarOf(const PostView& view) { return view.view != nullptr ? view.view->farZ : 0.0f; }

}  // namespace

std::pair<float, float> ComputeSceneDepthRange(const PostView& view) {
  if (view.view == nullptr) return {0.0f, 0.0f};
  return {view.view->nearZ, view.view->farZ};
}

// Mode 0 is set first so that a view without scene parameters takes the fog-off branch of
// ComputeFogConstants.
bool SetFogConstants(const PostView& view) {
  FogSettings fog;
  fog.mode = 0;
  if (view.params != nullptr) fog = ReadFogSettings(*view.params);
  return ApplyFogConstants(ComputeFogConstants(fog, FarOf(view)));
}

// Ignores the scene's own fog settings and takes only the far distance from the view.
void SetFogConstantsOff(const PostView& view) {
  FogSettings off;
  off.mode = 0;
  ApplyFogConstants(ComputeFogConstants(off, FarOf(view)));
}

// No block is passed, so fog values can reach this draw only through the global constants that
// ApplyFogConstants writes.
void DrawFogOverlay() {
  ScopedPostMarker pass("Post.Fog");
  GetPostPassBackend().DrawPass(PostMaterial::kFogOverlay, nullptr, 0);
}

}  // namespace qv
