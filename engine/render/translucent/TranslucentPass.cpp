#include "engine/render/sceneframe/RenderScene.h"

namespace qv {

void CRenderScene::RenderTranslucentBeforeSubViews(const SceneViewSettings& /*settings*/,
                                                   const OccluderPlaneSets* /*occluders*/,
                                                   const std::vector<CSceneObject*>& /*objects*/) {}

void CRenderScene::RenderTranslucentAfterSubViews(const SceneViewSettings& /*settings*/,
                                                  const OccluderPlaneSets* /*occluders*/,
                                                  const std::vector<CSceneObject*>& /*objects*/) {}

void CRenderScene::RenderTranslucentAfterPost(const SceneViewSettings& /*settings*/,
                                              const OccluderPlaneSets* /*occluders*/,
                                              const std::vector<CSceneObject*>& /*objects*/) {}

}  // namespace qv
