// The scene renderer's entries into the post effects: each takes what the passes read of a view
// out of the view settings and runs the effect (PostEffects.h).
#include "engine/render/post/PostPass.h"

#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneViewSettings.h"

namespace qv {
namespace {

PostView ViewOf(const SceneViewSettings& settings) {
  return PostView{settings.target.set.Get(), &settings.scene, &settings.view};
}

}  // namespace

SceneDepthRange ComputeSceneDepthRange(const SceneViewSettings& settings) {
  const auto [nearZ, farZ] = ComputeSceneDepthRange(ViewOf(settings));
  return {nearZ, farZ};
}

void ComputeAmbientOcclusion(const SceneViewSettings& settings) { ComputeAmbientOcclusion(ViewOf(settings)); }

void ApplyAmbientOcclusion(const SceneViewSettings& settings) { ApplyAmbientOcclusion(ViewOf(settings)); }

void SetBloomConstants(const RenderSceneParams::Bloom& bloom) {
  RenderSceneParams params;
  params.bloom = bloom;
  SetBloomConstants(ReadBloomSettings(params));
}

bool CRenderScene::SetFogConstants(const SceneViewSettings& settings) {
  return ::qv::SetFogConstants(ViewOf(settings));
}

void CRenderScene::SetFogConstantsOff(const SceneViewSettings& settings) {
  ::qv::SetFogConstantsOff(ViewOf(settings));
}

void CRenderScene::DrawFogOverlay(const SceneViewSettings& /*settings*/) { ::qv::DrawFogOverlay(); }

void CRenderScene::RenderPostChain(const SceneViewSettings& settings) {
  // The radial-blur light goes on screen through this view's world-to-clip.
  SetRadialBlurMatrix(settings.view.worldToClip);
  ::qv::RenderPostChain(ViewOf(settings));
}

}  // namespace qv
