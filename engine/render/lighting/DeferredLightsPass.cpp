#include "engine/render/lighting/DeferredLightsPass.h"

#include "engine/render/sceneframe/RenderScene.h"

namespace qv {

LightList& GetFirstLightList() {
  static LightList list;
  return list;
}

LightList& GetSecondLightList() {
  static LightList list;
  return list;
}

void BuildLightLists(const SceneViewSettings& /*settings*/, const std::vector<CSceneObject*>& /*objects*/,
                     LightList& firstList, LightList& secondList) {
  firstList.clear();
  secondList.clear();
}

void CRenderScene::RenderDeferredLights(const SceneViewSettings& /*settings*/, LightList& /*firstList*/,
                                        LightList& /*secondList*/, uint32_t /*selector*/) {}

void CRenderScene::RenderPointLight(const SceneViewSettings& /*settings*/, const CSceneObject& /*light*/,
                                    float /*intensity*/, uint32_t /*selector*/) {}

void CRenderScene::RenderDirectionalLight(const SceneViewSettings& /*settings*/, const CSceneObject& /*light*/,
                                          float /*intensity*/, uint32_t /*selector*/, bool /*shadowAllowed*/) {}

void CRenderScene::RenderSpotProjector(const SceneViewSettings& /*settings*/, const CSceneObject& /*light*/,
                                       float /*intensity*/, uint32_t /*selector*/, bool /*shadowAllowed*/) {}

void CRenderScene::RenderCubeProjector(const SceneViewSettings& /*settings*/, const CSceneObject& /*light*/,
                                       float /*intensity*/, uint32_t /*selector*/) {}

void CRenderScene::RenderStaticLightVolume(const SceneViewSettings& /*settings*/, const CSceneObject& /*light*/,
                                           float /*intensity*/, uint32_t /*selector*/) {}

void CRenderScene::RenderOutdoorLight(const SceneViewSettings& /*settings*/) {}

}  // namespace qv
