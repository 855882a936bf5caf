// Deferred lighting: the two light lists of a frame and the function that builds them from the
// objects a view gathered. The first list holds the lights whose list selector is set, the second
// all others; each is sorted by key and partitioned into runs that share one stencil clear. The
// lists are process-wide, rebuilt by every opaque stage. The passes that draw them are members of
// CRenderScene (RenderScene.h).
//
// Threads: render thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class CSceneObject;
struct SceneViewSettings;

struct LightEntry {
  uint8_t key = 0;           // the light's sort key
  uint8_t fullScreen = 0;    // the light's volume crosses the near plane
  uint8_t stencilClear = 0;  // the stencil is cleared after this light
  uint8_t spare = 0;
  uint16_t rect[4] = {};     // left, top, right, bottom in pixels
  const CSceneObject* light = nullptr;
};

using LightList = std::vector<LightEntry>;

// The process's two lists.
LightList& GetFirstLightList();
LightList& GetSecondLightList();

// Empties both lists and fills them from the gathered objects' lights.
void BuildLightLists(const SceneViewSettings& settings, const std::vector<CSceneObject*>& objects,
                     LightList& firstList, LightList& secondList);

}  // namespace qv
