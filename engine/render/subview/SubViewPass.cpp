#include "engine/render/sceneframe/RenderScene.h"

namespace qv {

void CRenderScene::FillSubViewGBuffers(const SceneViewSettings& /*settings*/,
                                       const std::vector<SectionRef>& /*sections*/, uint32_t /*passGroup*/) {}

void CRenderScene::RenderPlanarSubViews(const SceneViewSettings& /*settings*/,
                                        const std::vector<SectionRef>& /*sections*/) {}

}  // namespace qv
