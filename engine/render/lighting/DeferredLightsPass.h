// The scene renderer's side of deferred lighting: the frame's two light lists (LightLists.h) built
// from the objects a view gathered, and the CRenderScene members (RenderScene.h) that draw them
// through the light passes (DeferredLights.h) on the view's target set, with the shadow maps the
// shadow pass entered in the scene's shadow-light table.
//
// Threads: render thread only.
#pragma once

#include <vector>

#include "engine/core/math/Matrix4.h"
#include "engine/render/lighting/LightLists.h"

namespace qv {

class CSceneLight;
class CSceneObject;
struct SceneViewSettings;

// Empties both lists and fills them from the gathered objects' lights (the view's light detail
// level, bloom and eye; screen rectangles through its world-to-pixel matrix).
void BuildLightLists(const SceneViewSettings& settings, const std::vector<CSceneObject*>& objects,
                     LightList& firstList, LightList& secondList);

// World to the light's shadow clip space, as its strip of the shadow map was drawn: a spot
// projector's perspective (near max(its near value, range / 2000), far its range, depth 0 to 1),
// a box light's orthographic box (depth 0 at the light, 1 at its length). False for other types
// and for lights that give no projection.
bool LightShadowMatrix(const CSceneLight& light, Matrix4& out);

}  // namespace qv
