// What the state machine publishes to the global shader constants for a frame and for a view.
//
// Threads: render thread only.
#pragma once

#include "engine/render/view/RenderStateMachine.h"

namespace qv {

// k_fTime = fmod(seconds, 1000), committed.
void PublishFrameTime(double seconds);
// k_mViewToWorld, k_mWorldToView, k_vWorldSpaceCameraDir, k_vPerspOrthoMask; unless the view is
// a screen view also k_vFullViewPlane and k_vScene_ZRange; each committed whole.
void PublishView(const CViewState& view);
// tDeferredNormals, tDeferredDiffuse and tDeferredSpecular hold no texture, committed.
void ClearDeferredTextureConstants();

}  // namespace qv
