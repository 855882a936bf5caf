#include "engine/render/sceneframe/RenderScene.h"

namespace qv {

void CRenderScene::RenderShadowCascades(const SceneViewSettings& /*settings*/, float /*depthMin*/,
                                        float /*depthMax*/, LightList& /*firstList*/) {}

void CRenderScene::RenderShadowMask(const SceneViewSettings& /*settings*/) {}

}  // namespace qv
