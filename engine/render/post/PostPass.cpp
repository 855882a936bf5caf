#include "engine/render/post/PostPass.h"

#include "engine/render/sceneframe/RenderScene.h"

namespace qv {

SceneDepthRange ComputeSceneDepthRange(const SceneViewSettings& settings) {
  return {settings.view.nearZ, settings.view.farZ};
}

void ComputeAmbientOcclusion(const SceneViewSettings& /*settings*/) {}

void ApplyAmbientOcclusion(const SceneViewSettings& /*settings*/) {}

void SetBloomConstants(const RenderSceneParams::Bloom& /*bloom*/) {}

void SetVelocityConstants(float /*sampleScale*/) {}

void SetRadialBlurMatrix(const Matrix4& /*matrix*/) {}

bool CRenderScene::SetFogConstants(const SceneViewSettings& /*settings*/) { return false; }

void CRenderScene::SetFogConstantsOff(const SceneViewSettings& /*settings*/) {}

void CRenderScene::DrawFogOverlay(const SceneViewSettings& /*settings*/) {}

void CRenderScene::RenderPostChain(const SceneViewSettings& /*settings*/) {}

}  // namespace qv
