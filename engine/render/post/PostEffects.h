// Post effects: the screen-space effects of a scene view. Ambient occlusion, fog, bloom with an
// optional radial blur, a velocity pass, and depth of field with box blur and vignette. Each
// effect is a short run of full-screen passes, each pass one material drawn into a target of the
// view's render-target set or of the set's effect groups (PostTargets.h), with its values in one
// of the shared parameter blocks (PostBlocks.h) or in global shader constants.
//
// Who calls it: the scene frame pipeline, at its fixed points (after the G-buffer, after lighting,
// at the fog overlay and at the end of the frame); the scene view entry sets the bloom and
// velocity constants (PostConstants.h).
//
// Contract
// - A full-screen pass binds its target inside the view (layout 0, no clear), draws its material
//   with the effect's block and a technique, and resolves (flags 0). A pass whose target cannot be
//   bound is skipped; a missing material draws nothing. Each effect saves the bound target record
//   first and binds it back at its end. Sizes are passed as (width, height, 0, 0).
// - Effects whose set flags are absent (or whose group could not be made) do nothing: ambient
//   occlusion needs 0x200, bloom 0x80, depth of field both.
// - Ambient occlusion downscales the depth whenever the set has its group; the occlusion and its
//   two blurs, and the blend, run only while the scene's ambient-occlusion switch is set and
//   "Render.Draw.AmbientOcclusion" is on.
// - The post chain runs only while the render state machine is at least in a frame: bloom (or,
//   without it, the copy of the view into the last-frame texture), the velocity pass, then depth
//   of field when it, box blur or vignette is enabled. The velocity pass draws the velocity
//   material slot, which nothing fills: it is kept as a pass and draws nothing.
// - Each effect and each of its passes opens a named marker ("Post.Bloom",
//   "Post.Bloom.Downsample0", ...).
//
// Threads: render thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

class CRenderTargetSet;
struct CViewState;

// What the post passes read of a view.
struct PostView {
  CRenderTargetSet* set = nullptr;            // the view's target set
  const RenderSceneParams* params = nullptr;  // the scene parameters
  const CViewState* view = nullptr;           // the current view record
};

// (near, far) of the view.
std::pair<float, float> ComputeSceneDepthRange(const PostView& view);

void ComputeAmbientOcclusion(const PostView& view);
void ApplyAmbientOcclusion(const PostView& view);

// The fog constants of the scene's fog block (PostConstants.h); true when fog is on.
bool SetFogConstants(const PostView& view);
// The fog constants of fog off: colour (0, 0, 0), parameters (far, 0, 0, 1).
void SetFogConstantsOff(const PostView& view);
// "fog_overlay.mat" over the bound target.
void DrawFogOverlay();

void RenderPostChain(const PostView& view);

// The effects of the chain, each on its own (the chain decides which run).
void RenderBloom(const PostView& view);
void RenderVelocityPass(const PostView& view, uint32_t technique);
void RenderDepthOfField(const PostView& view);

// "Render.Draw.AmbientOcclusion": render-thread Bool, default on.
CRenderConsoleVarBool& GetAmbientOcclusionConsoleVar();

}  // namespace qv
