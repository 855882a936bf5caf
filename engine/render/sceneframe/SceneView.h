// The scene view entry: the one call through which the scene is drawn into the state machine's
// current view, by the renderer's scene commands, the capture tools and the light-volume bake. It
// refuses outside a perspective or orthographic view, counts the view in the frame statistics,
// applies the device's default states, builds the view's settings and runs the scene renderer
// (made on first use). Also here: the device gamma update and the redirection of the statistics.
//
// Contract
// - RenderSceneView answers false, drawing nothing and leaving the statistics untouched, unless
//   the state machine has a view set (state 4) whose mode is not the screen mode.
// - An object count of 0 draws the whole scene from the render world; a non-zero count draws only
//   the listed objects. With no view point the eye is the current view's camera position.
// - UpdateGammaRamp skips the device while all three values lie within 0.001 of the last applied
//   ones (answering true); a gamma of 0 or below is refused (false) and nothing is stored; a failed
//   ramp leaves the stored values, so the next call tries again.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/sceneframe/SceneFrameStats.h"

namespace qv {

class CSceneObject;
struct SceneViewSettings;

bool RenderSceneView(CSceneObject* const* objects, uint32_t count, const Vec3* viewPoint,
                     const RenderSceneParams& params);

// Steps 4 and 6 of RenderSceneView on their own: the view's settings for the state machine's
// current view (perspective or orthographic; false otherwise, nothing written). The caller's
// parameters are taken with every non-finite value replaced by its default and a non-finite clip
// plane disabled, so no pass ever sees one.
bool BuildSceneViewSettings(CSceneObject* const* objects, uint32_t count, const Vec3* viewPoint,
                            const RenderSceneParams& params, SceneViewSettings& settings);
// The parameters with every non-finite float replaced by its default (a non-finite clip plane is
// disabled).
RenderSceneParams SanitizeSceneParams(const RenderSceneParams& params);

// Later scene views count into `stats`; null restores the built-in record.
void SetFrameStatsTarget(SceneFrameStats* stats);
// The record scene views count into now.
SceneFrameStats& GetFrameStatsTarget();

bool UpdateGammaRamp(float gamma, float scale, float offset);

// Test seams: the ramp applier (null restores the device's) and the gamma state.
using GammaRampApplier = bool (*)(float gamma, float scale, float offset);
void SetGammaRampApplier(GammaRampApplier applier);
void ResetGammaState();

}  // namespace qv
